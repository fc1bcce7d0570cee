# Shared helpers for the folder libraries and the test suites.

# The warnings every target of the project is built with. Flags are usage requirements rather than
# global options, so each target states what it is compiled with; the folder libraries and the
# tests get them from the helpers below.
add_library(veltrano_warnings INTERFACE)
target_compile_options(veltrano_warnings INTERFACE -Wall -Wextra)

# The instrumentation of the sanitizer and fuzz builds, for everything the program, the tests and
# the fuzz targets run. Libraries link it PUBLIC: instrumented code needs the sanitizers' run-time
# wherever it is linked in. The build-time generators in tools/ leave it out.
add_library(veltrano_sanitizers INTERFACE)
if(VELTRANO_SANITIZE STREQUAL "thread")
    if(VELTRANO_FUZZ)
        message(FATAL_ERROR "VELTRANO_FUZZ builds with the address sanitizer, not with the thread one")
    endif()
    target_compile_options(veltrano_sanitizers INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(veltrano_sanitizers INTERFACE -fsanitize=thread)
elseif(VELTRANO_SANITIZE)
    target_compile_options(veltrano_sanitizers INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(veltrano_sanitizers INTERFACE -fsanitize=address,undefined)
endif()
if(VELTRANO_FUZZ)
    # Everything the fuzz targets reach is instrumented for coverage; only the targets get the
    # fuzzer's main.
    target_compile_options(veltrano_sanitizers INTERFACE
        -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
        -fno-sanitize-recover=undefined)
    target_link_options(veltrano_sanitizers INTERFACE -fsanitize=address,undefined)
endif()
if(VELTRANO_SANITIZE OR VELTRANO_FUZZ)
    # The run-time's options and lists of what it leaves unreported go into every executable that
    # links the instrumentation, so that each reports alike however it is started. Libraries
    # leave them out: a definition in several archives would be pulled in by chance.
    foreach(tool lsan tsan)
        string(TOUPPER ${tool} upper)
        set(list ${PROJECT_SOURCE_DIR}/tests/${tool}.supp)
        file(READ ${list} VELTRANO_${upper}_SUPPRESSIONS)
        set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})
    endforeach()
    set(veltrano_sanitizer_options ${PROJECT_BINARY_DIR}/sanitizeroptions.cpp)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/sanitizeroptions.cpp.in
        ${veltrano_sanitizer_options} @ONLY)
    target_sources(veltrano_sanitizers INTERFACE
        $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:${veltrano_sanitizer_options}>)
endif()

# veltrano_add_folder_library(<name> [LIBS <targets>...])
# One static library per source folder, made of every source file in that folder, so a new class
# joins the build by adding its files.
function(veltrano_add_folder_library name)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    veltrano_require_targets(${name} ${ARG_LIBS})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS} veltrano_sanitizers PRIVATE veltrano_warnings)
endfunction()

# Every library the project's helpers link must be a target defined before: a misspelt or
# misplaced name stops the configuration instead of turning into a plain -l flag or a dropped
# dependency.
function(veltrano_require_targets user)
    foreach(lib ${ARGN})
        if(NOT TARGET ${lib})
            message(FATAL_ERROR "${user}: no target named '${lib}'")
        endif()
    endforeach()
endfunction()

# veltrano_add_test(<name> SOURCES <files>... [LIBS <targets>...])
# A QtTest executable in bin/ (so it finds the data the way the program does), run by CTest through
# a wrapper that gives it a fresh HOME, configuration and temporary folder. The resource bundles
# register themselves from static initialisers nothing refers to, so every test links their objects
# directly: left inside a folder library's archive, the linker would skip them.
function(veltrano_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    veltrano_require_targets(${name} ${ARG_LIBS})
    target_link_libraries(${name} PRIVATE Qt5::Test ${ARG_LIBS} veltrano_resources
        veltrano_warnings veltrano_sanitizers)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_compile_definitions(${name} PRIVATE
        VELTRANO_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data")
    add_test(NAME ${name}
        COMMAND ${PROJECT_SOURCE_DIR}/tests/run-isolated.sh $<TARGET_FILE:${name}>
        WORKING_DIRECTORY ${VELTRANO_BIN_DIR})
    set_tests_properties(${name} PROPERTIES TIMEOUT 300)
endfunction()

# veltrano_add_test_folder(LIBS <targets>...)
# One test per tst_*.cpp file of the calling folder, each linked with LIBS.
function(veltrano_add_test_folder)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB suites CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
    veltrano_require_targets(${CMAKE_CURRENT_SOURCE_DIR} ${ARG_LIBS})
    foreach(suite ${suites})
        get_filename_component(name ${suite} NAME_WE)
        veltrano_add_test(${name} SOURCES ${suite} LIBS ${ARG_LIBS})
    endforeach()
endfunction()

# veltrano_thread_suites(<tests>...)
# The suites that run the program's own threads: the picture loader's pool, the shared read
# budget, the start-up's font and picture threads, the library listing's slices and the camera
# streams. They carry the label "threads", which the thread-sanitizer build runs; the target
# veltrano_thread_suites builds them with what they read at run time.
function(veltrano_thread_suites)
    set_tests_properties(${ARGN} PROPERTIES LABELS threads)
    if(NOT TARGET veltrano_thread_suites)
        add_custom_target(veltrano_thread_suites)
        add_dependencies(veltrano_thread_suites lyracam veltrano_i18n veltrano_samples)
    endif()
    add_dependencies(veltrano_thread_suites ${ARGN})
endfunction()
