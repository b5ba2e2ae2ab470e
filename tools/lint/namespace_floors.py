#!/usr/bin/env python3
"""Each namespace of the window's and the engine's code lives on one floor.

Reads C++ file names (one a line, relative to the current folder) and fails when a namespace
area (lib::A, the first name below the library's root, with everything nested in it) is defined
on two floors. A block that only forward-declares classes names another floor's namespace
without adding to it and is not counted.
"""
import collections
import re
import sys

# library root namespace: (folder, floors in order, roots of a floor's files)
LIBS = {
    'qm_desktop': ('apps/desktop', ['base', 'services', 'app', 'commands', 'front'], ['src']),
    'qm_engine': ('libs/qm-engine', ['base', 'drawing', 'scene', 'export'],
                  ['src', 'include/qm/engine']),
}

# Areas that also live on one more floor, with the folder they sit in there: the stop and span
# helpers and the path-glyph placement are known by these names across the project.
KEPT = {
    ('qm_engine', 'scene'): ('libs/qm-engine/drawing/src/layers/', 'libs/qm-engine/drawing/include/qm/engine/layers/'),
    ('qm_engine', 'vector'): ('libs/qm-engine/base/src/text/', 'libs/qm-engine/base/include/qm/engine/text/'),
}

NS = re.compile(r'\b(?:inline\s+)?namespace\s+([A-Za-z_]\w*(?:\s*::\s*(?:inline\s+)?[A-Za-z_]\w*)*)'
                r'\s*(?:\[\[[^\]]*\]\]\s*)?\{|\{|\}')
FORWARD = re.compile(r'^\s*((template\s*<[^;{}]*>\s*)?(class|struct|union|enum(\s+class|\s+struct)?)'
                     r'\s+\w+(\s*:\s*[\w:]+)?\s*;\s*)*$')


def code_only(src):
    """The text with comments, literals and preprocessor lines blanked."""
    src = re.sub(r'R"([^(\s]*)\((?:.|\n)*?\)\1"', lambda m: '""' + '\n' * m.group(0).count('\n'), src)
    pattern = re.compile(r'//[^\n]*|/\*(?:.|\n)*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'|'
                         r'^[ \t]*#[^\n]*(?:\\\n[^\n]*)*', re.M)
    return pattern.sub(lambda m: ' ' * len(m.group(0)) if '\n' not in m.group(0)
                       else re.sub(r'[^\n]', ' ', m.group(0)), src)


def defined_namespaces(text):
    """Names of the namespace blocks that declare more than forward declarations."""
    code = code_only(text)
    stack, found = [], []
    for m in NS.finditer(code):
        token = m.group(0)
        if token == '{':
            stack.append(None)
        elif token == '}':
            if stack:
                top = stack.pop()
                if top is not None:
                    name, start = top
                    body = code[start:m.start()]
                    while True:
                        inner = re.sub(r'\bnamespace\s+[\w:]+\s*\{[^{}]*\}', '', body)
                        if inner == body:
                            break
                        body = inner
                    if not FORWARD.match(body):
                        found.append(name)
        else:
            written = re.sub(r'\s+|\binline\b', '', m.group(1))
            outer = next((x[0] for x in reversed(stack) if x is not None), None)
            stack.append(((outer + '::' if outer else '') + written, m.end()))
    return found


def floor_of(path):
    for lib, (folder, floors, roots) in LIBS.items():
        for floor in floors:
            for root in roots:
                if path.startswith(f'{folder}/{floor}/{root}/'):
                    return lib, floor
    return None


def main():
    used = collections.defaultdict(lambda: collections.defaultdict(list))
    for path in (line.strip() for line in sys.stdin):
        where = floor_of(path)
        if not path or not where:
            continue
        lib, floor = where
        with open(path, encoding='utf-8', errors='replace') as f:
            text = f.read()
        for name in defined_namespaces(text):
            parts = name.split('::')
            if parts[0] == lib and len(parts) > 1:
                if path.startswith(KEPT.get((lib, parts[1]), ())):
                    continue
                used[(lib, parts[1])][floor].append(path)
    bad = 0
    for (lib, area), floors in sorted(used.items()):
        if len(floors) < 2:
            continue
        bad = 1
        print(f'{lib}::{area} is defined on {len(floors)} floors; a namespace belongs to one:')
        for floor, paths in floors.items():
            print(f'  {floor}: ' + ', '.join(sorted(set(paths))[:4]) +
                  (' ...' if len(set(paths)) > 4 else ''))
    return bad


if __name__ == '__main__':
    sys.exit(main())
