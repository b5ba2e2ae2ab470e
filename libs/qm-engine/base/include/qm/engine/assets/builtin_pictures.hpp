// Built-in pictures by path: a backdrop ("qm:bg/" + catalogue id, a JPEG in the backgrounds
// folder's asset container) or an emoji ("qm:emoji/" + name, from the emoji looks), at the
// longest side asked for.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "qm/engine/picture/picture.hpp"

namespace qm_engine::assets {

std::optional<sprite::Picture> builtin_picture(std::string_view path, std::uint32_t size);
std::optional<sprite::Picture> emoji_picture(std::string_view path, std::uint32_t size);
// Box-averaged by a whole factor so the longer side is at most max(size, 16); never enlarged.
sprite::Picture shrink_picture(std::uint32_t width, std::uint32_t height,
                               std::span<const std::uint8_t> rgba, std::uint32_t size);
// A JPEG picture as opaque RGBA; none when it does not decode.
std::optional<sprite::Picture> decode_jpeg(std::span<const std::uint8_t> bytes);

}  // namespace qm_engine::assets
