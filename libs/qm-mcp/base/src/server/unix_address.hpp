// A Unix socket address for a path, when the path fits in one.
#pragma once

#include <sys/un.h>
#include <cstring>
#include <filesystem>
#include <optional>

namespace qm_mcp::bridge {

inline std::optional<sockaddr_un> unix_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.empty() || text.size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, text.data(), text.size());
  return address;
}

}  // namespace qm_mcp::bridge
