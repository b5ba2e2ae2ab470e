"""The layer check itself: it passes on the real tree, and fails once an upward include, an arrow
that closes a new cycle of folders, an include of a higher library, of FFmpeg outside the
engine's decode and encode areas or of the tool server's dispatcher from a tool is planted, in both
include forms, in copies of the engine, the tool server, the desktop and the core.

usage: layers_check_test.py SOURCE_DIR
"""

import os
import shutil
import subprocess
import sys
import tempfile

SOURCE = os.path.abspath(sys.argv[1])
CHECK = os.path.join(SOURCE, "tools", "layers_check.py")
sys.path.insert(0, os.path.join(SOURCE, "tools"))
import layers_check  # noqa: E402

PROBLEMS = []


def run(root, library):
    return subprocess.run([sys.executable, CHECK, "--root", root, library],
                          capture_output=True, text=True)


def copy_tree(root):
    for lib in ("libs/qm-core", "libs/qm-engine", "libs/qm-mcp"):
        shutil.copytree(os.path.join(SOURCE, lib), os.path.join(root, lib),
                        ignore=shutil.ignore_patterns("tests", "fonts", "*.glsl", "*.json",
                                                      "*.txt", "*.cmake", "*.py", "NOTICE"))
    # The desktop's floors, without its front end, tests and build tools.
    for floor in ("base", "services", "app", "commands", "front"):
        shutil.copytree(os.path.join(SOURCE, "apps/desktop", floor),
                        os.path.join(root, "apps/desktop", floor))


def plant(root, path, line, library, what):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        f.write(f"#pragma once\n{line}\n")
    answer = run(root, library)
    if answer.returncode != 1 or "planted" not in answer.stderr:
        PROBLEMS.append(f"{what}: not caught ({answer.returncode}) {answer.stderr[-400:]}")
    os.remove(full)


def new_cycle_arrow(library):
    """A folder pair (low, high): high reaches low and low does not reach high, with a public
    header in high, so an include from low to it closes a new cycle."""
    libraries, generated = layers_check.load(os.path.join(SOURCE, "tools", "layers.json"), SOURCE)
    lib = libraries[library]
    _, _, graph = layers_check.arrows_of(lib, libraries, generated)
    nexts = {}
    for a, b in graph:
        nexts.setdefault(a, set()).add(b)

    def reaches(a, b):
        seen, todo = set(), [a]
        while todo:
            n = todo.pop()
            if n == b:
                return True
            if n not in seen:
                seen.add(n)
                todo += nexts.get(n, ())
        return False

    public = {}
    for held in lib.public:
        for rel in sorted(held):
            public.setdefault(lib.folder(lib.public.index(held), os.path.dirname(rel)), rel)
    for high, low in sorted(graph):
        if high in public and not reaches(low, high):
            return lib, low, high, public[high]
    return None


