// A tool server of the benches' own: a file host on a folder of its own and the offline router
// over it, calls answered as an agent's are. The first failed call is kept to report; the
// folder goes with the session.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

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

  nlohmann::json call(std::string_view tool, const nlohmann::json& args) {
    nlohmann::json r = router->call(tool, args);
    if (failed(r) && error.empty()) error = std::string(tool) + ": " + r.dump();
    return r;
  }
};

}  // namespace qm_bench
