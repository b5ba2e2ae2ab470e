#!/usr/bin/env bash
# The formatters and linters the tree is held to. The test command runs it before it builds.
#   scripts/lint.sh              check every tracked file; fails on any finding
#   scripts/lint.sh --fix        format in place (C++, TypeScript and JavaScript, CMake), then check
#   scripts/lint.sh --self-test  plant one fault for each check in a copy of a file and show that
#                                the check fails on it (and passes on the file as it is)
# C++: clang-format (.clang-format) and the house rules (tools/lint/cpp_rules.py).
# TypeScript and JavaScript: prettier (.prettierrc.json) and eslint (eslint.config.mjs), pinned in
# tools/lint/package-lock.json. CMake: cmake-format and cmake-lint (.cmake-format.json).
# Python: flake8 (.flake8).
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$PWD
mode=check
case "${1:-}" in
  --fix) mode=fix ;;
  --self-test) mode=self-test ;;
  "") ;;
  *) echo "usage: $0 [--fix|--self-test]" >&2; exit 2 ;;
esac

clang_format="clang-format-19 --style=file:$root/.clang-format"
python=/usr/bin/python3
lint_bin=tools/lint/node_modules/.bin

# The pinned JavaScript tools, installed again only when their lock file changed.
# npm's own copy in node_modules is written in another form, so the install keeps a copy of the
# lock it was made from beside it.
if ! cmp -s tools/lint/package-lock.json tools/lint/node_modules/.installed-lock.json 2>/dev/null; then
  (cd tools/lint && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null &&
    cp package-lock.json node_modules/.installed-lock.json)
fi

# What each tool looks at: tracked files, less what a generator writes or a page loads as is.
cpp_files() {
  git ls-files '*.cpp' '*.hpp' '*.cc' '*.h' |
    grep -v -e '^libs/qm-core/model/src/model/clip/unicode_case_tables\.cpp$'
}
js_files() {
  git ls-files '*.ts' '*.tsx' '*.mjs' '*.js' |
    grep -v -e '^libs/qm-core/catalog/data/' -e '^apps/desktop/placeholder/' \
      -e '^apps/desktop/frontend/tests/gen-fixture/'
}
cmake_files() { git ls-files '*CMakeLists.txt' '*.cmake'; }
py_files() { git ls-files '*.py'; }

# Each check is a function of a list of files (relative to the current folder).
cpp_format() { xargs -r -n 200 -P "$(nproc)" $clang_format --dry-run --Werror; }
cpp_rules() { xargs -r "$python" "$root/tools/lint/cpp_rules.py" --root .; }
js_format() { xargs -r "$root/$lint_bin/prettier" --config "$root/.prettierrc.json" --check --log-level warn; }
js_lint() { xargs -r "$root/$lint_bin/eslint" --config "$root/eslint.config.mjs" --no-warn-ignored --max-warnings 0; }
cmake_format() {
  local f bad=0
  while read -r f; do
    cmake-format -c "$root/.cmake-format.json" --check "$f" 2>/dev/null || { echo "$f: not formatted"; bad=1; }
  done
  return $bad
}
# (cmake-lint's -c takes every name after it, so it goes last.)
cmake_lint() { xargs -r sh -c 'cmake-lint --suppress-decorations "$@" -c "$0"' "$root/.cmake-format.json"; }
py_lint() { xargs -r "$python" -m flake8 --config "$root/.flake8"; }
# A namespace of the window's or the engine's code is defined on one floor only.
ns_floors() { "$python" "$root/tools/lint/namespace_floors.py"; }

checks=(cpp_format:cpp_files cpp_rules:cpp_files ns_floors:cpp_files js_format:js_files
  js_lint:js_files cmake_format:cmake_files cmake_lint:cmake_files py_lint:py_files)

if [ "$mode" = fix ]; then
  cpp_files | xargs -r -n 200 -P "$(nproc)" $clang_format -i
  js_files | xargs -r "$lint_bin/prettier" --config .prettierrc.json --write --log-level warn
  cmake_files | xargs -r -n 1 cmake-format -c .cmake-format.json -i
fi

