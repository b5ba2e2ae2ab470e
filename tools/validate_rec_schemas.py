"""Validates the record engine's schemas against the values they describe.

usage: validate_rec_schemas.py TESTS_EXE

Runs TESTS_EXE (the qm_core test program) with --gtest_filter=RecSchemaDump.* and
QM_REC_SCHEMA_DIR set to a fresh folder, which makes it write NAME.schema.json for
every model type with NAME.valid.K.json (values the schema must accept: the type's
default and fixtures, as both writers give them) and NAME.invalid.K.json (values it
must refuse). Each group is then checked with validate_json.py. Exit 0 when all
pass, 1 otherwise.
"""

import contextlib
import io
import os
import pathlib
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import validate_json  # noqa: E402


def check(schema, instances, expect_invalid):
    argv = ["validate_json.py"] + (["--expect-invalid"] if expect_invalid else [])
    argv += [str(schema)] + [str(p) for p in instances]
    saved = sys.argv
    out = io.StringIO()
    try:
        sys.argv = argv
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(out):
            code = validate_json.main()
    finally:
        sys.argv = saved
    return code, out.getvalue()


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    exe = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="qm_rec_schemas_") as tmp:
        env = dict(os.environ, QM_REC_SCHEMA_DIR=tmp)
        run = subprocess.run([exe, "--gtest_filter=RecSchemaDump.*"], env=env,
                             stdin=subprocess.DEVNULL, capture_output=True, text=True,
                             timeout=300)
        if run.returncode != 0:
            print(run.stdout, run.stderr, sep="\n", file=sys.stderr)
            print(f"{exe}: writing the schemas failed", file=sys.stderr)
            return 1
        folder = pathlib.Path(tmp)
        schemas = sorted(folder.glob("*.schema.json"))
        if not schemas:
            print(f"{exe} wrote no schemas", file=sys.stderr)
            return 1
        # NAME.valid.K.json and NAME.invalid.K.json by (NAME, kind), from one listing.
        groups = {}
        for path in folder.iterdir():
            parts = path.name.split(".")
            if len(parts) >= 4 and parts[-1] == "json" and parts[-3] in ("valid", "invalid"):
                groups.setdefault((".".join(parts[:-3]), parts[-3]), []).append(path)
        failed = 0
        for schema in schemas:
            name = schema.name[: -len(".schema.json")]
            for kind, expect_invalid in (("valid", False), ("invalid", True)):
                instances = sorted(groups.get((name, kind), []))
                if not instances:
                    continue
                code, text = check(schema, instances, expect_invalid)
                if code != 0:
                    failed += 1
                    print(f"{name} ({kind}):\n{text}", file=sys.stderr)
                    for p in instances:
                        print(f"  {p.name}: {p.read_text().strip()[:400]}", file=sys.stderr)
        print(f"{len(schemas)} schemas checked, {failed} groups failed")
        return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
