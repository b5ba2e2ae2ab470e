/*
 * Ranks the catalogue for one scene job and turns the best items into JSON suggestions.
 * catalogue_choices drops what item_fits refuses and what base_score leaves at zero or below, then
 * adds points for large text, for the preferred list and for favourites, and sorts with a hashed
 * tie-break. Saved presets named in the kit's favourites take the first places, and ranked items
 * fill what is left of the count. Text sizes come from trial builds, so they are measured only for
 * items that survived scoring, and the whole program shares them in a cache guarded by a mutex.
 */
#include "tools/choose/choice.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>
#include <variant>

#include "qm/core/text/utf8.hpp"
#include "tools/choose/blanks.hpp"
#include "tools/choose/cutout.hpp"
#include "tools/choose/items.hpp"
#include "tools/text/utf8.hpp"

namespace qm_mcp::choose {

using qm_core::catalog::presets::PresetValue;
using sv = std::string_view;

namespace {

constexpr std::array<sv, 15> role_names{"hook",    "problem", "feature", "steps",      "recap",
                                        "proof",   "name",    "cta",     "compare",    "showcase",
                                        "comment", "audio",   "extra",   "transition", "texture"};

struct RoleWords {
  sv role;
  std::span<const sv> words;
};

constexpr sv hook_k[] = {"hook", "editorial", "kinetic", "headline", "behind you"};
constexpr sv problem_k[] = {"problem", "before", "strikethrough", "question", "editorial"};
constexpr sv feature_k[] = {"feature", "product title", "device", "beside you", "demo"};
constexpr sv steps_k[] = {"step", "checklist", "numbered", "timeline"};
constexpr sv recap_k[] = {"recap", "summary"};
constexpr sv proof_k[] = {"stat", "number", "chart", "quote", "proof"};
constexpr sv name_k[] = {"presenter card", "lower third", "name", "label"};
constexpr sv cta_k[] = {"cta", "end", "call to action", "outro", "logo"};
constexpr sv compare_k[] = {"before & after", "versus", "comparison", "transformation"};
constexpr sv showcase_k[] = {"gallery wall", "showcase", "integration"};
constexpr sv comment_k[] = {"comment", "reply"};
constexpr sv audio_k[] = {"audio", "podcast", "waveform", "music"};
constexpr sv extra_k[] = {"small elements", "chips"};
constexpr sv transition_k[] = {"between clips", "across a cut"};
constexpr sv texture_k[] = {"texture", "light", "particles", "pattern"};

// Words are sought as plain substrings of lower-cased text, so they must be lower-case themselves,
// and a short one reaches far: "end" also matches "trend".
constexpr RoleWords keyword_table[] = {
    {"hook", hook_k},       {"problem", problem_k},
    {"feature", feature_k}, {"steps", steps_k},
    {"recap", recap_k},     {"proof", proof_k},
    {"name", name_k},       {"cta", cta_k},
    {"compare", compare_k}, {"showcase", showcase_k},
    {"comment", comment_k}, {"audio", audio_k},
    {"extra", extra_k},     {"transition", transition_k},
    {"texture", texture_k},
};

constexpr sv cta_s[] = {"end", "outro", "ending", "cta", "call to action", "subscribe"};
constexpr sv hook_s[] = {"title", "intro", "opening", "opener", "hook"};
constexpr sv name_s[] = {"lower third", "name", "presenter"};
constexpr sv proof_s[] = {"quote", "stat", "testimonial", "review"};
constexpr sv recap_s[] = {"recap", "summary"};
constexpr sv steps_s[] = {"step", "how it works"};
constexpr sv feature_s[] = {"feature", "card"};

// Further words for seven of the roles; the others get an empty span and rely on keyword_table
// alone.
constexpr RoleWords saved_table[] = {
    {"cta", cta_s},     {"hook", hook_s},   {"name", name_s},       {"proof", proof_s},
    {"recap", recap_s}, {"steps", steps_s}, {"feature", feature_s},
};

std::span<const sv> words_of(std::span<const RoleWords> table, sv role) {
  for (const RoleWords& r : table)
    if (r.role == role) return r.words;
  return {};
}

bool contains(sv haystack, sv needle) { return haystack.find(needle) != sv::npos; }

bool is_cut_item(const PresetEntry& item) {
  return item.where_ == "cut" || item.where_ == "cut_centre";
}

bool is_code(const PresetEntry& item) {
  return std::holds_alternative<qm_core::catalog::presets::how::Code>(item.how);
}

bool is_small_item(const PresetEntry& item) {
  return item.group == "Chips" || item.group == "Small elements";
}

// A default counts only as a non-empty string or array; null, a number or an empty text leaves the
// blank unfilled.
bool has_usable_default(const PresetValue& blank) {
  const nlohmann::json& d = blank.default_value.get();
  return (d.is_string() && !d.get_ref<const std::string&>().empty()) ||
         (d.is_array() && !d.empty());
}

// The brand's logo can fill every picture blank that lacks a default.
bool brand_fills_pictures(const PresetEntry& item, const ProjectFacts& facts) {
  if (!facts.brand_logo) return false;
  for (const PresetValue& blank : item.values) {
    // Only picture blanks without a default matter here, so an item with none of them passes; a
    // single one not called by these three names is enough to refuse.
    if (!is_picture_blank(blank) || has_usable_default(blank)) continue;
    if (blank.name != "logo" && blank.name != "icon" && blank.name != "app_icon") return false;
  }
  return true;
}

bool is_favourite(const PresetEntry& item, const ProjectFacts& facts) {
  return item.favourite && facts.favourites.contains(*item.favourite);
}

struct AreaCache {
  std::mutex lock;
  std::map<std::pair<std::string, std::string>, float> areas;
};

AreaCache& area_cache() {
  static AreaCache cache;
  return cache;
}

// Takes the largest single text box, not the sum: boxes of 0.8 x 0.25 and 0.5 x 0.1 give 0.2. A
// failed build answers 0.1, above the 0.04 limit in catalogue_choices, so an item that could not
// be measured is kept and gets a bonus of 3.
float measure_area(const PresetEntry& item, const Aspect& aspect) {
  auto built = trial_build(item.id, aspect, nullptr);
  if (!built) return 0.1f;
  float largest = 0;
  for (const Clip& c : built->timeline.clips) {
    if (!c.content || !std::holds_alternative<qm_core::model::clip::TextContent>(*c.content))
      continue;
    largest = std::max(largest, c.transform.width * c.transform.height);
  }
  return largest;
}

struct Candidate {
  std::uint64_t tie = 0;
  std::int32_t score = 0;
  const PresetEntry* item = nullptr;
};

}  // namespace

std::span<const sv> roles() { return role_names; }

bool is_role(sv text) {
  return std::find(role_names.begin(), role_names.end(), text) != role_names.end();
}

std::span<const sv> role_keywords(sv role) { return words_of(keyword_table, role); }
std::span<const sv> saved_preset_words(sv role) { return words_of(saved_table, role); }

bool is_weight_role(sv role) {
  return role == "hook" || role == "problem" || role == "feature" || role == "steps" ||
         role == "recap" || role == "proof" || role == "cta";
}

// An item is accepted by passing every rule in turn. The rules up to the `safe` test hold for all
// callers; those after it only narrow the choice further.
bool item_fits(const PresetEntry& item, sv role, const ProjectFacts& facts, bool safe) {
  const std::string& id = item.id;
  if (id == "graphic.comment.comment_wall" || id == "graphic.gallery.component_wall" ||
      id == "graphic.gallery.polaroid_scatter")
    return false;
  const bool before_after = id.starts_with("graphic.before_after.");
  const bool comment = id.starts_with("graphic.comment.");
  // Comparing two truths works in both directions: cut items go to "transition" alone, and
  // "transition" accepts nothing else. The before_after and recap tests below have the same form,
  // so "recap" can only yield text.explainer.recap. The comment test is one-way: that role may
  // also take other items.
  if (is_cut_item(item) != (role == "transition")) return false;
  if (is_cut_item(item) && (before_after || comment)) return false;
  if (before_after != (role == "compare")) return false;
  if ((id == "text.explainer.recap") != (role == "recap")) return false;
  if (comment && role != "comment") return false;
  if (is_small_item(item) && role != "extra" && role != "name") return false;
  if (role == "extra" && !is_small_item(item)) return false;
  if (role == "audio" && !contains(text::lower(item.group), "audio")) return false;
  if (item.needs && !facts.person_on_camera) return false;
  // Pictures the brand cannot fill need own media in the project; in safe mode even that is not
  // enough, except for before_after items.
  const bool pictures_unfilled = item_needs_pictures(item) && !brand_fills_pictures(item, facts);
  if (pictures_unfilled && !facts.own_media) return false;
  if (item.where_ == "layer" && !facts.own_media) return false;
  if (!safe) return true;
  for (const PresetValue& blank : item.values)
    if (blank.name == "x" || blank.name == "y") return false;
  if (pictures_unfilled && !before_after) return false;
  if (item.needs && *item.needs == "person") return false;
  return !is_code(item);
}

// A word can score in several places at once. For "hook", an item in group "Hook titles" named
// "Big headline" gets 6 for "hook" and 3 for "headline", 9 in all; if the project already uses it,
// 8 come off and 1 remains, so it still ranks, but low. Penalties can take the result below zero.
std::int32_t base_score(const PresetEntry& item, std::span<const sv> role_words,
                        std::span<const std::string> query_words, const ProjectFacts& facts) {
  const std::string name = text::lower(item.name);
  const std::string group = text::lower(item.group);
  const std::string use_when = text::lower(item.use_when);
  std::string joined;
  for (std::size_t i = 0; i < item.tags.size(); ++i) {
    if (i) joined.push_back(' ');
    joined += item.tags[i];
  }
  const std::string tags = text::lower(joined);
  std::int32_t score = 0;
  for (sv k : role_words) {
    if (contains(group, k)) score += 6;
    if (contains(name, k) || contains(tags, k)) score += 3;
    if (contains(use_when, k)) score += 1;
  }
  for (const std::string& w : query_words) {
    if (contains(name, w) || contains(group, w)) score += 5;
    if (contains(tags, w) || contains(use_when, w)) score += 3;
  }
  // Leaves before the bonuses, so being a favourite cannot bring in an item that matched no word.
  if (score == 0) return 0;
  // The role is not passed in, so it is told from its keywords: in keyword_table "name" stands
  // only in the list of that role and "step" only in that of "steps". Removing those words would
  // bring the labels penalty on these roles.
  const bool labels_ok =
      std::find(role_words.begin(), role_words.end(), sv("name")) != role_words.end() ||
      std::find(role_words.begin(), role_words.end(), sv("step")) != role_words.end();
  if (item.section == "labels" && !labels_ok) score -= 6;
  if (is_code(item)) score -= 2;
  if (is_favourite(item, facts)) score += 4;
  if (facts.used.contains(item.id)) score -= 8;
  return score;
}

// Reading the id as unsigned bytes keeps characters above 127 from being sign-extended, and the
// product wraps modulo 2^64. An empty id returns the variation unchanged.
std::uint64_t tie_value(sv id, std::uint64_t variation) {
  std::uint64_t h = variation;
  for (unsigned char b : id) {
    h ^= b;
    h *= 1099511628211ULL;
  }
  return h;
}

float text_area(const PresetEntry& item, const Aspect& aspect) {
  auto key = std::pair{item.id, aspect_text(aspect)};
  AreaCache& cache = area_cache();
  {
    std::lock_guard hold(cache.lock);
    if (auto it = cache.areas.find(key); it != cache.areas.end()) return it->second;
  }
  // Measured with the lock released, so other threads can use the cache during the trial build.
  // Two threads may measure the same item at once; the later one then overwrites the entry.
  const float area = measure_area(item, aspect);
  {
    std::lock_guard hold(cache.lock);
    cache.areas.insert_or_assign(std::move(key), area);
  }
  return area;
}

std::vector<presets::SavedPreset> saved_presets_named_in(
    std::span<const presets::SavedPreset> saved, const std::set<std::string>& names) {
  std::vector<presets::SavedPreset> out;
  // Walks `saved`, not `names`, so the result keeps the order of `saved`, and a preset listed by
  // both name and path comes out once.
  for (const presets::SavedPreset& s : saved)
    if (names.contains(s.preset.name) || names.contains(s.path)) out.push_back(s);
  return out;
}

std::vector<nlohmann::json> saved_preset_choice_rows(std::span<const presets::SavedPreset> saved,
                                                     sv job, std::span<const sv> keywords) {
  std::vector<nlohmann::json> out;
  for (sv never : {"extra", "audio", "texture", "compare", "transition"})
    if (job == never) return out;
  for (const presets::SavedPreset& s : saved) {
    const std::string haystack = text::lower(s.preset.name + " " + s.preset.use_when.value_or(""));
    if (std::none_of(keywords.begin(), keywords.end(), [&](sv w) { return contains(haystack, w); }))
      continue;
    nlohmann::json fill = nlohmann::json::array();
    // A blank "title" with a limit of 40 reads "title (up to 40)".
    for (const auto& v : s.preset.variables)
      fill.push_back(v.max ? v.name + " (up to " + std::to_string(*v.max) + ")" : v.name);
    nlohmann::json row = nlohmann::json::object();
    row["id"] = "saved:" + s.preset.name;
    row["name"] = s.preset.name;
    row["use_when"] =
        s.preset.use_when ? nlohmann::json(*s.preset.use_when) : nlohmann::json(nullptr);
    row["fill"] = std::move(fill);
    row["saved"] = true;
    out.push_back(std::move(row));
  }
  return out;
}

std::vector<nlohmann::json> catalogue_choices(std::span<const Clip> clips,
                                              const ProjectFacts& facts, sv role, sv query,
                                              std::size_t count, bool safe,
                                              std::span<const std::string> preferred,
                                              const Aspect& aspect) {
  const std::vector<presets::SavedPreset> saved = presets::saved_presets();
  return catalogue_choices(clips, facts, role, query, count, safe, preferred, aspect, saved);
}

std::vector<nlohmann::json> catalogue_choices(std::span<const Clip> clips,
                                              const ProjectFacts& facts, sv role, sv query,
                                              std::size_t count, bool safe,
                                              std::span<const std::string> preferred,
                                              const Aspect& aspect,
                                              std::span<const presets::SavedPreset> saved) {
  const std::span<const sv> words = role_keywords(role);
  std::vector<std::string> query_words;
  const std::string lowered_query = text::lower(query);
  for (sv piece : qm_core::text::utf8::split_white_space(lowered_query))
    if (!piece.empty()) query_words.emplace_back(piece);

  std::vector<Candidate> candidates;
  for (const PresetEntry& item : qm_core::catalog::presets::all()) {
    if (!item_fits(item, role, facts, safe)) continue;
    const std::int32_t score = base_score(item, words, query_words, facts);
    if (score <= 0) continue;
    candidates.push_back({tie_value(item.id, facts.variation), score, &item});
  }
  for (Candidate& c : candidates) {
    // Bigger text earns up to 10 points: an area of 0.25 gives 7.5, cut to 7, and 0.5 gives 15,
    // held at 10. The NaN test and the upper limit come before the cast, as converting a float the
    // integer cannot hold is undefined.
    const float area = text_area(*c.item, aspect);
    const float scaled = std::trunc(30.0f * area);
    const std::int32_t bonus =
        std::isnan(scaled) ? 0 : static_cast<std::int32_t>(std::min(scaled, 10.0f));
    // A zero score marks the item for the erase below: in safe mode, a role that has to be
    // readable drops items whose largest text covers under 4 % of the frame.
    if (is_weight_role(role) && safe && area < 0.04f) {
      c.score = 0;
    } else {
      c.score += bonus;
    }
  }
  std::erase_if(candidates, [](const Candidate& c) { return c.score <= 0; });
  // The list lifts items still in the running and adds none. For "cta" the place counts, 120 for
  // the first and 117 for the fourth; for other roles each listed item gets 100.
  if (!preferred.empty()) {
    for (Candidate& c : candidates) {
      auto at = std::find(preferred.begin(), preferred.end(), c.item->id);
      if (at == preferred.end()) continue;
      c.score += role == "cta" ? 120 - static_cast<std::int32_t>(at - preferred.begin()) : 100;
    }
  }
  // 150 outweighs the list's 120 at most, so with otherwise equal scores a favourite comes ahead
  // of a listed item.
  for (Candidate& c : candidates)
    if (is_favourite(*c.item, facts)) c.score += 150;
  const auto on_list = [&](const Candidate& c) {
    return std::find(preferred.begin(), preferred.end(), c.item->id) != preferred.end();
  };
  // With two or more listed items left, safe mode offers only these and favourites; with one or
  // none the others stay, so the list alone does not cut the answer short.
  if (safe && !preferred.empty() &&
      std::count_if(candidates.begin(), candidates.end(), on_list) >= 2)
    std::erase_if(candidates,
                  [&](const Candidate& c) { return !on_list(c) && !is_favourite(*c.item, facts); });
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) {
                     if (a.score != b.score) return a.score > b.score;
                     return a.tie < b.tie;
                   });

  std::vector<sv> saved_words(words.begin(), words.end());
  const auto extra = saved_preset_words(role);
  saved_words.insert(saved_words.end(), extra.begin(), extra.end());
  std::vector<nlohmann::json> out = saved_preset_choice_rows(
      saved_presets_named_in(saved, facts.kit_favourites), role, saved_words);
  // Has to come before the subtraction below: with more saved rows than `count`, count -
  // out.size() would wrap round to a huge unsigned number. With count 4 and 1 saved row, 3 places
  // are left for the catalogue.
  if (out.size() > count) out.resize(count);
  std::vector<const PresetEntry*> ranked;
  for (const Candidate& c : candidates) ranked.push_back(c.item);
  presets::choice_rows(
      out, ranked, count - out.size(), person_time_left(clips),
      [&](const PresetEntry& item) { return nlohmann::json(item_fill(item, aspect)); });
  return out;
}

}  // namespace qm_mcp::choose