if [ "$mode" = self-test ]; then
  # One fault per check, planted in a copy of a tracked file of its kind.
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  plant() {
    local check=$1 file=$2 fault=$3
    mkdir -p "$scratch/$check/$(dirname "$file")"
    cp "$file" "$scratch/$check/$file"
    # The copy is formatted first, so that only the planted fault is left to find.
    case $check in
      cpp_format) $clang_format -i "$scratch/$check/$file" ;;
      js_format) "$lint_bin/prettier" --config .prettierrc.json --write --log-level warn "$scratch/$check/$file" ;;
      cmake_format) cmake-format -c .cmake-format.json -i "$scratch/$check/$file" ;;
    esac
    (cd "$scratch/$check" && echo "$file" | "$check" >/dev/null 2>&1) ||
      { echo "lint self-test: $check fails on $file as it is"; return 1; }
    "$python" - "$scratch/$check/$file" "$fault" <<'PY'
import sys
path, fault = sys.argv[1], sys.argv[2]
text = open(path, encoding="utf-8").read()
if fault == "append-badly-formatted":
    text += "int   planted ( ){return 0 ;}\n"
elif fault == "own-header-late":
    lines = text.splitlines(keepends=True)
    first = next(i for i, l in enumerate(lines) if l.startswith("#include"))
    own = lines.pop(first)
    last = max(i for i, l in enumerate(lines) if l.startswith("#include"))
    lines.insert(last + 1, own)
    text = "".join(lines)
elif fault == "js-badly-formatted":
    text += "export const   planted = {a:1 ,b : 2}\n"
elif fault == "js-unused":
    text += "\nfunction plantedUnused() {}\n"
elif fault == "cmake-badly-formatted":
    text += "\nset(   PLANTED_VALUE    1 )\n"
elif fault == "cmake-lint":
    text += "\nfunction(planted_fn arg arg)\nendfunction()\n"
elif fault == "py-unused-import":
    text = "import fractions\n" + text
open(path, "w", encoding="utf-8").write(text)
PY
    if (cd "$scratch/$check" && echo "$file" | "$check" >/dev/null 2>&1); then
      echo "lint self-test: $check passed a planted fault ($fault) in $file"
      return 1
    fi
    echo "lint self-test: $check catches $fault"
  }
  ok=0
  plant cpp_format libs/qm-core/base/src/rec/schema.cpp append-badly-formatted || ok=1
  plant cpp_rules libs/qm-core/base/src/rec/schema.cpp own-header-late || ok=1
  plant js_format apps/desktop/frontend/src/bridge.ts js-badly-formatted || ok=1
  plant js_lint apps/desktop/frontend/src/bridge.ts js-unused || ok=1
  plant cmake_format libs/qm-ai/CMakeLists.txt cmake-badly-formatted || ok=1
  plant cmake_lint libs/qm-ai/CMakeLists.txt cmake-lint || ok=1
  plant py_lint tools/layers_check.py py-unused-import || ok=1
  # A namespace is out of place on a second floor: a copy of a base file is given a block of the
  # app floor's namespace, beside a copy of an app floor file.
  plant_ns() {
    local dir=$scratch/ns_floors a=apps/desktop/base/src/base/args.hpp b=apps/desktop/app/src/app/app.hpp
    mkdir -p "$dir/$(dirname "$a")" "$dir/$(dirname "$b")"
    cp "$a" "$dir/$a"
    cp "$b" "$dir/$b"
    (cd "$dir" && printf '%s\n' "$a" "$b" | ns_floors >/dev/null) ||
      { echo "lint self-test: ns_floors fails on $a and $b as they are"; return 1; }
    printf '\nnamespace qm_desktop::app {\nint planted();\n}  // namespace qm_desktop::app\n' >>"$dir/$a"
    if (cd "$dir" && printf '%s\n' "$a" "$b" | ns_floors >/dev/null); then
      echo "lint self-test: ns_floors passed a namespace planted on a second floor in $a"
      return 1
    fi
    echo "lint self-test: ns_floors catches a namespace on two floors"
  }
  plant_ns || ok=1
  exit $ok
fi

# QM_LINT_SKIP names checks to leave out, separated by spaces.
failed=()
for entry in "${checks[@]}"; do
  check=${entry%%:*}
  list=${entry##*:}
  if [[ " ${QM_LINT_SKIP:-} " == *" $check "* ]]; then
    echo "lint: $check left out (QM_LINT_SKIP)"
    continue
  fi
  if ! "$list" | "$check"; then failed+=("$check"); fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "lint: failed: ${failed[*]} (scripts/lint.sh --fix formats; the rest is to mend by hand)" >&2
  exit 1
fi
echo "lint: every check passed"
