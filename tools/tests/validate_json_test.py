"""The schema check of validate_json.py, run twice in one process as validate_rec_schemas.py runs
it: an unusable schema is refused each time (exit 2), and a sound one still passes its files.

usage: validate_json_test.py UNUSABLE_SCHEMA SOUND_SCHEMA INSTANCE
"""

import contextlib
import io
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))
import validate_json  # noqa: E402


def run(*argv):
    saved = sys.argv
    out = io.StringIO()
    try:
        sys.argv = ["validate_json.py", *argv]
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(out):
            code = validate_json.main()
    finally:
        sys.argv = saved
    return code, out.getvalue()


def main() -> int:
    unusable, sound, instance = sys.argv[1:4]
    problems = []
    for attempt in (1, 2):
        code, text = run(unusable, instance)
        if code != 2 or "unusable schema" not in text:
            problems.append(f"attempt {attempt}: unusable schema gave {code}: {text}")
        code, text = run(sound, instance)
        if code != 0:
            problems.append(f"attempt {attempt}: sound schema gave {code}: {text}")
    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
