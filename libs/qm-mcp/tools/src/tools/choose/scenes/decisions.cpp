/*
 * Answers small questions about a scene plan and its clips by reading them, without changing
 * anything. The JSON readers check the type at each step, so an odd shape gives an empty result
 * rather than an exception. The overlap test works on clip rectangles alone and treats x and y as
 * the top left corner.
 */
#include "tools/choose/scenes/decisions.hpp"

#include "tools/text/utf8.hpp"

namespace qm_mcp::choose::scenes {

using nlohmann::json;
using qm_core::model::clip::Clip;

// "a, b\n\nc," gives a, b and c: blank parts between or after separators vanish. The loop allows
// `from` to equal the size, so a closing separator simply leads to one last empty part.
std::vector<std::string> split_items(std::string_view text) {
  std::vector<std::string> out;
  std::size_t from = 0;
  while (from <= text.size()) {
    const std::size_t at = text.find_first_of("\n,", from);
    const std::size_t end = at == std::string_view::npos ? text.size() : at;
    std::string part = text::trim(text.substr(from, end - from));
    if (!part.empty()) out.push_back(std::move(part));
    if (at == std::string_view::npos) break;
    from = at + 1;
  }
  return out;
}

// Only a plain string is split at commas. An array element stays whole, so "Type it, then wait" is
// one item there.
std::vector<std::string> json_items_of(const json& value) {
  if (value.is_string()) return split_items(value.get_ref<const std::string&>());
  std::vector<std::string> out;
  if (!value.is_array()) return out;
  for (const json& e : value) {
    if (!e.is_string()) continue;
    std::string t = text::trim(e.get_ref<const std::string&>());
    if (!t.empty()) out.push_back(std::move(t));
  }
  return out;
}

std::optional<std::size_t> push_in_scene(const json& scenes) {
  if (!scenes.is_array() || scenes.size() < 3) return std::nullopt;
  const std::size_t n = scenes.size();
  // Roles form the outer loop, so a late "steps" scene wins over an earlier "feature" or "proof".
  // For hook, proof, steps, cta the result is 2.
  for (const char* role : {"steps", "feature", "proof"}) {
    for (std::size_t i = 1; i + 1 < n; ++i) {
      const json& s = scenes[i];
      if (!s.is_object()) continue;
      auto it = s.find("role");
      if (it != s.end() && it->is_string() && *it == role) return i;
    }
  }
  return 1;
}

std::optional<std::string> before_after_direction(
    const std::vector<qm_core::model::media::MediaRef>& media, const json& fill) {
  auto reference = [&](const char* key) -> std::optional<std::string> {
    if (!fill.is_object()) return std::nullopt;
    auto it = fill.find(key);
    if (it == fill.end()) return std::nullopt;
    if (it->is_string()) return it->get<std::string>();
    if (it->is_array() && !it->empty() && (*it)[0].is_string()) return (*it)[0].get<std::string>();
    return std::nullopt;
  };
  // "before" is read only when "after" holds no usable reference; an "after" that matches no media
  // does not fall back to it.
  std::optional<std::string> ref = reference("after");
  if (!ref) ref = reference("before");
  if (!ref) return std::nullopt;
  for (const auto& m : media) {
    if (m.id.to_string() != *ref && m.path != *ref) continue;
    // Without both dimensions the shape is unknown, so no direction is given. A square counts as
    // horizontal.
    if (!m.width || !m.height) return std::nullopt;
    return *m.height > *m.width ? "vertical" : "horizontal";
  }
  return std::nullopt;
}

namespace {

// Spans alone are enough to count as words, even when the plain text is blank.
bool shows_words(const Clip& c) {
  if (!c.content) return false;
  const auto* t = std::get_if<qm_core::model::clip::TextContent>(&*c.content);
  return t && (!text::trim(t->text).empty() || !t->spans.empty());
}

}  // namespace

bool text_overlaps(const std::vector<Clip>& moving, const std::vector<Clip>& others, float dy) {
  for (const Clip& t : others) {
    if (!shows_words(t)) continue;
    const auto& a = t.transform;
    for (const Clip& m : moving) {
      const auto& b = m.transform;
      const float my = b.y + dy;
      // Strict comparisons mean that touching edges don't overlap. Words at y 100 with height 50
      // end at 150: a clip moved to 150 is clear, one at 149 collides if they also share some
      // width.
      if (a.x < b.x + b.width && a.x + a.width > b.x && a.y < my + b.height && a.y + a.height > my)
        return true;
    }
  }
  return false;
}

}  // namespace qm_mcp::choose::scenes
