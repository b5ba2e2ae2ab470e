/*
 * Predicates and filters over JSON values, clips, sounds and mask keys, called one item at a time
 * or over a whole list. They work on their arguments alone, apart from the brand kit lookup, which
 * reads a file from disk. Text filters are optional and an unset one passes; the item's text is
 * lower-cased here but the filter's is not, so callers must hand in filters already in lower case.
 */
#include "tools/items/item_tests.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "tools/text/utf8.hpp"

namespace qm_mcp::items {

namespace {

char fold_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The size test comes first because this form of std::equal reads as many bytes from b as a has.
bool same_folding_ascii(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return fold_ascii(x) == fold_ascii(y);
         });
}

// An empty needle is found at position 0, so an empty filter text passes.
bool holds(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

}  // namespace

std::optional<std::pair<std::filesystem::path, nlohmann::json>> brand_kit_dir_named(
    std::string_view wanted,
    const std::expected<std::filesystem::directory_entry, std::error_code>& entry) {
  if (!entry) return std::nullopt;
  const std::filesystem::path folder = entry->path();
  std::ifstream in(folder / "brand.json", std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  // With exceptions turned off, malformed JSON comes back as a discarded value instead of a throw.
  nlohmann::json parsed = nlohmann::json::parse(bytes, nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  // On a value that isn't an object find gives end(), so it may run before the is_object test.
  auto name = parsed.find("name");
  if (!parsed.is_object() || name == parsed.end() || !name->is_string()) return std::nullopt;
  if (!same_folding_ascii(name->get_ref<const std::string&>(), wanted)) return std::nullopt;
  return std::pair{folder, std::move(parsed)};
}

bool clip_id_listed(std::span<const std::string> wanted, const qm_core::model::clip::Clip& clip) {
  const std::string id = clip.id.to_string();
  return std::find(wanted.begin(), wanted.end(), id) != wanted.end();
}

bool music_matches_mood(const std::optional<std::string>& mood, std::string_view label,
                        std::span<const std::string> tags) {
  if (!mood) return true;
  if (holds(text::lower(label), *mood)) return true;
  // Tags are compared without lower-casing, unlike the label.
  return std::any_of(tags.begin(), tags.end(),
                     [&](const std::string& t) { return holds(t, *mood); });
}

bool sound_effect_matches(const std::optional<std::string>& group,
                          const std::optional<std::string>& query, std::string_view id,
                          std::string_view label, std::string_view effect_group) {
  if (group && *group != effect_group) return false;
  if (query) {
    // Joined so that a query can span both parts: id "whoosh" and label "Fast Pass" give "whoosh
    // fast pass", which holds "whoosh fast".
    std::string joined(id);
    joined.push_back(' ');
    joined += label;
    if (!holds(text::lower(joined), *query)) return false;
  }
  return true;
}

bool recorded_sound_matches(const std::optional<std::string>& group,
                            const std::optional<std::string>& query, std::string_view name,
                            std::string_view label, const std::optional<std::string>& sound_group) {
  return sound_effect_matches(group, query, name, label, sound_group ? *sound_group : "ui");
}

bool mask_key_outside_track(const TrackedSpan& span, const qm_core::model::mask::MaskKey& key) {
  // A key with another point count can't be blended with the tracked shape's keys, so it counts as
  // not outside and gets dropped by a caller that keeps what passes.
  if (key.points.size() != span.points) return false;
  const std::int64_t t = key.time.us;
  // With a span of 200 to 600, a key at 100 passes unless the run went backward and lost the
  // subject; keys at exactly 200 or 600 lie inside and fail.
  if (t < span.earliest && !(span.backward && span.lost)) return true;
  return t > span.latest && !(span.forward && span.lost);
}

std::vector<nlohmann::json> text_blocks(std::span<const nlohmann::json> blocks) {
  std::vector<nlohmann::json> out;
  for (const nlohmann::json& b : blocks) {
    if (!b.is_object()) continue;
    auto type = b.find("type");
    if (type != b.end() && type->is_string() && *type == "text") out.push_back(b);
  }
  return out;
}

std::vector<nlohmann::json> tools_named(std::span<const nlohmann::json> tools,
                                        std::span<const std::string> wanted) {
  std::vector<nlohmann::json> out;
  for (const nlohmann::json& t : tools) {
    std::string name;
    if (t.is_object())
      if (auto n = t.find("name"); n != t.end() && n->is_string()) name = n->get<std::string>();
    if (std::find(wanted.begin(), wanted.end(), name) != wanted.end()) out.push_back(t);
  }
  return out;
}

}  // namespace qm_mcp::items
