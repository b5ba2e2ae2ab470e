// The agent activity log: one JSON line per agent tool call and per script run, in
// "agent-activity.jsonl" (or $QM_ACTIVITY_FILE). Best effort: nothing here ever fails a caller.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace qm_mcp::activity {

struct ActivityCall {
  std::string_view agent;
  std::string_view tool;
  const nlohmann::json* args = nullptr;
  std::string_view place;  // "app" or "files"
  std::uint64_t ms = 0;
  bool ok = false;
};

std::filesystem::path log_path();

// The argument names a call line keeps: each key of the object in key order, cut to its first
// 40 characters; nothing for a value that is not an object.
std::vector<std::string> arg_names(const nlohmann::json& args);

void record_call(const ActivityCall& call);
void record_script(std::string_view agent, std::string_view label, std::uint64_t calls, bool ok,
                   std::string_view end, std::uint64_t ms,
                   const std::vector<std::string>& not_undone);
// Appends one entry as a line, and keeps the log to its last 2000 lines (and those appended
// while it is cut) once it passes 1 MiB: cut beside the calls, one cut at a time.
void append(const nlohmann::json& entry);
// Waits for a cut of the log in progress to end.
void settle();
// A seam for tests: runs on the cut's thread once it has written the kept lines aside, before
// it puts them in place, so a test can hold it there while entries are appended.
void set_trim_hook(std::function<void()> hook);
// Up to `limit` entries, newest first.
std::vector<nlohmann::json> recent(std::size_t limit);
void clear();

// Whole milliseconds, saturating.
std::uint64_t whole_ms(std::chrono::nanoseconds d);

}  // namespace qm_mcp::activity
