// The tool server. Over MCP, stdout carries protocol messages only; everything else goes to
// stderr. All work runs on one big-stacked thread; the first thread only waits for it.

#include <pthread.h>
#include <unistd.h>
#include <atomic>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "qm/core/version.hpp"
#include "qm/mcp/server/launch.hpp"
#include "qm/mcp/server/protocol.hpp"
#include "qm/mcp/server/stdout_guard.hpp"
#include "qm/mcp/server/tool_service.hpp"

namespace {

using qm_mcp::server::Role;

// Serves until the tool layer is wired in: lists nothing and knows no tool.
class NoTools final : public qm_mcp::server::ToolService {
 public:
  nlohmann::json list_tools() override { return nlohmann::json::array(); }
  nlohmann::json call_tool(std::string_view name, const nlohmann::json&,
                           const std::atomic<bool>&) override {
    nlohmann::json item = {{"text", "unknown tool: " + std::string(name)}, {"type", "text"}};
    return {{"content", nlohmann::json::array({item})}, {"isError", true}};
  }
};

int serve(const qm_mcp::server::Launch& launch) {
  auto protocol_out = qm_mcp::server::take_stdout_for_protocol();
  if (!protocol_out) {
    std::fprintf(stderr, "quillmont-mcp: %s\n", protocol_out.error().c_str());
    return 0;
  }
  NoTools tools;
  const qm_mcp::protocol::ServerInfo info{
      "quillmont", std::string(qm_mcp::server::instructions_for(launch.tool_mode))};
  if (auto served = qm_mcp::protocol::serve(info, STDIN_FILENO, protocol_out->get(), tools);
      !served) {
    std::fprintf(stderr, "quillmont-mcp: %s\n", served.error().c_str());
  }
  return 0;
}

int program(const std::vector<std::string>& arguments) {
  const auto launch = qm_mcp::server::choose_launch(arguments);
  switch (launch.role) {
    case Role::command_line:
      std::fputs("quillmont: the command line is not built yet\n", stderr);
      return 1;
    case Role::assistant_test:
      std::fputs("quillmont-mcp: the assistant test harness is not built yet\n", stderr);
      return 1;
    case Role::server:
      return serve(launch);
  }
  return 1;
}

struct ServerThread {
  std::vector<std::string> arguments;
  int status = 1;
};

void* server_thread(void* p) {
  auto* job = static_cast<ServerThread*>(p);
  ::pthread_setname_np(::pthread_self(), "quillmont-mcp");
  try {
    job->status = program(job->arguments);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quillmont-mcp: %s\n", e.what());
    job->status = 1;
  } catch (...) {
    job->status = 1;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    fmt::print("quillmont {}\n", qm_core::version());
    return 0;
  }
  qm_mcp::server::ignore_sigpipe();

  ServerThread job{std::vector<std::string>(argv, argv + argc)};
  pthread_attr_t attr;
  pthread_t thread;
  if (::pthread_attr_init(&attr) != 0 ||
      ::pthread_attr_setstacksize(&attr, std::size_t{64} << 20) != 0 ||
      ::pthread_create(&thread, &attr, server_thread, &job) != 0) {
    std::fputs("quillmont-mcp: can't start the server thread\n", stderr);
    return 1;
  }
  ::pthread_attr_destroy(&attr);
  ::pthread_join(thread, nullptr);
  return job.status;
}
