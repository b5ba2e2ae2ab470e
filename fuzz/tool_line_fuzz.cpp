// One tool-server input line against a live session: an initialized server over a small
// project held in memory. Whatever the line, the server answers and goes on; it never ends the
// session or touches memory it doesn't own.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include "fuzz_support.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/mcp/server/protocol.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "qm/mcp/tools/tool_service.hpp"

namespace rec = qm_core::rec;
using qm_core::model::project::Project;

namespace {

constexpr std::string_view initialize =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
    R"("capabilities":{},"clientInfo":{"name":"fuzz","version":"1"}}})"
    "\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view line = qm_fuzz::as_text(data, size);
  line = line.substr(0, line.find('\n'));

  qm_mcp::MemoryHost host(qm_fuzz::small_project());
  // Paths an agent names stay refused: no one is there to grant a folder.
  host.options().guards_agent_paths = true;
  auto service = qm_mcp::make_tool_service(qm_mcp::ToolMode::all, host);

  int in[2];
  if (::pipe2(in, O_CLOEXEC) != 0) qm_fuzz::fail("pipe");
  const int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  std::string input = std::string(initialize) + std::string(line) + "\n";
  std::thread writer([&] {
    std::string_view rest = input;
    while (!rest.empty()) {
      const ssize_t n = ::write(in[1], rest.data(), rest.size());
      if (n <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    ::close(in[1]);
  });
  auto served = qm_mcp::protocol::serve({"quillmont", "fuzz"}, in[0], out, *service);
  writer.join();
  ::close(in[0]);
  ::close(out);
  if (!served) qm_fuzz::fail("the session ended", served.error());
  return 0;
}
