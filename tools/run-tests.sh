#!/usr/bin/env bash
# Builds the program and runs the whole test suite, then runs it once more
# under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build -j"$((jobs * 2))" --output-on-failure

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DDELMORA_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j"$jobs"
# Leak detection needs ptrace, which not every CI sandbox allows.
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize -j"$((jobs * 2))" --output-on-failure
