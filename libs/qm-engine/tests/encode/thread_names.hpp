// The names the system shows for this process's threads (/proc/self/task/*/comm).
#pragma once

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qm_engine::testing {

// Calls `seen(id, name)` for each thread of this process.
template <class Seen>
void each_thread(Seen&& seen) {
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name)) seen(task.path().filename().string(), name);
  }
}

inline std::multiset<std::string> thread_names() {
  std::multiset<std::string> names;
  each_thread([&](const std::string&, const std::string& name) { names.insert(name); });
  return names;
}

// The ids of the threads that carry `name`.
inline std::vector<std::string> thread_ids_named(std::string_view name) {
  std::vector<std::string> ids;
  each_thread([&](const std::string& id, const std::string& seen) {
    if (seen == name) ids.push_back(id);
  });
  return ids;
}

// Until `count` threads carry `name` (threads name themselves as they start).
inline void until_named(std::string_view name, std::size_t count) {
  while (thread_names().count(std::string(name)) < count) std::this_thread::yield();
}

}  // namespace qm_engine::testing
