// A tool server of the benches' own: a file host on a folder of its own and the offline router
// over it, calls answered as an agent's are. The first failed call is kept to report; the
// folder goes with the session.
#pragma once

#include <filesystem>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include <stdlib.h>

#include <nlohmann/json.hpp>

#include "qm/mcp/offline/file_host.hpp"
#include "qm/mcp/offline/router.hpp"
#include "title_project.hpp"

namespace qm_bench {

struct ToolSession {
  std::filesystem::path root;
  std::unique_ptr<qm_mcp::offline::FileHost> files;
  std::unique_ptr<qm_mcp::offline::Router> router;
  std::string error;

  ToolSession() = default;
  ToolSession(const ToolSession&) = delete;
  ToolSession& operator=(const ToolSession&) = delete;
  ~ToolSession() {
    router.reset();
    files.reset();
    std::error_code ec;
    if (!root.empty()) std::filesystem::remove_all(root, ec);
  }

  // A private home under a new temporary folder named from `prefix` (data, cache, activity and
  // settings inside it; the cache at `cache` when given) and its library folder, made; empty
  // with `error` set when no folder could be made.
  std::filesystem::path make_home(const std::string& prefix, const char* cache = nullptr) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      error = "no temporary folder";
      return {};
    }
    root = pattern;
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", cache ? cache : (root / "cache").c_str(), 1);
    ::setenv("QM_ACTIVITY_FILE", (root / "activity.jsonl").c_str(), 1);
    ::setenv("QM_SETTINGS_FILE", (root / "settings.json").c_str(), 1);
    const std::filesystem::path library = root / "library";
    std::filesystem::create_directories(library);
    return library;
  }

  nlohmann::json call(std::string_view tool, const nlohmann::json& args) {
    nlohmann::json r = router->call(tool, args);
    if (failed(r) && error.empty()) error = std::string(tool) + ": " + r.dump();
    return r;
  }
};

}  // namespace qm_bench