def main():
    for library in ("core", "library", "engine", "mcp", "desktop"):
        answer = run(SOURCE, library)
        if answer.returncode != 0:
            PROBLEMS.append(f"the real tree fails for {library}: {answer.stderr[-600:]}")
    with tempfile.TemporaryDirectory(prefix="qm-layers-") as root:
        copy_tree(root)
        for library in ("core", "engine", "mcp", "desktop"):
            if run(root, library).returncode != 0:
                PROBLEMS.append(f"the copied tree fails for {library}")
        # An upward include between the engine's floors, both forms.
        plant(root, "libs/qm-engine/base/src/decode/planted.hpp",
              '#include "qm/engine/export/frame_loop.hpp"', "engine", "engine, quoted, base -> export")
        plant(root, "libs/qm-engine/drawing/src/compositor/planted.hpp",
              "#include <qm/engine/scene/frame_scene.hpp>", "engine", "engine, angle, drawing -> scene")
        plant(root, "libs/qm-engine/base/src/gpu/planted.hpp",
              '#include "scene/frame_clips.hpp"', "engine", "engine, private header of a higher floor")
        plant(root, "libs/qm-engine/base/src/gpu/planted.hpp",
              "#include <qm/engine/gpu/not_there.hpp>", "engine", "engine, a header in no floor")
        # FFmpeg stays in the engine's decode and encode areas: its headers in both forms, and a
        # header of the engine that reaches them, fail anywhere else (the engine's own include
        # of FFmpeg inside the decode area passes).
        for line, what in (("#include <libavcodec/avcodec.h>", "angle"),
                           ('#include "libswscale/swscale.h"', "quoted"),
                           ('#include "decode/av_util.hpp"', "through a private header"),
                           ("#include <decode/codec_frame.hpp>", "through a header, angle")):
            plant(root, "libs/qm-engine/base/src/picture/planted.hpp", line, "engine",
                  f"engine, FFmpeg outside decode and encode, {what}")
            plant(root, "libs/qm-engine/export/src/export/planted.hpp", line, "engine",
                  f"engine, FFmpeg in the export floor, {what}")
        kept = os.path.join(root, "libs/qm-engine/base/src/decode/planted.hpp")
        with open(kept, "w", encoding="utf-8") as f:
            f.write("#pragma once\n#include <libavcodec/avcodec.h>\n")
        if run(root, "engine").returncode != 0:
            PROBLEMS.append("engine: FFmpeg inside the decode area is refused")
        os.remove(kept)
        # The core may not include the engine, in either form.
        plant(root, "libs/qm-core/base/src/planted.hpp",
              "#include <qm/engine/gpu/context.hpp>", "core", "core, angle, core -> engine")
        plant(root, "libs/qm-core/base/src/planted.hpp",
              '#include "qm/mcp/version.hpp"', "core", "core, quoted, core -> mcp")
        # The tool server's floors, like the engine's, have roots of their own: an include of a
        # higher floor fails in both forms, so does a header in no floor, and so does an arrow
        # that closes a new cycle of folders.
        plant(root, "libs/qm-mcp/base/src/tools/shared/planted.hpp",
              "#include <qm/mcp/offline/router.hpp>", "mcp", "mcp, angle, base -> front")
        plant(root, "libs/qm-mcp/tools/src/tools/media/planted.hpp",
              '#include "qm/mcp/script/engine.hpp"', "mcp", "mcp, quoted, tools -> front")
        plant(root, "libs/qm-mcp/base/src/server/planted.hpp",
              '#include "tools/media/media_add.hpp"', "mcp", "mcp, private header, base -> tools")
        plant(root, "libs/qm-mcp/base/src/server/planted.hpp",
              "#include <qm/mcp/server/not_there.hpp>", "mcp", "mcp, a header in no floor")
        found = new_cycle_arrow("mcp")
        if not found:
            PROBLEMS.append("no folder pair in the tool server to plant a cycle with")
        else:
            lib, low, high, header = found
            floor, _, rel = low.partition("/")
            for line, form in ((f"#include <qm/mcp/{header}>", "angle"),
                               (f'#include "qm/mcp/{header}"', "quoted")):
                plant(root, os.path.join("libs/qm-mcp", floor, "src", rel, "planted.hpp"),
                      line, "mcp", f"mcp, {form}, {low} -> {high}")
        # The dispatcher stands a floor above every tool: a tool reaching it, by its public
        # header (in the tools' folder of the dispatcher's include root) in both forms or by a
        # private header, fails; the door the tools call through passes.
        for line, what in (("#include <qm/mcp/tools/dispatch.hpp>", "angle"),
                           ('#include "qm/mcp/tools/dispatch.hpp"', "quoted"),
                           ('#include "tools/dispatch/door.hpp"', "private header")):
            plant(root, "libs/qm-mcp/tools/src/tools/media/planted.hpp", line, "mcp",
                  f"mcp, a tool including the dispatcher, {what}")
            plant(root, "libs/qm-mcp/tools/include/qm/mcp/tools/planted.hpp", line, "mcp",
                  f"mcp, a public header of the tools' folder including the dispatcher, {what}")
        kept = os.path.join(root, "libs/qm-mcp/tools/src/tools/media/planted.hpp")
        with open(kept, "w", encoding="utf-8") as f:
            f.write('#pragma once\n#include "qm/mcp/tools/tool_calls.hpp"\n')
        if run(root, "mcp").returncode != 0:
            PROBLEMS.append("mcp: a tool including the dispatcher's door is refused")
        os.remove(kept)
        private = os.path.join(root, "libs/qm-mcp/dispatch/src/tools/dispatch")
        some = sorted(n for n in os.listdir(private) if n.endswith(".hpp"))[0]
        plant(root, "libs/qm-mcp/base/src/server/planted.hpp", f'#include "tools/dispatch/{some}"',
              "mcp", "mcp, quoted private header, server -> tools/dispatch")
        # The desktop's floors: an include of a higher floor's folder fails in both forms, and so
        # does the agent commands' include of the agent link, which would close a cycle again.
        plant(root, "apps/desktop/base/src/jobs/planted.hpp",
              '#include "commands/edit/edit_commands.hpp"', "desktop",
              "desktop, quoted, base -> commands")
        plant(root, "apps/desktop/services/src/state/planted.hpp", "#include <app/app.hpp>",
              "desktop", "desktop, angle, services -> app")
        for line, form in (('#include "agent/link.hpp"', "quoted"),
                           ("#include <agent/link.hpp>", "angle")):
            plant(root, "apps/desktop/commands/src/commands/agent/planted.hpp", line, "desktop",
                  f"desktop, {form}, commands/commands/agent -> commands/agent")
        # Command bodies reach the program through their areas' contexts: the whole program's
        # header fails on the commands floor in both forms.
        for line, what in (('#include "app/app.hpp"', "quoted"), ("#include <app/app.hpp>", "angle")):
            plant(root, "apps/desktop/commands/src/commands/export/planted.hpp", line, "desktop",
                  f"desktop, the whole program in a command body, {what}")
    for problem in PROBLEMS:
        print("FAIL:", problem)
    return 1 if PROBLEMS else 0


if __name__ == "__main__":
    sys.exit(main())
