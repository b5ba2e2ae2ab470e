"""The name count itself (scripts/tool-names.py): in a copy of the program's files, a name of a
tool, an edit command or a window command planted in a second program file outside its row and
body fails the count, and one planted where it may stand (once, in a comment, in a test, in its
row, below the code that can use it, a command's name in the page, whose type check holds it)
doesn't.

usage: tool_names_test.py SOURCE_DIR
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile

SOURCE = os.path.abspath(sys.argv[1])
SCRIPT = os.path.join(SOURCE, "scripts", "tool-names.py")
SUFFIXES = (".cpp", ".hpp", ".h", ".ts", ".tsx", ".md")

PROBLEMS = []


def copy_tree(root):
    """The files the count reads: the program's code and the guide."""
    for top in ("libs", "apps", "docs"):
        for dirpath, dirnames, filenames in os.walk(os.path.join(SOURCE, top)):
            dirnames[:] = [d for d in dirnames if d not in ("node_modules", ".git")]
            rel = os.path.relpath(dirpath, SOURCE)
            for name in filenames:
                if name.endswith(SUFFIXES):
                    os.makedirs(os.path.join(root, rel), exist_ok=True)
                    shutil.copyfile(os.path.join(dirpath, name), os.path.join(root, rel, name))
    shutil.copyfile(os.path.join(SOURCE, "README.md"), os.path.join(root, "README.md"))


def count(root, *options):
    answer = subprocess.run([sys.executable, SCRIPT, "--root", root, "--json", *options],
                            capture_output=True, text=True)
    if answer.returncode not in (0, 1):
        raise SystemExit(f"the count broke ({answer.returncode}): {answer.stderr[-600:]}")
    return answer.returncode, json.loads(answer.stdout)


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "a", encoding="utf-8") as f:
        f.write(text)
    return full


def first_unwritten(found, kind):
    for name in found["unwritten"]:
        if found["kinds"][name] == [kind] and "_" in name:
            return name
    raise SystemExit(f"no {kind} name is written nowhere outside its row and body")


def cpp(name, comment=False):
    line = f'// planted "{name}"' if comment else f'inline constexpr const char* planted = "{name}";'
    return f"#pragma once\n{line}\n"


def main():
    with tempfile.TemporaryDirectory() as root:
        copy_tree(root)
        _, before = count(root)
        over_before = set(before["over"])
        edit = first_unwritten(before, "edit")
        window = first_unwritten(before, "window")
        tool = first_unwritten(before, "tool")
        server = "libs/qm-mcp/tools/src/tools/planted"
        desktop = "apps/desktop/commands/src/commands/planted"
        page = "apps/desktop/frontend/src/planted"
        rows = "libs/qm-mcp/dispatch/src/tools/dispatch/edit_rows.cpp"

        # (what, name, [(path, text)], counted over its limit)
        cases = [
            ("an edit command in two files of the tool server", edit,
             [(f"{server}/a.hpp", cpp(edit)), (f"{server}/b.hpp", cpp(edit))], True),
            ("an edit command in the tool server and in the page", edit,
             [(f"{server}/a.hpp", cpp(edit)),
              (f"{page}/a.ts", f'export const c = send("{edit}", {{}});\n')], False),
            ("an edit command in one file", edit, [(f"{server}/a.hpp", cpp(edit))], False),
            ("an edit command in one file and a comment", edit,
             [(f"{server}/a.hpp", cpp(edit)), (f"{server}/b.hpp", cpp(edit, comment=True))],
             False),
            ("an edit command in one file and a test", edit,
             [(f"{server}/a.hpp", cpp(edit)), ("libs/qm-mcp/tests/planted.hpp", cpp(edit))],
             False),
            ("an edit command in one file and its row", edit,
             [(f"{server}/a.hpp", cpp(edit)), (rows, f'\nconstexpr const char* planted = "{edit}";\n')],
             False),
            ("a window command in two files of the desktop", window,
             [(f"{desktop}/a.hpp", cpp(window)), ("apps/desktop/base/src/planted.hpp", cpp(window))],
             True),
            ("a window command in one file and the page", window,
             [(f"{desktop}/a.hpp", cpp(window)),
              (f"{page}/a.ts", f'void invoke("{window}");\nexport const b = \'{window}\';\n')],
             False),
            ("a window command in the core, below the desktop, and one desktop file", window,
             [(f"{desktop}/a.hpp", cpp(window)), ("libs/qm-core/planted.hpp", cpp(window))],
             False),
            ("a tool in the desktop and the tool server", tool,
             [(f"{desktop}/a.hpp", cpp(tool)), (f"{server}/a.hpp", cpp(tool))], True),
            ("a tool in the desktop and the page", tool,
             [(f"{desktop}/a.hpp", cpp(tool)),
              (f"{page}/a.tsx", f'export const t = {{ tool: `{tool}` }};\n')], True),
            ("a tool in the desktop and the core, below the tool server", tool,
             [(f"{desktop}/a.hpp", cpp(tool)), ("libs/qm-core/planted.hpp", cpp(tool))], False),
        ]
        for what, name, plants, over in cases:
            saved = {}
            for path, _ in plants:
                full = os.path.join(root, path)
                saved[full] = open(full, encoding="utf-8").read() if os.path.exists(full) else None
            for path, text in plants:
                write(root, path, text)
            rc, found = count(root)
            if (name in found["over"]) != over:
                PROBLEMS.append(f"{what} ({name}): {'not ' if over else ''}counted: "
                                f"{found['files'].get(name)}")
            if over and rc != 1:
                PROBLEMS.append(f"{what}: the count passed")
            if not over and set(found["over"]) != over_before:
                PROBLEMS.append(f"{what}: the names over their limit changed: "
                                f"{sorted(set(found['over']) ^ over_before)}")
            for full, text in saved.items():
                if text is None:
                    os.remove(full)
                else:
                    with open(full, "w", encoding="utf-8") as f:
                        f.write(text)

        # The tool server holds its tools to no place at all outside their rows and bodies.
        write(root, f"{server}/a.hpp", cpp(tool))
        rc, found = count(root, "--kinds", "tool", "--under", "libs/qm-mcp", "--most", "0")
        if rc != 1 or tool not in found["over"]:
            PROBLEMS.append(f"a tool written once in the tool server passed its strict count: {rc}")

    for p in PROBLEMS:
        print(p)
    print(f"tool-names checks: {len(PROBLEMS)} problems")
    return 1 if PROBLEMS else 0


if __name__ == "__main__":
    sys.exit(main())
