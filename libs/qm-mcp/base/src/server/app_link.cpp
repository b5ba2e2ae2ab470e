/*
 * Carries tool calls to the Quillmont app over a Unix stream socket, one JSON line out and one
 * line back for each. `connect` tests the folder, the address and the listening user in turn, and
 * answers nothing when one of them fails. `call` never leaves the caller without a reply: a failed
 * exchange comes back as a status together with an error tool result that can be passed on as it
 * is.
 */
#include "qm/mcp/server/app_link.hpp"

#include <fmt/core.h>
#include <sys/socket.h>
#include <unistd.h>

#include "qm/core/rec/api.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/mcp/server/link_paths.hpp"
#include "server/io.hpp"
#include "server/json_line.hpp"
#include "server/line_reader.hpp"
#include "server/private_folder.hpp"
#include "server/unix_address.hpp"

namespace qm_mcp::bridge {

namespace {

LinkReply failure(LinkStatus status, std::string_view text) {
  return {status, server::error_tool_result(text)};
}

}  // namespace

struct AppLink::Reader {
  server::LineReader lines;
};

// The reader works on the descriptor number held by socket_, so socket_ has to be declared before
// reader_ in the class: members are initialised in that order.
AppLink::AppLink(server::Fd socket)
    : socket_(std::move(socket)),
      reader_(std::make_unique<Reader>(server::LineReader(socket_.get()))) {}
// The moves and the destructor are defaulted down here because reader_ can only be destroyed where
// Reader is a complete type.
AppLink::AppLink(AppLink&&) noexcept = default;
AppLink& AppLink::operator=(AppLink&&) noexcept = default;
AppLink::~AppLink() = default;

// A bad_reply isn't counted: something did arrive on the connection, it just didn't parse as JSON.
bool is_link_failure(const LinkReply& reply) {
  return reply.status == LinkStatus::connection_lost || reply.status == LinkStatus::app_closed;
}

bool is_app_closed(const LinkReply& reply) { return reply.status == LinkStatus::app_closed; }

LinkReply AppLink::call(std::string_view tool, nlohmann::json args) {
  nlohmann::json request = nlohmann::json::object();
  request["args"] = std::move(args);
  request["tool"] = std::string(tool);
  if (int err = server::send_all(socket_.get(), server::json_line(request)); err != 0)
    return failure(LinkStatus::connection_lost,
                   "Quillmont app connection lost: " + server::system_error_text(err));

  auto line = reader_->lines.next();
  // An empty line and bytes that aren't UTF-8 are treated like the end of the stream, before the
  // parser sees them.
  if (!line || line->empty() || !qm_core::text::utf8::valid(*line))
    return failure(LinkStatus::app_closed, "Quillmont app closed the connection");
  auto value = qm_core::rec::parse_json(*line);
  if (!value) return failure(LinkStatus::bad_reply, "bad reply from app: " + value.error().message);
  return {LinkStatus::answered, std::move(*value)};
}

std::optional<AppLink> connect(const std::filesystem::path& path) {
  // A bare file name has no parent path, so "." stands in and the folder check still has a folder
  // to look at.
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  if (!is_private_folder(folder)) return std::nullopt;
  auto address = unix_address(path);
  if (!address) return std::nullopt;
  server::Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return std::nullopt;
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0)
    return std::nullopt;
  // The peer is known only once connected. A mismatch is the one refusal here that is logged, and
  // returning closes the socket through `fd`.
  auto uid = peer_uid(fd.get());
  if (!uid || *uid != ::geteuid()) {
    server::log_line(fmt::format(
        "[bridge] not using {}: the process listening there is not this user's", path.string()));
    return std::nullopt;
  }
  return AppLink(std::move(fd));
}

std::optional<AppLink> connect_app() { return connect(socket_path()); }

void add_code_layer_warning(nlohmann::json& result) {
  if (!result.is_object()) return;
  // A result without a content array is left untouched; otherwise the note goes last, after what
  // the tool itself answered.
  auto content = result.find("content");
  if (content == result.end() || !content->is_array()) return;
  nlohmann::json note = nlohmann::json::object();
  note["text"] =
      "Quillmont isn't open, so code layers won't draw in frames or exports. Open the app: this "
      "connection moves to it on the next call.";
  note["type"] = "text";
  content->push_back(std::move(note));
}

}  // namespace qm_mcp::bridge
