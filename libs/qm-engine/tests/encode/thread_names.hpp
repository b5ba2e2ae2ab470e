// The names the system shows for this process's threads (/proc/self/task/*/comm).
#pragma once

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <thread>

namespace qm_engine::testing {

inline std::multiset<std::string> thread_names() {
  std::multiset<std::string> names;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name)) names.insert(name);
  }
  return names;
}

// Until `count` threads carry `name` (threads name themselves as they start).
inline void until_named(std::string_view name, std::size_t count) {
  while (thread_names().count(std::string(name)) < count) std::this_thread::yield();
}

}  // namespace qm_engine::testing
