/*
 * Tests which key presses become chips in the input log and how a log travels through JSON. The
 * first test feeds key_chip() a table of key codes with held modifiers. The second writes a log,
 * reads it back, and checks the exact written form, the older object form, and the reasons given
 * for malformed input.
 */
#include "qm/capture/input_log.hpp"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <nlohmann/json.hpp>

namespace qm_capture {
namespace {

struct ChipCase {
  std::uint16_t code;
  // Modifiers down at the press, including the pressed key itself when it is a modifier.
  Held held;
  std::optional<std::string> key;  // none: the press is typed text and is not logged
  std::vector<std::string> modifiers;
};

TEST(KeyChips, OnlyModifiersNamedKeysAndShortcutsAreLoggedNeverTypedText) {
  // Shift alone doesn't make a shortcut, so Shift+A stays unlogged, while Shift+Left is logged
  // because Left is a named key. Space is text on its own but a chip with Super. A pressed
  // modifier is left out of its own list: right Shift with Ctrl held gives "Shift" with just
  // "Ctrl".
  const ChipCase cases[] = {
      // Typed text, alone or with Shift: never logged.
      {KEY_A, {}, std::nullopt, {}},
      {KEY_A, {.shift = true}, std::nullopt, {}},
      {KEY_1, {}, std::nullopt, {}},
      {KEY_SPACE, {}, std::nullopt, {}},
      {KEY_SLASH, {.shift = true}, std::nullopt, {}},
      // Shortcuts.
      {KEY_S, {.ctrl = true}, "S", {"Ctrl"}},
      {KEY_Z, {.ctrl = true, .shift = true}, "Z", {"Ctrl", "Shift"}},
      {KEY_TAB, {.alt = true}, "Tab", {"Alt"}},
      {KEY_SPACE, {.super = true}, "Space", {"Super"}},
      // Named keys and modifiers on their own.
      {KEY_ENTER, {}, "Enter", {}},
      {KEY_ESC, {}, "Escape", {}},
      {KEY_F5, {}, "F5", {}},
      {KEY_LEFT, {.shift = true}, "Left", {"Shift"}},
      {KEY_LEFTCTRL, {.ctrl = true}, "Ctrl", {}},
      {KEY_RIGHTSHIFT, {.ctrl = true, .shift = true}, "Shift", {"Ctrl"}},
      // Keys without a chip.
      {KEY_VOLUMEUP, {}, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    const auto chip = key_chip(c.code, c.held, 1234);
    // Comparing presence first, and stopping on a mismatch, makes it valid to dereference c.key
    // below.
    ASSERT_EQ(chip.has_value(), c.key.has_value()) << "key code " << c.code;
    if (!chip) continue;
    EXPECT_EQ(chip->key, *c.key);
    EXPECT_EQ(chip->modifiers, c.modifiers) << *c.key;
    EXPECT_EQ(chip->t_us, 1234u);
  }
}

TEST(InputLogRecord, RoundTripsAndRefusesSidecarsOfAnotherShape) {
  InputLog log;
  log.rect = {0, 0, 1920, 1080};
  log.moves = {{10, 1.5, 2.5}};
  // Pressed at 20 and released at 25; the differing times show that both survive the round trip.
  log.clicks = {{20, 25, 3, 4, Button::right}};
  log.keys = {{30, "S", {"Ctrl", "Shift"}}, {31, "Enter", {}}};
  log.cursors = {{"cursor-0.png", 3, 4, 32, 32}};
  const auto back = input_log_from_json(to_json(log));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, log);
  // Moves and clicks are arrays, keys carry their chip's label and modifier bits.
  const auto written = to_json(log);
  EXPECT_EQ(written["moves"][0], nlohmann::json::parse("[10, 1.5, 2.5, 0]"));
  // Press time, release time, x, y, then the button as a number, where right is 1.
  EXPECT_EQ(written["clicks"][0], nlohmann::json::parse("[20, 25, 3.0, 4.0, 1]"));
  EXPECT_EQ(written["keys"][0],
            nlohmann::json::parse(R"({"label": "Ctrl+Shift+S", "t": 30, "mods": 3})"));
  // A piece recorded before the present form still reads.
  const auto old = input_log_from_json(nlohmann::json::parse(
      R"({"moves": [{"t_us": 10, "x": 1.5, "y": 2.5}], "clicks": [{"t_us": 20, "x": 3, "y": 4, "button": "right"}],
          "keys": [{"t_us": 30, "key": "S", "modifiers": ["Ctrl", "Shift"]}, {"t_us": 31, "key": "Enter"}]})"));
  ASSERT_TRUE(old);
  EXPECT_EQ(old->moves, log.moves);
  // Its clicks kept no release: each is let go as it is pressed.
  EXPECT_EQ(old->clicks, (std::vector<Click>{{20, 20, 3, 4, Button::right}}));
  // The old Enter entry has no "modifiers" member and must read as an empty list.
  EXPECT_EQ(old->keys, log.keys);

  // Each case pairs malformed JSON with a part of the expected reason. Both click forms are
  // covered: a negative time or unknown button name in an object, and too few elements or an
  // unknown button number in an array.
  const std::pair<const char*, const char*> bad[] = {
      {R"([])", "not an object"},
      {R"({"clicks": {}})", "\"clicks\" is not a list"},
      {R"({"clicks": [{"t_us": -1, "x": 0, "y": 0}]})", "a click is not"},
      {R"({"clicks": [{"t_us": 1, "x": 0, "y": 0, "button": "fourth"}]})", "left, right or middle"},
      {R"({"clicks": [[1, 2, 0.5]]})", "a click is not"},
      {R"({"clicks": [[1, 2, 0.5, 0.5, 7]]})", "left, right or middle"},
      {R"({"keys": [{"label": "S", "t": -1}]})", "a key is not"},
      {R"({"cursors": [{"file": "c.png", "hot": [1]}]})", "a cursor image is not"},
      {R"({"keys": [{"t_us": 1}]})", "a key is not"},
      {R"({"rect": {"x": 0}})", "not a rectangle"},
  };
  for (const auto& [text, reason] : bad) {
    // Fresh for each case, so a reason left from the case before can't satisfy the check.
    std::string why;
    EXPECT_FALSE(input_log_from_json(nlohmann::json::parse(text), &why)) << text;
    EXPECT_NE(why.find(reason), std::string::npos) << text << ": " << why;
  }
  // Parts left out are empty.
  const auto sparse = input_log_from_json(nlohmann::json::parse(R"({"version": 1})"));
  ASSERT_TRUE(sparse);
  // An object without any lists is a valid empty log, although a bare [] is refused above.
  EXPECT_TRUE(sparse->clicks.empty());
}

}  // namespace
}  // namespace qm_capture
