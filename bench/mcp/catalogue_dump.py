"""What the built programs say about themselves, so two builds can be compared byte for byte: the
tool list of every --tools list, the command line's help and every tool's full schema, and the
record engine's schemas with the values they describe (each type's default and fixtures, as both
writers give them).

usage: catalogue_dump.py BUILD_DIR > catalogue.txt   (BUILD_DIR holds quillmont-mcp and the core's
       test programs; everything runs offline in a private home that is removed)
"""

import hashlib
import json
import re
import os
import pathlib
import subprocess
import sys
import tempfile

build = pathlib.Path(sys.argv[1]).resolve()
# Some defaults are fresh ids (a new privacy find's): each run writes another one.
UUID = re.compile(rb"[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")


def steady(data):
    return UUID.sub(b"<uuid>", data)


server = build / "libs/qm-mcp/quillmont-mcp"
core_tests = build / "libs/qm-core/qm_core_commands_tests"

with tempfile.TemporaryDirectory(prefix="qm-catalogue-") as home:
    env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=home, XDG_DATA_HOME=f"{home}/data",
               QM_MCP_LIBRARY=f"{home}/library", QM_MCP_OFFLINE="1")

    def lines(*messages):
        return b"".join(json.dumps(m).encode() + b"\n" for m in messages)

    names = []
    for mode in ("all", "lite", "code", "common"):
        run = subprocess.run(
            [str(server), "--tools", mode],
            input=lines({"jsonrpc": "2.0", "id": 1, "method": "initialize",
                         "params": {"protocolVersion": "2025-06-18", "capabilities": {},
                                    "clientInfo": {"name": "dump", "version": "1"}}},
                        {"jsonrpc": "2.0", "method": "notifications/initialized"},
                        {"jsonrpc": "2.0", "id": 2, "method": "tools/list", "params": {}}),
            capture_output=True, env=env, timeout=300)
        answers = [json.loads(l) for l in run.stdout.splitlines() if l.strip()]
        listed = next(a for a in answers if a.get("id") == 2)
        print(f"tools/list {mode} -> {run.returncode}")
        sys.stdout.flush()
        sys.stdout.buffer.write(steady(json.dumps(listed, ensure_ascii=False).encode()) + b"\n")
        sys.stdout.flush()
        if mode == "all":
            names = [t["name"] for t in listed["result"]["tools"]]

    def cli(*args):
        run = subprocess.run([str(server), "cli", *args], capture_output=True, env=env, timeout=300)
        print(f"cli {' '.join(args)} -> {run.returncode}")
        sys.stdout.flush()
        sys.stdout.buffer.write(steady(run.stdout) + b"\n" + steady(run.stderr) + b"\n")
        sys.stdout.flush()

    cli("help")
    for name in names:
        cli("help", name, "--schema")

    schemas = pathlib.Path(home) / "schemas"
    schemas.mkdir()
    run = subprocess.run([str(core_tests), "--gtest_filter=RecSchemaDump.*"], capture_output=True,
                         env=dict(env, QM_REC_SCHEMA_DIR=str(schemas)), timeout=600)
    print(f"record schemas -> {run.returncode}")
    for path in sorted(schemas.rglob("*")):
        if path.is_file():
            print(hashlib.sha256(steady(path.read_bytes())).hexdigest(), path.relative_to(schemas))
