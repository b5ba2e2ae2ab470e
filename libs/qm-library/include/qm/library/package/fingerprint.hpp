// Fingerprints of "project.json" bytes: a save that must not overwrite another writer's
// document compares the one it read with the one on disk now.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace qm_library::package {

// SipHash-1-3 with both keys zero over the byte count (8 bytes, little-endian) and the bytes.
std::uint64_t content_fingerprint(std::string_view bytes);

// The fingerprint of the package's "project.json" as it is now; none when it cannot be read.
std::optional<std::uint64_t> package_fingerprint(const std::filesystem::path& package);

}  // namespace qm_library::package
