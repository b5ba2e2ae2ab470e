// Files the engine reads that others hand it (pictures, input logs, fonts): opened without
// waiting and only when they are regular files. A FIFO or a device under a picture's name would
// otherwise hold the reading thread in `open` until some writer comes, which may be never.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace qm_engine::files {

// "<file name> is not a regular file" when the path (its links followed) opens as something
// else: a folder, a FIFO, a device, a socket. None for a regular file, and for a path that
// doesn't open at all, which its reader then fails to open with the system's reason.
std::optional<std::string> not_regular(const std::string& path);

// The whole of a regular file of at most `most` bytes, or the reason it isn't read (as
// `not_regular`, or "<file name> is larger than <most> bytes").
std::expected<std::vector<std::uint8_t>, std::string> read_regular(const std::string& path,
                                                                   std::size_t most);

}  // namespace qm_engine::files
