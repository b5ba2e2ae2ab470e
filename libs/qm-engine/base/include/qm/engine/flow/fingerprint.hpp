#pragma once

// Which content a source's flow belongs to: a 64-bit fingerprint of the file's length, head and
// tail, so a changed file gets a new cache stem and new cache files.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "qm/core/ids.hpp"

namespace qm_engine::flow {

// Over the length, up to 64 KiB from the start and, for files over 128 KiB, the last 64 KiB;
// none when the file cannot be read.
std::optional<std::uint64_t> file_fingerprint(const std::filesystem::path& path);

// "<hyphenated media id>.<16 lower-case hex digits>".
std::string cache_stem(const qm_core::MediaId& media, std::uint64_t fingerprint);

}  // namespace qm_engine::flow
