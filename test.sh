#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer configuration and runs every test.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/deps.sh
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVELTRANO_SANITIZE=ON -DVELTRANO_BENCH=OFF
cmake --build build-asan --parallel "$(nproc)"

# The sanitizers' options and the leaks they leave unreported are compiled into every test
# (cmake/sanitizeroptions.cpp.in, tests/lsan.supp): leaks, undefined behaviour and strict string
# checks fail a test however it is started.
cd build-asan
ctest --output-on-failure --parallel "$(nproc)"
