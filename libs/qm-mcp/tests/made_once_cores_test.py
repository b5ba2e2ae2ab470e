#!/usr/bin/env python3
"""The footage the tracking tests make once a run is the same bytes on any machine.

Runs the tracking tests three times, each making its footage afresh in a folder of its own with
its makers held to 1, 4 and all of this machine's processors (QM_MADE_ONCE_CPUS, through
taskset), and checks that every run passes and that the three folders hold the same files with
the same hashes. Usage: made_once_cores_test.py TEST_PROGRAM WORK_FOLDER
"""

import hashlib
import os
import shutil
import subprocess
import sys

TRACKING = "FollowTrack.*:MaskTrack.*:RegionTrack.*:TrackedPlacement.*"


def hashes(folder):
    out = {}
    for kept in sorted(os.listdir(folder)):
        # Kept files are "<recipe hash>-<name>", and a recipe that reads another made file names
        # it by its path in this run's folder: the name is what is compared.
        with open(os.path.join(folder, kept), "rb") as f:
            out[kept.split("-", 1)[1]] = hashlib.sha256(f.read()).hexdigest()
    return out


def main():
    program, work = sys.argv[1], sys.argv[2]
    cpus = ["1", "4", "all"]
    seen = {}
    failures = []
    for n in cpus:
        folder = os.path.join(work, "made-once-cpus-" + n)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        env = dict(os.environ, QM_MADE_ONCE_DIR=folder, QM_MADE_ONCE_CPUS=n)
        run = subprocess.run([program, "--gtest_filter=" + TRACKING], env=env,
                             capture_output=True, text=True, check=False)
        if run.returncode != 0:
            tail = "\n".join(run.stdout.splitlines()[-40:])
            failures.append(f"the tracking tests fail with footage made on {n} cores:\n{tail}")
        seen[n] = hashes(folder)
        if not seen[n]:
            failures.append(f"no footage made on {n} cores")
    first = seen[cpus[0]]
    for n in cpus[1:]:
        for name in sorted(set(first) | set(seen[n])):
            if first.get(name) != seen[n].get(name):
                failures.append(f"{name}: {first.get(name)} on 1 core, {seen[n].get(name)} on {n}")
    for line in failures:
        print(line)
    if not failures:
        print(f"{len(first)} files the same on {', '.join(cpus)} cores; the tracking tests pass")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
