"""Checks a program's --version contract: exit 0, one line on stdout, quiet stderr.

usage: check_cli.py PROGRAM VERSION
"""

import subprocess
import sys


def main() -> int:
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    program, version = sys.argv[1], sys.argv[2]

    # stdin closed: --version must not wait for protocol input.
    run = subprocess.run([program, "--version"], stdin=subprocess.DEVNULL,
                         capture_output=True, text=True, timeout=30)
    problems = []
    if run.returncode != 0:
        problems.append(f"exit status {run.returncode}, expected 0")
    if run.stdout != f"quillmont {version}\n":
        problems.append(f"stdout {run.stdout!r}, expected {f'quillmont {version}' + chr(10)!r}")
    if run.stderr:
        problems.append(f"stderr not empty: {run.stderr!r}")

    for problem in problems:
        print(f"{program} --version: {problem}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
