/*
 * Holds steps shared by the tool modules, grouped by namespace. Only apply_spec_command changes
 * the document; match_loudness_pass reads it and leaves its commands in the caller's list to be
 * applied later, and needs_background_removal just looks things up. The rest are plain functions
 * of their arguments: lookup maps, text filters and orderings fit for sorting.
 */
#include "tools/modules/document_steps.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include <nlohmann/json.hpp>

#include "qm/core/commands/clip/clip_set_audio.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_mcp {

using nlohmann::json;
using qm_core::ClipId;
using qm_core::model::clip::Clip;

namespace spec {

// Finds the added clips by comparing clip ids before and after the command. A failure returns
// before the counter moves, and commands applied earlier in the same build are not undone here.
std::expected<std::vector<ClipId>, std::string> apply_spec_command(
    SpecCommandContext& context, qm_core::edit::Document& document, const json& command,
    std::string_view place) {
  // The name serves error messages only; a missing or non-string one shows as "?" and the command
  // still goes to the parser, whose error is then reported.
  const json* name_member =
      command.is_object() && command.contains("command") ? &command["command"] : nullptr;
  const std::string name =
      name_member && name_member->is_string() ? name_member->get<std::string>() : "?";
  const auto prefix = [&] { return std::string(place) + " (" + name + "): "; };
  auto call = qm_core::commands::CommandCall::from_value(json(command));
  if (!call) return std::unexpected(prefix() + call.error().message);
  std::set<ClipId> before;
  for (const Clip& c : document.project().timeline.clips) before.insert(c.id);
  // The shared merge key is what lets successive commands of one build fold together.
  auto applied = document.apply_coalescing(*call, context.merge_key);
  if (!applied) return std::unexpected(prefix() + applied.error().message());
  ++context.applied;
  std::vector<ClipId> added;
  for (const Clip& c : document.project().timeline.clips)
    if (!before.contains(c.id)) added.push_back(c.id);
  return added;
}

}  // namespace spec

namespace mixing {

namespace {
// Halves away from zero, to `places` decimals.
double rounded(double v, int places) {
  // For example -18.25 to one place: -182.5 rounds to -183, giving -18.3.
  const double scale = std::pow(10.0, places);
  return std::round(v * scale) / scale;
}
}  // namespace

void match_loudness_pass(const qm_core::edit::Document& document, const std::vector<ClipId>& clips,
                         double target_lufs, std::string_view kind, const LoudnessMeter& meter,
                         std::vector<qm_core::commands::CommandCall>& commands, json& report) {
  // An existing array is kept and appended to, so several passes can share one report.
  if (!report.is_array()) report = json::array();
  for (const ClipId& id : clips) {
    const Clip* clip = document.project().timeline.find_clip(id);
    if (!clip) continue;
    if (std::ranges::any_of(clip->keyframes, [](const auto& k) {
          return k.property == qm_core::model::animation::AnimProp::Volume;
        }))
      continue;
    const auto measured = meter(*clip);
    // Silence metered as minus infinity would otherwise give an infinite factor and be clamped to
    // the full 2.0.
    if (!measured || !std::isfinite(*measured)) continue;
    // With a target of -14, a clip at -20 gets 10^(6/20), about 1.995, and one at -26 would get
    // 3.98 but is held to 2. The command carries the unrounded 1.995 while the report shows 2.0.
    const auto volume =
        static_cast<float>(std::clamp(std::pow(10.0, (target_lufs - *measured) / 20.0), 0.0, 2.0));
    qm_core::commands::clip::clip_set_audio::ClipSetVolume set;
    set.clip_ids = {id};
    set.volume = volume;
    commands.emplace_back(std::move(set));
    // The volume as the clip holds it, to the hundredth in single precision, widened.
    report.push_back(json{{"clip", id.to_string()},
                          {"kind", std::string(kind)},
                          {"was_lufs", rounded(*measured, 1)},
                          {"volume", static_cast<double>(std::round(volume * 100.0f) / 100.0f)}});
  }
}

}  // namespace mixing

namespace effects {

// An effect the project doesn't hold needs nothing, so the answer is false.
bool needs_background_removal(const qm_core::edit::Document& document,
                              const qm_core::EffectId& effect, const ClipId& clip) {
  const auto& project = document.project();
  const auto found =
      std::ranges::find_if(project.effects, [&](const auto& e) { return e->id == effect; });
  if (found == project.effects.end()) return false;
  const auto settings = (*found)->clip.value_or(qm_core::model::clip_effect::ClipEffectSettings{});
  if (settings.needs == qm_core::model::clip_effect::EffectNeeds::none) return false;
  const Clip* c = project.timeline.find_clip(clip);
  // A clip missing from the timeline counts as not having its background removed.
  return !c || !c->remove_background;
}

json error_object(std::string_view text) { return json{{"error", std::string(text)}}; }

}  // namespace effects

namespace figma {

std::unordered_map<std::string, std::string> clip_media_ids(const std::vector<Clip>& clips) {
  std::unordered_map<std::string, std::string> out;
  for (const Clip& c : clips)
    if (c.media_id) out[c.id.to_string()] = c.media_id->to_string();
  return out;
}

}  // namespace figma

namespace choose {

// Anything but an object gives an empty map. A value of spaces is dropped, while " hi " keeps its
// spaces.
std::unordered_map<std::string, std::string> fill_texts(const json& object) {
  std::unordered_map<std::string, std::string> out;
  if (!object.is_object()) return out;
  for (const auto& [key, value] : object.items())
    if (value.is_string() &&
        !qm_core::text::utf8::trim_white_space(value.get_ref<const std::string&>()).empty())
      out[key] = value.get<std::string>();
  return out;
}

}  // namespace choose

namespace import_folder {

// Folders are ignored, so "b/10.png" sorts before "a/2.png", and equal names in different folders
// compare as equivalent.
bool by_file_name(const std::filesystem::path& a, const std::filesystem::path& b) {
  return a.filename().native() < b.filename().native();
}

bool by_lowercase_text(std::string_view a, std::string_view b) {
  // Taking unsigned char keeps bytes above 127 after ASCII instead of negative. Only A to Z are
  // folded, so "B" (98) follows "a" (97), and "A" and "a" are equivalent.
  const auto lower = [](unsigned char ch) { return ch >= 'A' && ch <= 'Z' ? ch + 32 : int(ch); };
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [&](char x, char y) { return lower(x) < lower(y); });
}

}  // namespace import_folder

namespace music {

std::uint64_t seeded_hash(std::string_view key, std::uint64_t seed) {
  std::uint64_t h = 0xcbf29ce484222325ull ^ seed;
  for (const unsigned char ch : key) {
    h ^= ch;
    // Unsigned overflow wraps modulo 2^64, which the hash relies on.
    h *= 0x100000001b3ull;
  }
  return h;
}

// A new seed reshuffles keys inside their group but never moves a group. Keys with equal hashes
// compare as equivalent, leaving their order to the sort.
bool by_group_then_hash(std::string_view group_a, std::string_view key_a, std::string_view group_b,
                        std::string_view key_b, std::uint64_t seed) {
  if (group_a != group_b) return group_a < group_b;
  return seeded_hash(key_a, seed) < seeded_hash(key_b, seed);
}

}  // namespace music

}  // namespace qm_mcp
