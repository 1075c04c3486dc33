#!/usr/bin/env bash
# The whole headless suite (every test but the window's) under ThreadSanitizer, with the work
# that can use two threads on two (the e-invoice import, a grid's sort and its number index,
# the recovery copy's finisher): a race between a helper and the calling thread fails the run.
# Suppressions (scripts/tsan.supp) are only for libraries not built with the sanitizer.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
build="$root/build-tsan"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVRIX_TSAN=ON -DTAVRIX_GUI=OFF \
    -DTAVRIX_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --parallel 2
export LANG=pl_PL.UTF-8 LC_ALL=pl_PL.UTF-8 TAVRIX_THREADS=2
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan.supp"
cd "$build"
ctest --parallel 2 --output-on-failure
