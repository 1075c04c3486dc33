#!/usr/bin/env bash
# "Uzgodnij z JPK_V7" at scale: N invoices (3 lines each) against a register of N rows that
# agrees with them, and generating the JPK_FA file of the same invoices, in one process and one
# run, medians of RUNS, with the memory each adds to the process.
# usage: bench/reconcile_bench.sh [INVOICES] [RUNS]          (needs a Release build in build/)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
n="${1:-1000000}"
runs="${2:-3}"
"$root/build/bin/bench_reconcile" "$n" 3 "$runs"
