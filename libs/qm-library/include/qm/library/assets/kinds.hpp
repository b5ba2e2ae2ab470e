// Asset kinds, the media class of a file name, and the kind guessed for a file the person
// hasn't labelled.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace qm_library::assets {

// In this order wherever kinds are listed.
inline constexpr std::array<std::string_view, 11> kinds = {
    "logo",       "product", "people", "place", "background", "icon",
    "screenshot", "broll",   "music",  "sfx",   "other"};

bool is_kind(std::string_view text);

enum class MediaClass : std::uint8_t { video, picture, audio };

// From the extension alone (ASCII case ignored); none for anything that isn't media.
std::optional<MediaClass> media_class(const std::filesystem::path& path);

// A kind from `kinds` (never "place"), from the file's name, its class and, for sound, its
// duration in seconds.
std::string_view guess_kind(const std::filesystem::path& path, MediaClass cls,
                            std::optional<double> duration_secs);

}  // namespace qm_library::assets
