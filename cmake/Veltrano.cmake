# Shared helpers for the folder libraries and the test suites.

# veltrano_add_folder_library(<name> [LIBS <targets>...])
# One static library per source folder, made of every source file in that folder, so a new class
# joins the build by adding its files.
function(veltrano_add_folder_library name)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# veltrano_add_test(<name> SOURCES <files>... [LIBS <targets>...])
# A QtTest executable in bin/ (so it finds the data the way the program does), run by CTest through
# a wrapper that gives it a fresh HOME, configuration and temporary folder.
function(veltrano_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt5::Test ${ARG_LIBS})
    target_compile_definitions(${name} PRIVATE
        VELTRANO_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data")
    add_test(NAME ${name}
        COMMAND ${PROJECT_SOURCE_DIR}/tests/run-isolated.sh $<TARGET_FILE:${name}>
        WORKING_DIRECTORY ${VELTRANO_BIN_DIR})
    set_tests_properties(${name} PROPERTIES TIMEOUT 300)
endfunction()
