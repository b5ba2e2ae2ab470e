// Arguments of the emoji commands, and the emoji looks and skin tones they name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "qm/core/commands/clip/clip_add_content.hpp"
#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::clip::emoji_layer {

enum class EmojiLook : std::uint8_t { three_d, color };  // "3d", "color"

// No value for the yellow default: where a tone is optional, none is that default.
enum class SkinTone : std::uint8_t { light, medium_light, medium, medium_dark, dark };

const rec::EnumDesc& describe(const EmojiLook*);
const rec::EnumDesc& describe(const SkinTone*);

struct ClipAddEmoji {
  std::string emoji;
  std::optional<EmojiLook> look{};
  std::optional<SkinTone> tone{};
  bool moving = false;
  Time start{};
  Time duration = Time::from_us(3000000);
  std::optional<clip_add_content::CanvasRect> rect{};
  std::optional<float> turn{};
  std::optional<bool> blink{};
  std::optional<float> motion{};
  std::optional<float> speed{};
  bool operator==(const ClipAddEmoji&) const = default;
};

// A field that is none leaves that setting as it is.
struct ClipSetEmoji {
  ClipId clip_id{};
  std::optional<std::string> emoji{};
  std::optional<EmojiLook> look{};
  std::optional<std::string> tone{};  // a tone's name, or "default" for the yellow one
  std::optional<bool> moving{};
  std::optional<float> turn{};
  std::optional<bool> blink{};
  std::optional<float> motion{};
  std::optional<float> speed{};
  bool operator==(const ClipSetEmoji&) const = default;
};

const rec::RecordDesc& describe(const ClipAddEmoji*);
const rec::RecordDesc& describe(const ClipSetEmoji*);

// The body (commands/clip/emoji_layer_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipAddEmoji& args);

// The body (commands/clip/emoji_layer_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipSetEmoji& args);

}  // namespace qm_core::commands::clip::emoji_layer
