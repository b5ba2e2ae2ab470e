// The tool server's end of the agent link: one request line {"args", "tool"} and one reply line
// per exchange over the desktop application's Unix socket, with no ids and no time limit.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "qm/mcp/server/fd.hpp"

namespace qm_mcp::bridge {

enum class LinkStatus {
  answered,         // the application's reply, passed on unexamined
  bad_reply,        // a reply line that is not one JSON value; the link still works
  connection_lost,  // the request could not be written
  app_closed,       // no reply: the application closed its end, or the read failed
};

// Every failure also comes as an error tool result carrying its sentence, so a holder can pass
// `result` on whatever the status. The status, never the text, says whether the link dropped.
struct LinkReply {
  LinkStatus status = LinkStatus::answered;
  nlohmann::json result;
};

// The link has dropped: drop it, reconnect or move the work to the offline host.
bool is_link_failure(const LinkReply& reply);
// The application closed its end (a subset of link failures).
bool is_app_closed(const LinkReply& reply);

class AppLink {
 public:
  explicit AppLink(server::Fd socket);
  AppLink(AppLink&&) noexcept;
  AppLink& operator=(AppLink&&) noexcept;
  ~AppLink();

  // One exchange; blocks until the application answers or closes its end. A failed call leaves
  // the link as it was.
  LinkReply call(std::string_view tool, nlohmann::json args);

 private:
  struct Reader;
  server::Fd socket_;
  std::unique_ptr<Reader> reader_;  // keeps bytes after a reply's line feed for the next call
};

// Connects to the socket at `path` when its folder is this user's private folder and the
// listening process runs as this user; otherwise, or when nothing listens there, no link.
std::optional<AppLink> connect(const std::filesystem::path& path);
// connect(socket_path())
std::optional<AppLink> connect_app();

// Appends the note that code layers won't draw without the application to a result's "content"
// array; any other value stays as it is.
void add_code_layer_warning(nlohmann::json& result);

}  // namespace qm_mcp::bridge
