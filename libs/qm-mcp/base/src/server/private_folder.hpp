// Folders and sockets that only this user may reach.
#pragma once

#include <sys/types.h>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace qm_mcp::bridge {

// A real folder (not a link) owned by this user, closed to group and others.
bool is_private_folder(const std::filesystem::path& folder);

// Creates the folder 0700 (with missing parents), or closes an existing one of this user to
// others; refuses a link, a non-folder or a folder of another user.
std::expected<void, std::string> make_private_folder(const std::filesystem::path& folder);

// The uid of the process at the other end of a connected Unix socket.
std::optional<uid_t> peer_uid(int socket_fd);

}  // namespace qm_mcp::bridge
