// The input sidecar of one recorded piece ("screen-1.input.json" beside "screen-1.mp4"): where the
// pointer went, the clicks and the key chips, with times in microseconds from the start of the
// piece. Written as {"version", "rect": {x, y, width, height}, "moves": [[t, x, y, cursor]...],
// "clicks": [[press, release, x, y, button]...], "keys": [{"label", "t", "mods"}...],
// "cursors": [{"file", "hot": [x, y], "size": [w, h]}...]}; the button is 0 left, 1 right,
// 2 middle, the modifier bits Ctrl 1, Shift 2, Alt 4, Super 8.
//
// Keys are kept only as chips: modifiers, named keys (Enter, Tab, arrows, F-keys...) and
// shortcuts (a key pressed while Ctrl, Alt or Super is held). A letter, digit or sign typed on its
// own or with Shift is never written, so text typed into a password field, a terminal or any
// other program stays out of the log.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/capture/record_options.hpp"

namespace qm_capture {

struct PointerMove {
  std::uint64_t t_us = 0;
  double x = 0;
  double y = 0;
  bool operator==(const PointerMove&) const = default;
};

enum class Button : std::uint8_t { left, right, middle };

struct Click {
  std::uint64_t t_us = 0;        // pressed
  std::uint64_t release_us = 0;  // released (not before the press)
  double x = 0;
  double y = 0;
  Button button = Button::left;
  bool operator==(const Click&) const = default;
};

struct KeyChip {
  std::uint64_t t_us = 0;
  std::string key;                  // "Enter", "S", "F5", "Shift"...
  std::vector<std::string> modifiers;  // held with it, in the order Ctrl, Alt, Shift, Super
  bool operator==(const KeyChip&) const = default;
};

// A cursor image seen during the piece: a picture file beside the log.
struct CursorImage {
  std::string file;
  double hot_x = 0, hot_y = 0;    // hotspot in pixels
  double width = 0, height = 0;   // in pixels
  bool operator==(const CursorImage&) const = default;
};

struct InputLog {
  std::uint32_t version = 1;
  Area rect;  // the recorded part of the source
  std::vector<PointerMove> moves;
  std::vector<Click> clicks;
  std::vector<KeyChip> keys;
  std::vector<CursorImage> cursors;
  bool operator==(const InputLog&) const = default;
};

nlohmann::json to_json(const InputLog& log);
// A sidecar that isn't this record answers its reason.
std::optional<InputLog> input_log_from_json(const nlohmann::json& value,
                                            std::string* why = nullptr);

// Modifiers held at a key press.
struct Held {
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool super = false;
};

// The chip for a press of the Linux input key `code` (KEY_* of <linux/input-event-codes.h>) with
// `held` down, or none when the press is typed text and must not be logged.
std::optional<KeyChip> key_chip(std::uint16_t code, Held held, std::uint64_t t_us);

}  // namespace qm_capture
