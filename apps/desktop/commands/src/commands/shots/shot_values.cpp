/*
 * Fills named values into a saved shot and probes the media files they name. fill_shot_values
 * first refuses unknown names, then works through the shot's variables on a copy, checking each
 * given value, finding or probing its media and writing it to the variable's targets. A second
 * pass renews the records kept on the layers, and only then does the copy replace the shot.
 */
#include "commands/shots/shot_values.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/preset/variables.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/engine/decode/probe.hpp"

namespace qm_desktop::shots {

namespace preset = qm_core::model::preset;
using qm_core::model::media::MediaKind;
using qm_core::model::media::MediaRef;

namespace {

bool blank(std::string_view text) { return qm_core::text::utf8::trim_white_space(text).empty(); }

}  // namespace

// Only the file name goes into the refusal, not the whole path.
std::expected<MediaRef, std::string> probe_value_media(const std::string& path) {
  auto probed = qm_engine::probe::probe_media(path);
  if (!probed)
    return std::unexpected(fmt::format("{}: {}", std::filesystem::path(path).filename().string(),
                                       probed.error().text()));
  return std::move(*probed);
}

std::expected<void, std::string> fill_shot_values(preset::Preset& shot,
                                                  const std::map<std::string, std::string>& values,
                                                  const MediaProbe& probe) {
  for (const auto& [name, value] : values) {
    // Names are settled before any value is checked or probed, so a misspelt name costs no media
    // probe.
    if (std::ranges::any_of(shot.variables, [&](const auto& v) { return v.name == name; }))
      continue;
    std::string names;
    for (const auto& v : shot.variables) names += (names.empty() ? "" : ", ") + v.name;
    return std::unexpected(
        fmt::format("this preset has no variable \"{}\" (it has: {})", name, names));
  }
  // Worked on a copy: a value that doesn't fit leaves the shot as it was.
  preset::Preset out = shot;
  // The pointer goes into out.clips, which nothing here adds to or removes from, so it holds while
  // a target is written.
  const auto clip_of = [&](const qm_core::ClipId& id) -> qm_core::model::clip::Clip* {
    const auto it = std::ranges::find(out.clips, id, &qm_core::model::clip::Clip::id);
    return it == out.clips.end() ? nullptr : &*it;
  };
  for (const auto& var : out.variables) {
    const auto given = values.find(var.name);
    if (given == values.end()) continue;
    const std::string& value = given->second;
    if (auto fits = preset::check_value(var.name, var.kind, var.max, var.range, var.options, value);
        !fits)
      return std::unexpected(fits.error().message());
    std::optional<qm_core::MediaId> media;
    // A blank media value is not probed and reaches write_field with no media id.
    if (var.kind == preset::VarKind::Media && !blank(value)) {
      // Media is matched by path, so two variables given the same file share one entry and one id.
      const auto known = std::ranges::find(out.media, value, &MediaRef::path);
      if (known != out.media.end()) {
        media = known->id;
      } else {
        auto probed = probe(value);
        if (!probed) return std::unexpected(std::move(probed.error()));
        // The path is stored just as it was given, since the lookup above compares it with the raw
        // value.
        probed->path = value;
        media = probed->id;
        out.media.push_back(std::move(*probed));
      }
    }
    for (const auto& target : var.targets) {
      auto* clip = clip_of(target.clip);
      if (!clip) return std::unexpected(std::string("a preset variable points past its layers"));
      preset::write_field(*clip, target.field, value, media);
    }
  }
  // Every layer a variable sets keeps its record, with the value it has now.
  for (const auto& var : out.variables) {
    const auto given = values.find(var.name);
    // A variable without a given value is recorded with its default, or with an empty string when
    // it takes media.
    const std::string value = given != values.end()                ? given->second
                              : var.kind == preset::VarKind::Media ? std::string()
                                                                   : var.default_value;
    for (const auto& target : var.targets) {
      auto* clip = clip_of(target.clip);
      if (!clip) continue;
      // The old record of this name and field goes first, so filling a shot again replaces its
      // records instead of piling them up.
      std::erase_if(clip->preset_vars,
                    [&](const auto& b) { return b.name == var.name && b.field == target.field; });
      clip->preset_vars.push_back(preset::VarBinding{var.name, var.label, var.kind, target.field,
                                                     value, var.max, var.range, var.options});
    }
  }
  shot = std::move(out);
  return {};
}

}  // namespace qm_desktop::shots
