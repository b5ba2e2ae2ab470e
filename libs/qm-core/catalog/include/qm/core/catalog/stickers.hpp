// The built-in stickers: transparent pictures added to a video on image layers. The catalogue
// holds names and picture sizes; the pictures are carried beside it and written out as files.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/folders.hpp"
#include "qm/core/rec/desc.hpp"

namespace qm_core::catalog {

struct Sticker {
  std::string id;
  std::string name;
  std::string group;
  std::uint32_t width = 0;  // the picture's size in pixels
  std::uint32_t height = 0;
  bool operator==(const Sticker&) const = default;
};

// The catalogue document: {"stickers": [...]}.
struct Stickers {
  std::vector<Sticker> stickers;
  bool operator==(const Stickers&) const = default;
};

const rec::RecordDesc& describe(const Sticker*);
const rec::RecordDesc& describe(const Stickers*);

// The carried catalogue, read on first use; empty when its text doesn't read.
std::span<const Sticker> builtin_stickers();

// The entry whose id is exactly `id` with white space trimmed from both ends; null when none.
const Sticker* find_sticker(std::string_view id);

std::string_view stickers_text();

// The PNG bytes of a sticker's picture; empty for an id without one.
std::string_view sticker_picture(std::string_view id);

// Writes every catalogue sticker's picture into the stickers folder, where sticker clips point
// (`folder` only stands in for it in tests), making it with its parents when missing. A file
// that already has the picture's exact size is left; one of another size is replaced through a
// temporary file, so a reader never sees half a picture. Stops at the first failure and says
// which file and why.
std::expected<void, std::string> install_sticker_pictures(
    const std::filesystem::path& folder = folders::stickers_dir());
// The same for one sticker: what adding or drawing a sticker writes. An id without a picture
// writes nothing.
std::expected<void, std::string> install_sticker_picture(
    std::string_view id, const std::filesystem::path& folder = folders::stickers_dir());

}  // namespace qm_core::catalog
