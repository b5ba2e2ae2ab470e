/*
 * Turns key presses into labelled chips and carries a whole input log to JSON and back. key_chip
 * decides which presses may be shown and lists the modifiers held; to_json packs those into a
 * label and a bit mask, and input_log_from_json takes them apart again. Both directions share one
 * table of modifier bits, whose order must match that of held_names. The reader also accepts an
 * older form in which entries are objects timed by "t_us", and it gives up on the first malformed
 * entry.
 */
#include "qm/capture/input_log.hpp"

#include <linux/input-event-codes.h>

#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

namespace qm_capture {

namespace {

using nlohmann::json;

// Used for the older form, which names the button; the present form stores its number.
std::optional<Button> button_from(std::string_view name) {
  if (name == "left") return Button::left;
  if (name == "right") return Button::right;
  if (name == "middle") return Button::middle;
  return std::nullopt;
}

// Keys that name themselves on a chip whatever is held.
constexpr std::pair<std::uint16_t, std::string_view> kNamedKeys[] = {
    {KEY_ENTER, "Enter"},
    {KEY_KPENTER, "Enter"},
    {KEY_TAB, "Tab"},
    {KEY_ESC, "Escape"},
    {KEY_BACKSPACE, "Backspace"},
    {KEY_DELETE, "Delete"},
    {KEY_INSERT, "Insert"},
    {KEY_HOME, "Home"},
    {KEY_END, "End"},
    {KEY_PAGEUP, "PageUp"},
    {KEY_PAGEDOWN, "PageDown"},
    {KEY_UP, "Up"},
    {KEY_DOWN, "Down"},
    {KEY_LEFT, "Left"},
    {KEY_RIGHT, "Right"},
    {KEY_F1, "F1"},
    {KEY_F2, "F2"},
    {KEY_F3, "F3"},
    {KEY_F4, "F4"},
    {KEY_F5, "F5"},
    {KEY_F6, "F6"},
    {KEY_F7, "F7"},
    {KEY_F8, "F8"},
    {KEY_F9, "F9"},
    {KEY_F10, "F10"},
    {KEY_F11, "F11"},
    {KEY_F12, "F12"},
    {KEY_SYSRQ, "PrintScreen"},
    {KEY_PAUSE, "Pause"},
    {KEY_CAPSLOCK, "CapsLock"},
    {KEY_LEFTMETA, "Super"},
    {KEY_RIGHTMETA, "Super"},
    {KEY_LEFTALT, "Alt"},
    {KEY_RIGHTALT, "Alt"},
};

// Left and right keys share a name, and it is the same name held_names uses, so a pressed modifier
// can be left out of its own list.
constexpr std::pair<std::uint16_t, std::string_view> kModifierKeys[] = {
    {KEY_LEFTCTRL, "Ctrl"},
    {KEY_RIGHTCTRL, "Ctrl"},
    {KEY_LEFTSHIFT, "Shift"},
    {KEY_RIGHTSHIFT, "Shift"},
};

// Printable keys: shown only as part of a shortcut.
constexpr std::pair<std::uint16_t, std::string_view> kPrintable[] = {
    {KEY_A, "A"},          {KEY_B, "B"},         {KEY_C, "C"},          {KEY_D, "D"},
    {KEY_E, "E"},          {KEY_F, "F"},         {KEY_G, "G"},          {KEY_H, "H"},
    {KEY_I, "I"},          {KEY_J, "J"},         {KEY_K, "K"},          {KEY_L, "L"},
    {KEY_M, "M"},          {KEY_N, "N"},         {KEY_O, "O"},          {KEY_P, "P"},
    {KEY_Q, "Q"},          {KEY_R, "R"},         {KEY_S, "S"},          {KEY_T, "T"},
    {KEY_U, "U"},          {KEY_V, "V"},         {KEY_W, "W"},          {KEY_X, "X"},
    {KEY_Y, "Y"},          {KEY_Z, "Z"},         {KEY_0, "0"},          {KEY_1, "1"},
    {KEY_2, "2"},          {KEY_3, "3"},         {KEY_4, "4"},          {KEY_5, "5"},
    {KEY_6, "6"},          {KEY_7, "7"},         {KEY_8, "8"},          {KEY_9, "9"},
    {KEY_SPACE, "Space"},  {KEY_MINUS, "-"},     {KEY_EQUAL, "="},      {KEY_LEFTBRACE, "["},
    {KEY_RIGHTBRACE, "]"}, {KEY_SEMICOLON, ";"}, {KEY_APOSTROPHE, "'"}, {KEY_GRAVE, "`"},
    {KEY_BACKSLASH, "\\"}, {KEY_COMMA, ","},     {KEY_DOT, "."},        {KEY_SLASH, "/"},
};

// A linear scan that returns the first match. The returned view points into the constant table, so
// it stays valid.
template <std::size_t N>
std::optional<std::string_view> find_name(
    const std::pair<std::uint16_t, std::string_view> (&table)[N], std::uint16_t code) {
  for (const auto& [c, name] : table)
    if (c == code) return name;
  return std::nullopt;
}

// Lists the modifiers held, leaving out self: pressing Ctrl, which may already count as held,
// gives "Ctrl" and not "Ctrl+Ctrl". The order here becomes the order of the label in to_json, and
// the reader strips prefixes in the order of kModifierBits, so the two must agree.
std::vector<std::string> held_names(Held held, std::string_view self) {
  std::vector<std::string> out;
  auto add = [&](bool on, std::string_view name) {
    if (on && name != self) out.emplace_back(name);
  };
  add(held.ctrl, "Ctrl");
  add(held.alt, "Alt");
  add(held.shift, "Shift");
  add(held.super, "Super");
  return out;
}

// Accepts whole numbers as well as fractions. On a missing key or another type it returns false
// and leaves out untouched.
bool number(const json& j, const char* key, double& out) {
  const auto it = j.find(key);
  if (it == j.end() || !it->is_number()) return false;
  out = it->get<double>();
  return true;
}

bool number_at(const json& j, double& out) {
  if (!j.is_number()) return false;
  out = j.get<double>();
  return true;
}

// Takes only unsigned integers, so a negative or fractional time is refused instead of being
// rounded or wrapped.
bool time_at(const json& j, std::uint64_t& out) {
  if (!j.is_number_unsigned()) return false;
  out = j.get<std::uint64_t>();
  return true;
}

// The bits of the modifiers held with a key, in the order a chip's label names them.
constexpr std::pair<std::string_view, std::uint32_t> kModifierBits[] = {
    {"Ctrl", 1}, {"Alt", 4}, {"Shift", 2}, {"Super", 8}};

// Gives nothing for a name outside the table; to_json then drops that modifier from both label and
// mask.
std::optional<std::uint32_t> modifier_bit(std::string_view name) {
  for (const auto& [n, bit] : kModifierBits)
    if (n == name) return bit;
  return std::nullopt;
}

// The same rule as time_at, for the "t_us" member of the older object form.
bool time_of(const json& j, std::uint64_t& out) {
  const auto it = j.find("t_us");
  if (it == j.end() || !it->is_number_unsigned()) return false;
  out = it->get<std::uint64_t>();
  return true;
}

}  // namespace

// Returns nothing for a press that must not be shown: an unknown key, or a printable key that is
// only typing. Modifiers and named keys always give a chip, whatever is held.
std::optional<KeyChip> key_chip(std::uint16_t code, Held held, std::uint64_t t_us) {
  if (auto name = find_name(kModifierKeys, code))
    return KeyChip{t_us, std::string(*name), held_names(held, *name)};
  if (auto name = find_name(kNamedKeys, code))
    return KeyChip{t_us, std::string(*name), held_names(held, *name)};
  if (auto name = find_name(kPrintable, code)) {
    // Shift alone makes capitals and signs: still typed text.
    if (!held.ctrl && !held.alt && !held.super) return std::nullopt;
    // Shift is still listed once another modifier makes this a shortcut: Ctrl, Shift and A give
    // the key "A" with "Ctrl" and "Shift".
    return KeyChip{t_us, std::string(*name), held_names(held, {})};
  }
  return std::nullopt;
}

// Writes the compact form: moves and clicks as plain arrays, where position gives the meaning, and
// keys and cursors as objects. The positions must stay in step with the indexes
// input_log_from_json reads.
nlohmann::json to_json(const InputLog& log) {
  json moves = json::array();
  // The fourth element is always 0, and the reader looks only at the first three.
  for (const auto& m : log.moves) moves.push_back(json::array({m.t_us, m.x, m.y, 0}));
  json clicks = json::array();
  for (const auto& c : log.clicks)
    clicks.push_back(
        json::array({c.t_us, c.release_us, c.x, c.y, static_cast<unsigned>(c.button)}));
  json keys = json::array();
  for (const auto& k : log.keys) {
    std::string label;
    std::uint32_t mods = 0;
    // Label and mask are built together so that they name the same modifiers. Ctrl and Shift with
    // A give mods 1 | 2 = 3 and the label "Ctrl+Shift+A".
    for (const auto& m : k.modifiers)
      if (const auto bit = modifier_bit(m)) {
        mods |= *bit;
        label += m + "+";
      }
    // The time is stored as "t" and not "t_us", because the reader takes the presence of "t_us" as
    // the sign of the older form.
    keys.push_back({{"label", label + k.key}, {"t", k.t_us}, {"mods", mods}});
  }
  json cursors = json::array();
  for (const auto& c : log.cursors)
    cursors.push_back(
        {{"file", c.file}, {"hot", {c.hot_x, c.hot_y}}, {"size", {c.width, c.height}}});
  return json{{"version", log.version},
              {"rect",
               {{"x", log.rect.x},
                {"y", log.rect.y},
                {"width", log.rect.width},
                {"height", log.rect.height}}},
              {"moves", std::move(moves)},
              {"clicks", std::move(clicks)},
              {"keys", std::move(keys)},
              {"cursors", std::move(cursors)}};
}

// Returns a complete log or nothing, with the reason in why unless that is null. A list that is
// absent stays empty, but one that is present must be well formed in each entry.
std::optional<InputLog> input_log_from_json(const nlohmann::json& j, std::string* why) {
  auto fail = [&](std::string text) -> std::optional<InputLog> {
    if (why) *why = std::move(text);
    return std::nullopt;
  };
  if (!j.is_object()) return fail("the input log is not an object");
  InputLog log;
  // A missing or unsuitable version is not an error: the default of InputLog stays.
  if (auto v = j.find("version"); v != j.end() && v->is_number_unsigned())
    log.version = v->get<std::uint32_t>();
  // The rect may be left out, but if it is there it needs all four numbers.
  if (auto r = j.find("rect"); r != j.end()) {
    if (!r->is_object() || !number(*r, "x", log.rect.x) || !number(*r, "y", log.rect.y) ||
        !number(*r, "width", log.rect.width) || !number(*r, "height", log.rect.height))
      return fail("the input log's rect is not a rectangle");
  }
  // Points into j without copying, so j must outlive the use; null means the key is absent.
  auto list = [&](const char* key) -> const json* {
    const auto it = j.find(key);
    if (it == j.end()) return nullptr;
    return &*it;
  };
  // Pieces recorded before the log took its present form hold objects timed by "t_us".
  if (const json* moves = list("moves")) {
    if (!moves->is_array()) return fail("\"moves\" is not a list");
    for (const auto& m : *moves) {
      PointerMove pm;
      // The form is chosen for each entry separately, so one list may mix arrays and objects.
      // Elements after the third are ignored.
      const bool read = m.is_array() ? m.size() >= 3 && time_at(m[0], pm.t_us) &&
                                           number_at(m[1], pm.x) && number_at(m[2], pm.y)
                                     : m.is_object() && time_of(m, pm.t_us) &&
                                           number(m, "x", pm.x) && number(m, "y", pm.y);
      if (!read) return fail("a pointer move is not [t, x, y, cursor]");
      log.moves.push_back(pm);
    }
  }
  if (const json* clicks = list("clicks")) {
    if (!clicks->is_array()) return fail("\"clicks\" is not a list");
    for (const auto& c : *clicks) {
      Click click;
      if (c.is_array()) {
        if (c.size() < 4 || !time_at(c[0], click.t_us) || !time_at(c[1], click.release_us) ||
            !number_at(c[2], click.x) || !number_at(c[3], click.y))
          return fail("a click is not [press, release, x, y, button]");
        // The button may be missing from the array, in which case the default of Click stays.
        if (c.size() > 4) {
          // The range is checked on the full 64-bit value before the cast, so a large number can't
          // be narrowed into a valid button.
          const auto button = c[4].is_number_unsigned() && c[4].get<std::uint64_t>() < 3
                                  ? std::optional(static_cast<Button>(c[4].get<std::uint64_t>()))
                                  : std::nullopt;
          if (!button) return fail("a click's button is not left, right or middle");
          click.button = *button;
        }
      } else {
        if (!c.is_object() || !time_of(c, click.t_us) || !number(c, "x", click.x) ||
            !number(c, "y", click.y))
          return fail("a click is not [press, release, x, y, button]");
        // The object form kept no release: the click is read as released at once.
        click.release_us = click.t_us;
        if (auto b = c.find("button"); b != c.end()) {
          const auto button = b->is_string() ? button_from(b->get<std::string>()) : std::nullopt;
          if (!button) return fail("a click's button is not left, right or middle");
          click.button = *button;
        }
      }
      log.clicks.push_back(click);
    }
  }
  if (const json* keys = list("keys")) {
    if (!keys->is_array()) return fail("\"keys\" is not a list");
    for (const auto& k : *keys) {
      KeyChip chip;
      // The older form keeps the bare key and a list of modifier names, so there is no label to
      // take apart.
      if (k.is_object() && k.contains("t_us")) {
        const auto key = k.find("key");
        if (!time_of(k, chip.t_us) || key == k.end() || !key->is_string())
          return fail("a key is not {label, t, mods}");
        chip.key = key->get<std::string>();
        if (auto mods = k.find("modifiers"); mods != k.end()) {
          if (!mods->is_array()) return fail("a key's modifiers are not a list");
          for (const auto& m : *mods) {
            if (!m.is_string()) return fail("a key's modifier is not a name");
            // Names are kept as found, without a check against kModifierBits.
            chip.modifiers.push_back(m.get<std::string>());
          }
        }
      } else {
        // For an entry that is not an object both iterators are just end markers; the condition
        // below tests is_object first, so they are not dereferenced.
        const auto label = k.is_object() ? k.find("label") : k.end();
        const auto t = k.is_object() ? k.find("t") : k.end();
        if (!k.is_object() || label == k.end() || !label->is_string() || t == k.end() ||
            !time_at(*t, chip.t_us))
          return fail("a key is not {label, t, mods}");
        std::uint32_t mods = 0;
        if (auto m = k.find("mods"); m != k.end()) {
          if (!m->is_number_unsigned()) return fail("a key's mods are not modifier bits");
          mods = m->get<std::uint32_t>();
        }
        // The label begins with the modifiers held, each followed by "+".
        std::string_view rest = label->get_ref<const std::string&>();
        // Undoes the packing in to_json. With mods 3 and "Ctrl+Shift+A", the walk strips "Ctrl+",
        // passes over Alt, strips "Shift+" and leaves "A" as the key.
        for (const auto& [name, bit] : kModifierBits) {
          if (!(mods & bit)) continue;
          chip.modifiers.emplace_back(name);
          const std::string prefix = std::string(name) + "+";
          // The mask decides which modifiers are listed. A label without the expected prefix keeps
          // its text, and the modifier is listed all the same.
          if (rest.starts_with(prefix)) rest.remove_prefix(prefix.size());
        }
        chip.key = std::string(rest);
      }
      log.keys.push_back(std::move(chip));
    }
  }
  if (const json* cursors = list("cursors")) {
    if (!cursors->is_array()) return fail("\"cursors\" is not a list");
    for (const auto& c : *cursors) {
      CursorImage image;
      const auto file = c.is_object() ? c.find("file") : c.end();
      // Reads an array of exactly two numbers. It is called only after the check that c is an
      // object.
      const auto pair = [&](const char* key, double& a, double& b) {
        const auto it = c.find(key);
        return it != c.end() && it->is_array() && it->size() == 2 && number_at((*it)[0], a) &&
               number_at((*it)[1], b);
      };
      if (!c.is_object() || file == c.end() || !file->is_string() ||
          !pair("hot", image.hot_x, image.hot_y) || !pair("size", image.width, image.height))
        return fail("a cursor image is not {file, hot, size}");
      image.file = file->get<std::string>();
      log.cursors.push_back(std::move(image));
    }
  }
  return log;
}

}  // namespace qm_capture
