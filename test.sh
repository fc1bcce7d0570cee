#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer configuration and runs every test.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/deps.sh
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVELTRANO_SANITIZE=ON -DVELTRANO_BENCH=OFF
cmake --build build-asan --parallel "$(nproc)"

# Leak detection stays off: with this compiler its tracer can crash at exit after the JPEG
# decoder (a plugin with thread-local storage) has run, depending on memory layout alone. The
# tests check ownership with counters of live objects instead. VELTRANO_LSAN=1 turns it back on;
# the leaks listed in tests/lsan.supp are compiled into every test as left unreported.
export ASAN_OPTIONS="detect_leaks=${VELTRANO_LSAN:-0}:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd build-asan
ctest --output-on-failure --parallel "$(nproc)"
