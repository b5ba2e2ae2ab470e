"""A command whose body is left out does not build, for the edit commands and for the window's
commands alike. Each plant compiles the file that gathers the bodies with the build's own
command and a copy of one header standing in front of the real one: the copy whole compiles,
the copy with the body's declaration (an edit command's argument header) or its row (a window
area's list of bodies) taken out fails with the gathering file's message.

usage: missing_body_test.py SOURCE_DIR COMPILE_COMMANDS
"""

import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

SOURCE = os.path.abspath(sys.argv[1])
COMMANDS = sys.argv[2]

PLANTS = [
    {
        "what": "an edit command whose argument header declares no body",
        "source": "libs/qm-core/commands/src/commands/appliers.cpp",
        "root": "libs/qm-core/args/include",
        "header": "qm/core/commands/short/short_piece_remove.hpp",
        "take_out": r"^Result run\(const Project& project, const ShortPieceRemove& args\);\n",
        "message": "an edit command's argument header declares its body",
    },
    {
        "what": "a window command its area's list of bodies leaves out",
        "source": "apps/desktop/front/src/front/bodies.cpp",
        "root": "apps/desktop/commands/src",
        "header": "commands/system/licence_notice.hpp",
        "take_out": r'^  \{"licenses_open", .*\n',
        "message": "every command of the command list has a body",
    },
]


def compile_command(entries, source):
    """The build's compile command of the source, as arguments, without its output, dependency
    file and source, and its folder."""
    for entry in entries:
        if os.path.abspath(os.path.join(entry["directory"], entry["file"])) != source:
            continue
        kept, skip = [], False
        for a in shlex.split(entry["command"]):
            if skip:
                skip = False
                continue
            if a in ("-o", "-c", "-MT", "-MF", "-MQ"):
                skip = True
                continue
            if a in ("-MD", "-MMD") or os.path.abspath(os.path.join(entry["directory"], a)) == source:
                continue
            kept.append(a)
        return kept, entry["directory"]
    sys.exit(f"no compile command for {source}")


def compiles(command, directory, source, shadow, header, text):
    shutil.rmtree(shadow, ignore_errors=True)
    os.makedirs(os.path.dirname(os.path.join(shadow, header)))
    with open(os.path.join(shadow, header), "w", encoding="utf-8") as f:
        f.write(text)
    run = subprocess.run([command[0], "-I" + shadow] + command[1:] + ["-fsyntax-only", source],
                         cwd=directory, capture_output=True, text=True)
    return run.returncode == 0, run.stderr


def main():
    with open(COMMANDS, encoding="utf-8") as f:
        entries = json.load(f)
    problems = []
    with tempfile.TemporaryDirectory() as work:
        for plant in PLANTS:
            source = os.path.join(SOURCE, plant["source"])
            with open(os.path.join(SOURCE, plant["root"], plant["header"]), encoding="utf-8") as f:
                whole = f.read()
            without, taken = re.subn(plant["take_out"], "\n", whole, flags=re.M)
            if taken != 1:
                problems.append(f"{plant['header']}: nothing to take out for {plant['what']}")
                continue
            command, directory = compile_command(entries, source)
            shadow = os.path.join(work, "shadow")
            ok, err = compiles(command, directory, source, shadow, plant["header"], whole)
            if not ok:
                problems.append(f"{plant['source']} doesn't compile with {plant['header']} "
                                f"copied whole:\n{err[-3000:]}")
                continue
            ok, err = compiles(command, directory, source, shadow, plant["header"], without)
            if ok:
                problems.append(f"{plant['what']} compiled")
            elif plant["message"] not in err:
                problems.append(f"{plant['what']} failed without saying why:\n{err[-3000:]}")
            else:
                print(f"{plant['what']}: does not build")
    if problems:
        sys.exit("\n".join(problems))


main()
