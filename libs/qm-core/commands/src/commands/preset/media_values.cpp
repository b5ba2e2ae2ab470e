// Pictures a person swaps on a catalogue item's layers land in the item's values, so a rebuild
// keeps them: the layers labelled "Picture N" stand for places in its `pictures` list, layers
// labelled by a media-list value's name for that value.
#include "commands/preset/items.hpp"

#include <cctype>
#include <charconv>

#include <nlohmann/json.hpp>

#include "qm/core/text/utf8.hpp"

namespace qm_core::commands::preset {

namespace {

using nlohmann::json;

constexpr std::uint64_t max_picture_places = 1024;

// "Picture" and a whole number above 0 ("+4" and " 7 " count); none for any other label.
std::optional<std::uint64_t> picture_number(const std::optional<std::string>& label) {
  // The prefix test has to pass before the seven characters of "Picture" are cut off, as a shorter
  // label would have nothing to cut. No space is required after the word, so "Picture4" also reads
  // as 4.
  if (!label || !label->starts_with("Picture")) return std::nullopt;
  std::string_view rest = text::utf8::trim_white_space(std::string_view(*label).substr(7));
  if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
  // Only one plus is dropped and a digit must come next, so "Picture ++4" gives none.
  if (rest.empty() || !std::isdigit(static_cast<unsigned char>(rest.front()))) return std::nullopt;
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
  // The digits must fill the whole rest, so "4b" fails, and a number too large for 64 bits comes
  // back as an error code. Zero is refused because places count from 1.
  if (ec != std::errc() || end != rest.data() + rest.size() || n == 0) return std::nullopt;
  return n;
}

// "media_items" shows as "Media items".
std::string humanised(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c == '_') c = ' ';
  if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
  return out;
}

// The pointer leads into the caller's vector, so the item holding those layers must outlive it.
// Null means that no layer carries a preset reference.
const Clip* reference_layer(const std::vector<Clip>& layers) {
  for (const Clip& c : layers)
    if (c.preset_ref) return &c;
  return nullptr;
}

}  // namespace

// Returns the layer with a complete new `pictures` list, or none when the swap is not one new
// media on a numbered picture layer of a catalogue item.
std::optional<std::pair<ClipId, JsonObject>> pictures_value_after_replace(
    const Project& project, const ClipId& layer, std::size_t new_media,
    const std::string& media_id) {
  if (new_media != 1) return std::nullopt;
  const Clip* clip = project.timeline.find_clip(layer);
  if (!clip) return std::nullopt;
  const auto n = picture_number(clip->label);
  if (!n) return std::nullopt;
  auto item = preset_item_layers(project.timeline.clips, layer);
  if (!item) return std::nullopt;
  const Clip* ref = reference_layer(item->layers);
  if (!ref) return std::nullopt;
  // The list must reach the highest number in use on any layer of the item, not just the swapped
  // one, so that each labelled layer has a place.
  std::uint64_t count = *n;
  for (const Clip& c : item->layers)
    if (auto k = picture_number(c.label)) count = std::max(count, *k);
  // A label may name any number; a list of millions of empty places is no value to store.
  if (count > max_picture_places) return std::nullopt;

  std::vector<std::string> current;
  if (const auto p = ref->preset_ref->values.find("pictures");
      p != ref->preset_ref->values.end() && p->second.get().is_array())
    for (const json& v : p->second.get())
      if (v.is_string()) current.push_back(v.get<std::string>());
  json list = json::array();
  // Places are 1-based and `i` is 0-based. With stored pictures a and b, a swap on "Picture 3" and
  // a highest label of 4, the list becomes a, b, the new id and an empty string.
  for (std::uint64_t i = 0; i < count; ++i)
    list.push_back(i + 1 == *n ? media_id : i < current.size() ? current[i] : std::string());
  JsonObject values;
  values.emplace("pictures", rec::JsonValue(std::move(list)));
  return std::pair{layer, std::move(values)};
}

// Every layer must resolve to the same value name; one layer without a label, item, catalogue
// entry or matching value makes the whole result none.
std::optional<std::pair<ClipId, std::string>> media_list_value_for_clips(
    const Project& project, std::span<const ClipId> layers,
    const catalog::presets::Catalogue& catalogue) {
  if (layers.empty()) return std::nullopt;
  std::optional<std::string> common;
  for (const ClipId& id : layers) {
    const Clip* clip = project.timeline.find_clip(id);
    if (!clip || !clip->label) return std::nullopt;
    auto item = preset_item_layers(project.timeline.clips, id);
    if (!item) return std::nullopt;
    const Clip* ref = reference_layer(item->layers);
    if (!ref) return std::nullopt;
    const PresetEntry* entry = catalogue.find(ref->preset_ref->id);
    if (!entry) return std::nullopt;
    std::optional<std::string> name;
    // The first media-list value that matches wins, in the entry's order, whether the label holds
    // the raw name or its shown form.
    for (const auto& v : entry->values)
      if (v.kind == "media_list" && (v.name == *clip->label || humanised(v.name) == *clip->label)) {
        name = v.name;
        break;
      }
    if (!name || (common && *common != *name)) return std::nullopt;
    common = name;
  }
  // `common` is set here: the span is not empty, and each pass of the loop either returned or
  // assigned it.
  return std::pair{layers.back(), *common};
}

std::optional<Result> fill_preset_media(const Project& project, std::span<const ClipId> layers,
                                        const MediaId& media) {
  apply::PresetVariablesSet args;
  // The numbered picture place is tried first, and just for a single layer. Several layers, or a
  // layer that is no numbered picture, go on to the media-list lookup, and none is returned when
  // that fails too.
  if (layers.size() == 1)
    if (auto picture =
            pictures_value_after_replace(project, layers.front(), 1, media.to_string())) {
      args.clip_id = picture->first;
      args.values = std::move(picture->second);
      return set_preset_variables(project, args, catalog::presets::builtin());
    }
  if (auto slot = media_list_value_for_clips(project, layers, catalog::presets::builtin())) {
    args.clip_id = slot->first;
    args.values.emplace(slot->second, rec::JsonValue(json::array({media.to_string()})));
    return set_preset_variables(project, args, catalog::presets::builtin());
  }
  return std::nullopt;
}

}  // namespace qm_core::commands::preset
