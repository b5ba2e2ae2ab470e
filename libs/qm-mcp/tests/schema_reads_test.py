#!/usr/bin/env python3
"""Every argument a tool's schema offers is read by that tool.

A property the schema lists and the tool never reads is a failure reported as success: the
agent passes it, the call answers ok, and nothing happens. This walks the whole tool list of the
server (--tools all) and looks, for each property of each tool that isn't an edit command (edit
commands' schemas and readers are made from one record description, so they can't differ), for
code that reads it:

- a line of the tool's own folders (those that name the tool) that names the property and isn't
  part of building a schema, or
- a record field of that name anywhere in the core or the tool layer (the tool reads its
  arguments as that record), or
- for a time argument "start_us" / "start_s", the base name "start" (read by the time helpers).

A few tools hand their arguments whole to a reader elsewhere; they are listed with the reader.

usage: schema_reads_test.py <quillmont-mcp> <source root>
"""
import json
import os
import re
import subprocess
import sys
import tempfile

# Tools whose arguments go on whole to code outside their folder, and who reads them there.
HANDED_ON = {
    ("record_start", "broll"): "the host's recorder (ToolHost::record)",
    ("record_start", "microphone"): "the host's recorder (ToolHost::record)",
    ("record_start", "system_audio"): "the host's recorder (ToolHost::record)",
    ("export_video", "system_fonts"): "fonts::export_font_refusal",
    ("export_variants", "system_fonts"): "fonts::export_font_refusal",
    ("dead_air_remove", "min_gap"): "qm_core::logic::plan_speech_cleanup",
    ("dead_air_remove", "keep"): "qm_core::logic::plan_speech_cleanup",
    ("retakes_remove", "match_words"): "qm_core::logic::plan_speech_cleanup",
    ("retakes_remove", "window"): "qm_core::logic::plan_speech_cleanup",
    ("fillers_find", "words"): "qm_core::logic::plan_speech_cleanup",
}

SCHEMA_LINE = re.compile(
    r'typed\(|described\(|"type"|properties\[|"description"|_schema\(|schema\(|\bprop\(|'
    r'property\(|_property\(')


def tool_list(binary):
    requests = [
        {"jsonrpc": "2.0", "id": 1, "method": "initialize",
         "params": {"protocolVersion": "2025-06-18", "capabilities": {},
                    "clientInfo": {"name": "schema-reads", "version": "1"}}},
        {"jsonrpc": "2.0", "method": "notifications/initialized"},
        {"jsonrpc": "2.0", "id": 2, "method": "tools/list", "params": {}},
    ]
    text = "".join(json.dumps(r) + "\n" for r in requests)
    # The server runs with a home of its own, so nothing it writes lands in the real home.
    with tempfile.TemporaryDirectory(prefix="qm-schema-reads-") as home:
        env = {k: v for k, v in os.environ.items()
               if k not in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME")}
        env["HOME"] = home
        proc = subprocess.Popen([binary, "--tools", "all"], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                env=env)
        proc.stdin.write(text)
        proc.stdin.flush()
        tools = None
        for line in proc.stdout:
            message = json.loads(line)
            if message.get("id") == 2:
                tools = message["result"]["tools"]
                break
        proc.stdin.close()
        proc.wait(timeout=60)
    if tools is None:
        sys.exit("no tool list from the server")
    return tools


def main():
    binary, root = sys.argv[1], sys.argv[2]
    tools = tool_list(binary)
    lines_by_folder = {}
    whole_text = []
    # A folder of the tool server is one whatever floors its files are in.
    bases = [os.path.join("libs/qm-mcp", floor, "src") for floor in ("base", "tools", "dispatch", "front")]
    for base in bases + ["libs/qm-core"]:
        top = os.path.join(root, base)
        for folder, _, names in os.walk(top):
            for name in names:
                if not name.endswith((".cpp", ".hpp")):
                    continue
                with open(os.path.join(folder, name), errors="replace") as f:
                    text = f.read()
                whole_text.append(text)
                key = os.path.relpath(folder, top) if base in bases else folder
                lines_by_folder.setdefault(key, []).extend(text.split("\n"))
    record_fields = set(re.findall(r'field<[^>]*>\(\s*"([A-Za-z0-9_]+)"', "\n".join(whole_text)))
    with open(os.path.join(root, "libs/qm-core/args/include/qm/core/commands/command_list.hpp")) as f:
        commands = set(re.findall(r"X\(\s*\d+,\s*([a-z0-9_]+),", f.read()))

    unread = []
    for tool in tools:
        name = tool["name"]
        if name in commands:
            continue
        props = tool.get("inputSchema", {}).get("properties", {})
        folders = [d for d, ls in lines_by_folder.items() if any(f'"{name}"' in l for l in ls)]
        for prop in props:
            if (name, prop) in HANDED_ON or prop in record_fields:
                continue
            quoted = f'"{prop}"'
            read = any(quoted in l and not SCHEMA_LINE.search(l)
                       for d in folders for l in lines_by_folder[d])
            base = re.sub(r"_(us|s)$", "", prop)
            if not read and base != prop:
                read = any(f'"{base}"' in l for d in folders for l in lines_by_folder[d])
            if not read:
                unread.append(f"{name}: {prop}")
    if unread:
        print("Offered by the schema but read by no code of the tool:")
        for item in unread:
            print("  " + item)
        sys.exit(1)
    print(f"every schema property of {len(tools)} tools is read")


if __name__ == "__main__":
    main()
