#!/usr/bin/env python3
"""How soon Ctrl+C ends each long step of the command line: the time from SIGINT to the
process's exit, median of RUNS, on a sales export of N invoices (3 lines each).

  bench/interrupt_bench.py [N] [RUNS]

Each step runs once to the end first (its full time); then RUNS times it gets SIGINT halfway
through its own work (after the steps that prepare it) and the time to exit is taken. The exit
status must be 130 (stopped), else the step ended before the signal and the line says so.
"""
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CLI = os.path.join(ROOT, "build", "bin", "tavrix-jpk")
GEN = os.path.join(ROOT, "..", "shared", "tools", "gen_jpk_input.py")


def timed(args, env):
    start = time.monotonic()
    subprocess.run(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    return time.monotonic() - start


def interrupted(args, env, at):
    p = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(at)
    sent = time.monotonic()
    p.send_signal(signal.SIGINT)
    status = p.wait()
    return time.monotonic() - sent, status


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 200000
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    env = dict(os.environ, LANG="pl_PL.UTF-8", LC_ALL="pl_PL.UTF-8")
    with tempfile.TemporaryDirectory() as work:
        subprocess.run([sys.executable, GEN, work, "--invoices", str(n)], check=True, stdout=subprocess.DEVNULL)
        home = ["--home", work, "--yes", "--quiet"]
        data = os.path.join(work, "dane.txt")
        big = os.path.join(work, "big.xml")
        js = os.path.join(work, "big.json")
        out = os.path.join(work, "out.xml")
        subprocess.run([CLI, *home, "set", "chb_Weryfikuj_Checked=FALSE", "import", data, "generate", big,
                        "export-json", js], env=env, check=True, stdout=subprocess.DEVNULL)
        print(f"{n} invoices: {os.path.getsize(big) >> 20} MiB JPK file, {os.path.getsize(js) >> 20} MiB JSON")
        cases = [
            ("import", [], ["import", data]),
            ("import-json", [], ["import-json", js]),
            ("load", [], ["load", big]),
            ("validate", [], ["validate", big]),
            ("check-file", [], ["check-file", big]),
            ("generate", ["load", big], ["generate", out]),
            ("generate + check", ["load", big, "set", "chb_Weryfikuj_Checked=TRUE"], ["generate", out]),
            ("check", ["load", big], ["check"]),
        ]
        for label, prep, steps in cases:
            full = timed([CLI, *home, *prep, *steps], env)
            before = timed([CLI, *home, *prep], env) if prep else 0.0
            at = before + (full - before) / 2
            latencies, statuses = [], []
            for _ in range(runs):
                latency, status = interrupted([CLI, *home, *prep, *steps], env, at)
                latencies.append(latency)
                statuses.append(status)
            note = "" if all(s == 130 for s in statuses) else f"  (exit {statuses}: ended before the signal)"
            print(f"{label:<18} full {full:6.2f} s   SIGINT at {at:5.2f} s   exit after: median "
                  f"{statistics.median(latencies):5.2f} s  (runs: {', '.join(f'{x:.2f}' for x in latencies)}){note}")


if __name__ == "__main__":
    main()
