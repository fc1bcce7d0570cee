#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer configurations and runs every test.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/deps.sh
jobs="$(nproc)"

# Every suite under the address, leak and undefined-behaviour sanitizers. Their options and the
# leaks they leave unreported are compiled into every test (cmake/sanitizeroptions.cpp.in,
# tests/lsan.supp), so a test fails alike however it is started.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVELTRANO_SANITIZE=ON -DVELTRANO_BENCH=OFF
cmake --build build-asan --parallel "$jobs"
(cd build-asan && ctest --output-on-failure --parallel "$jobs")

# The suites that run the program's own threads (label "threads") again under the thread
# sanitizer, with the toolkit's hand-overs it cannot see listed in tests/tsan.supp.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DVELTRANO_SANITIZE=thread -DVELTRANO_BENCH=OFF
cmake --build build-tsan --parallel "$jobs" --target veltrano_thread_suites
(cd build-tsan && ctest -L threads --output-on-failure --parallel "$jobs")
