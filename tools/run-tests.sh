#!/usr/bin/env bash
# Builds the program and runs the whole test suite, then runs it once more
# under AddressSanitizer and UndefinedBehaviorSanitizer. Besides, what a
# Windows build meets is checked here: the configuration without
# pseudo-terminals, and every file of the program and of the tests that
# build there compiled by the MinGW-w64 cross compiler (syntax only).
#
# The suite spends most of its time waiting on the simulated wire and on
# timers. While its first run goes, the rest of the first build and the
# sanitizer build use the processor, and while the second goes, the Windows
# checks, each at a lower priority, so that the tests keep the processor
# whenever they need it; between the suites and after them they go on at the
# usual priority (where the user may raise it again).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
logs=$(mktemp -d)
meanwhile=
# What still runs in the background ends with this script.
trap 'if [ -n "$meanwhile" ]; then kill -- -"$meanwhile" 2>/dev/null || true; fi; rm -rf "$logs"' EXIT

# Ninja starts a target's sources without waiting for the libraries it links
# to be linked, and costs less per target than make; a folder configured
# before keeps its generator.
if command -v ninja >/dev/null 2>&1; then
  export CMAKE_GENERATOR=${CMAKE_GENERATOR:-Ninja}
fi

# The tests' build compiles a few sources as one unit, in about half the
# time; each source is still compiled on its own below, in the check for
# Windows. Its debug information is line tables only (-g1): a crash still
# names file and line, and compiling and linking the few dozen test programs
# skip the bulk of it, Qt's types described again in every object file. The
# tests' own code is not optimised (the program's is): a third of the time
# of compiling a test. The suite starts once its programs are built;
# the program itself and the benchmarks are built beside it, below.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_UNITY_BUILD=ON \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" -DDELMORA_TEST_FLAGS=-O0 >/dev/null
cmake --build build -j"$jobs" --target delmora_tests

ctest --test-dir build -j"$((jobs * 2))" --output-on-failure >"$logs/suite" 2>&1 &
suite=$!

# In a session of its own, so that its whole process group can be found.
# The rest of the first build and the sanitizer build come first, so that
# the sanitizer suite can start as soon as they are built; the Windows
# checks then go on while that suite runs, which waits on the wire as much
# as the first one.
setsid -w bash -euo pipefail -c '
  jobs=$1
  built=$2
  done=$3
  # What the suite does not run: the program and the benchmarks.
  cmake --build build -j"$jobs"

  # The sanitizer build compiles a few sources as one unit too; line tables
  # are all its reports need for file and line.
  cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DDELMORA_SANITIZE=ON \
    -DCMAKE_UNITY_BUILD=ON -DDELMORA_BENCHMARKS=OFF -DCMAKE_CXX_FLAGS_DEBUG=-g1 >/dev/null
  cmake --build build-sanitize -j"$jobs"
  touch "$built"
  # The sanitizer suite runs alone: its windows and the simulated ECUs run
  # two to three times slower, and its bounds in seconds hold only on a
  # machine that is not compiling beside them.
  while [ ! -e "$done" ]; do
    sleep 2
  done

  # Without pseudo-terminals (Windows) only the program and the tests that
  # need no simulated peer are built. Each of them is built above already
  # with the same sources and libraries (the simulator goes only into the
  # tests that need it), so here the configuration is made and one of its
  # tests linked.
  cmake -S . -B build-nopty -DCMAKE_BUILD_TYPE= -DDELMORA_HAVE_PTY_H=0 \
    -DCMAKE_UNITY_BUILD=OFF >/dev/null
  cmake --build build-nopty -j"$jobs" --target tst_portnames
  bash tools/windows-syntax-check.sh build build-nopty "$jobs"
' meanwhile "$jobs" "$logs/sanitize-built" "$logs/sanitize-done" >"$logs/meanwhile" 2>&1 &
meanwhile=$!

renice -n 10 -g "$meanwhile" >/dev/null 2>&1 || true
suite_status=0
wait "$suite" || suite_status=1
echo "---- the test suite (build)"
cat "$logs/suite"
if [ "$suite_status" -ne 0 ]; then
  exit 1
fi

# Alone, the sanitizer build goes on at the usual priority; the Windows
# checks wait until its suite is over.
renice -n 0 -g "$meanwhile" >/dev/null 2>&1 || true
while [ ! -e "$logs/sanitize-built" ] && kill -0 "$meanwhile" 2>/dev/null; do
  sleep 2
done
status=0
if [ ! -e "$logs/sanitize-built" ]; then
  wait "$meanwhile" || true
  meanwhile=
  echo "---- the sanitizer build"
  cat "$logs/meanwhile"
  exit 1
fi

# Leak detection needs ptrace, which not every CI sandbox allows.
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize -j"$((jobs * 2))" --output-on-failure || status=1
touch "$logs/sanitize-done"
wait "$meanwhile" || status=1
meanwhile=
echo "---- the sanitizer build and the Windows checks"
cat "$logs/meanwhile"
exit "$status"
