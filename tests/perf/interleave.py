#!/usr/bin/env python3
"""Runs two builds of the same benchmark programs in turn (before, after, before, ...) and prints,
per benchmark, the median of each build's runs and their ratio.

  tests/perf/interleave.py --before DIR_A --after DIR_B [--rounds 9] [--filter REGEX] PROGRAM...

Each DIR holds the benchmark programs by name (and the libraries they load); each round runs every
program once per build with --benchmark_repetitions=1. Reported per benchmark: real time, and the
counter per_block where the benchmark has it.
"""
import argparse
import json
import os
import statistics
import subprocess


def run(directory, program, flt):
    env = dict(os.environ, LD_LIBRARY_PATH=directory)
    args = [os.path.join(directory, program), "--benchmark_format=json"]
    if flt:
        args.append("--benchmark_filter=" + flt)
    out = subprocess.run(args, env=env, capture_output=True, text=True, check=True).stdout
    result = {}
    for b in json.loads(out)["benchmarks"]:
        unit = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[b.get("time_unit", "ns")]
        result[b["name"]] = {"time_us": b["real_time"] * unit}
        if "per_block" in b:
            result[b["name"]]["per_block_us"] = b["per_block"] * 1e6
    return result


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--before", required=True)
    p.add_argument("--after", required=True)
    p.add_argument("--rounds", type=int, default=9)
    p.add_argument("--filter", default="")
    p.add_argument("programs", nargs="+")
    a = p.parse_args()
    samples = {}
    for _ in range(a.rounds):
        for program in a.programs:
            for side, directory in (("before", a.before), ("after", a.after)):
                for name, values in run(directory, program, a.filter).items():
                    for key, v in values.items():
                        samples.setdefault((name, key), {}).setdefault(side, []).append(v)
    print(f"{'benchmark':<36} {'value':<13} {'before':>11} {'after':>11} {'before/after':>12}")
    for (name, key), sides in samples.items():
        if "before" not in sides or "after" not in sides:
            continue
        b, c = statistics.median(sides["before"]), statistics.median(sides["after"])
        print(f"{name:<36} {key:<13} {b:>11.3f} {c:>11.3f} {b / c if c else float('nan'):>12.2f}")


if __name__ == "__main__":
    main()
