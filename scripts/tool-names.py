#!/usr/bin/env python3
"""Lists the places in the tool server's program code that write a tool's name, other than the
tool's row (libs/qm-mcp/dispatch/src/tools/dispatch/tool_rows.cpp), its handle (a constant of
libs/qm-mcp/base/include/qm/mcp/tools/tool_names.hpp that names the row, for code that runs it by
name) and its body (the folders of the code in its handler's namespace, and the handler's header);
exits 1 when there is any.

A name is a string literal that is exactly the tool's name ("x_get", or "x_get"sv). Tests are not
program code, nor is a line whose comment says "not a tool" (a JSON member or a word that shares
a tool's name). With paths after --under, only the files below them are looked at; with paths after
--except, the files below them are not.

    scripts/tool-names.py [--root DIR] [--under PATH ...] [--except PATH ...]
"""

import argparse
import re
import sys
from pathlib import Path

ROWS = Path("libs/qm-mcp/dispatch/src/tools/dispatch/tool_rows.cpp")
HANDLES = Path("libs/qm-mcp/base/include/qm/mcp/tools/tool_names.hpp")
LIBRARY = Path("libs/qm-mcp")
CODE_SUFFIXES = {".cpp", ".hpp", ".h"}


def rows_of(text, handles):
    """(name, handler expression) of every row, in order; a row may be named by its handle."""
    found = re.findall(
        r'\.name = (?:"([a-z0-9_]+)"|tool_names::([a-z0-9_]+)),\s*\.listing = [^,]+,'
        r"\s*\.run = ([^,}]+)",
        text,
    )
    return [(name or handles[handle], run) for name, handle, run in found]


def handler_namespace(expr, rows_text):
    """The namespace of the handler a row names, or its function's name when it has none."""
    qualified = re.search(r"([a-z_0-9]+)::[a-z_0-9]+", expr)
    if qualified:
        return qualified.group(1), None
    local = re.sub(r"^(plain|named)<|>$", "", expr.strip())
    # A wrapper in the rows' file hands the call on to its module.
    body = re.search(r"\b" + re.escape(local) + r"\([^)]*\)\s*\{(.*?)\n\}", rows_text, re.S)
    if body:
        inner = re.search(r"([a-z_0-9]+)::[a-z_0-9]+\(", body.group(1))
        if inner:
            return inner.group(1), None
    return None, local


def code_files(root):
    for path in sorted((root / LIBRARY).rglob("*")):
        rel = path.relative_to(root)
        if path.suffix in CODE_SUFFIXES and "tests" not in rel.parts and path.is_file():
            yield rel


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=Path(__file__).resolve().parent.parent, type=Path)
    parser.add_argument("--under", nargs="*", default=[], type=Path)
    parser.add_argument("--except", dest="skipped", nargs="*", default=[], type=Path)
    options = parser.parse_args()
    root = options.root

    rows_text = (root / ROWS).read_text()
    handles_path = root / HANDLES
    handles_text = handles_path.read_text() if handles_path.is_file() else ""
    handles = dict(
        re.findall(r'constexpr std::string_view ([a-z0-9_]+) = "([a-z0-9_]+)";', handles_text)
    )
    rows = rows_of(rows_text, handles)
    if not rows:
        print(f"tool-names: no rows found in {ROWS}", file=sys.stderr)
        return 2
    files = list(code_files(root))
    texts = {f: (root / f).read_text(errors="replace") for f in files}
    included = set(re.findall(r'#include "([^"]+)"', rows_text))

    # The folders holding code of a namespace, and the rows' included headers that declare it.
    def body_of(namespace, function):
        places = set()
        for f, text in texts.items():
            if namespace and re.search(r"^namespace qm_mcp::" + namespace + r" \{", text, re.M):
                if f.suffix == ".cpp":
                    places.add(f.parent)
                elif any(str(f).endswith("/" + inc) for inc in included):
                    places.add(f)
            elif function and re.search(
                r"^(?:Answer|std::optional<Answer>|nlohmann::json|json) " + function + r"\(",
                text,
                re.M,
            ):
                places.add(f)
        return places

    def inside(f, places):
        return any(f == p or p in f.parents for p in places)

    scope = [u for u in options.under]
    bodies = {}
    for name, expr in rows:
        key = handler_namespace(expr, rows_text)
        if key not in bodies:
            bodies[key] = body_of(*key)
        bodies[name] = bodies[key]
    literal = re.compile(r'"([a-z0-9_]+)"')
    found = []
    for f, text in texts.items():
        if f in (ROWS, HANDLES) or (scope and not any(f == u or u in f.parents for u in scope)):
            continue
        if any(f == u or u in f.parents for u in options.skipped):
            continue
        for number, line in enumerate(text.splitlines(), 1):
            if re.search(r"//\s*not a tool\b", line):
                continue
            for name in dict.fromkeys(literal.findall(line)):
                if name in bodies and not inside(f, bodies[name]):
                    found.append((name, f, number, line.strip()))

    for name, f, number, line in found:
        print(f"{f}:{number}: {name}: {line}")
    names = {n for n, *_ in found}
    where = "" if not scope else " under " + ", ".join(str(u) for u in scope)
    if options.skipped:
        where += " except " + ", ".join(str(u) for u in options.skipped)
    print(
        f"tool-names: {len(rows)} tools; {len(names)} written outside their row and body"
        f"{where}, in {len(found)} places"
    )
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
