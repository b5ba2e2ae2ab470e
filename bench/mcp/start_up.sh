#!/usr/bin/env bash
# What a fresh tool-server process costs before it does any work: the MCP server started until
# it has answered `initialize` and `tools/list` (the default tool list and --tools all), and the
# command line's quickest tool call (`project_list` on an empty library), each in a new process
# with a private, empty home. Prints the median and the spread of each over the rounds.
#
#   bench/mcp/start_up.sh <quillmont-mcp> [rounds (10)]
set -euo pipefail

binary=${1:?usage: start_up.sh <quillmont-mcp> [rounds]}
rounds=${2:-10}
home=$(mktemp -d "${TMPDIR:-/tmp}/qm-start-up-XXXXXX")
trap 'rm -rf "$home"' EXIT

# The private home every process gets: nothing of this machine's settings, library or caches.
run_env=(env -i PATH="$PATH" HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data"
         XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/run" QM_MCP_LIBRARY="$home/library"
         QM_MCP_OFFLINE=1 QM_ACTIVITY_FILE="$home/activity.jsonl"
         ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}")
mkdir -p "$home/run" && chmod 700 "$home/run"

now_us() { echo $(( ${EPOCHREALTIME/./} )); }

initialize='{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"qm-start-up-bench","version":"1"}}}'
initialized='{"jsonrpc":"2.0","method":"notifications/initialized"}'
list='{"jsonrpc":"2.0","id":2,"method":"tools/list"}'

# One server round: prints "<µs to the initialize answer> <µs to the tool list> <µs to exit>".
server_round() {
  local t0 t1 t2 line
  t0=$(now_us)
  coproc server { "${run_env[@]}" "$binary" "$@" 2>/dev/null; }
  printf '%s\n' "$initialize" >&"${server[1]}"
  IFS= read -r line <&"${server[0]}"
  t1=$(now_us)
  printf '%s\n%s\n' "$initialized" "$list" >&"${server[1]}"
  IFS= read -r line <&"${server[0]}"
  t2=$(now_us)
  [[ $line == *'"tools"'* ]] || { echo "no tool list: ${line:0:200}" >&2; exit 1; }
  exec {server[1]}>&-
  wait "$server_PID" || true
  echo "$((t1 - t0)) $((t2 - t0)) $(($(now_us) - t0))"
}

cli_round() {
  local t0
  t0=$(now_us)
  "${run_env[@]}" "$binary" cli project_list >/dev/null 2>&1
  echo "$(($(now_us) - t0))"
}

# "median (lowest–highest) ms" of the numbers given (µs).
summary() {
  sort -n | awk '{ v[NR] = $1 } END {
    printf "median %.0f ms (%.0f–%.0f, %d rounds)\n", v[int((NR + 1) / 2)] / 1000, v[1] / 1000, v[NR] / 1000, NR }'
}

for mode in default all; do
  args=()
  [[ $mode == all ]] && args=(--tools all)
  : >"$home/times"
  for ((i = 0; i < rounds; ++i)) do server_round "${args[@]}" >>"$home/times"; done
  echo "server ($mode tools), start to the initialize answer: $(cut -d' ' -f1 "$home/times" | summary)"
  echo "server ($mode tools), start to the tool list:         $(cut -d' ' -f2 "$home/times" | summary)"
  echo "server ($mode tools), start to exit after the list:   $(cut -d' ' -f3 "$home/times" | summary)"
done
for ((i = 0; i < rounds; ++i)) do cli_round; done | {
  echo "command line, quillmont project_list:                 $(summary)"; }
