/*
 * Builds the list of built-in sounds as JSON and keeps it for the rest of the run. The first call
 * synthesizes the presets to measure their length and outline, then adds the catalogue's recorded
 * sounds with their stored values. Later calls get a copy of the cached list, which is guarded by
 * a mutex.
 */
#include "commands/tools/sound_list.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

#include "qm/engine/assets/asset_store.hpp"
#include "qm/engine/audio/builtin_sounds.hpp"

namespace qm_desktop::commands {

using nlohmann::json;

std::vector<std::uint8_t> peak_outline(std::span<const float> samples) {
  std::vector<std::uint8_t> out;
  if (samples.empty()) return out;
  // Rounds up, so there are never more than 32 runs: 64 samples give 32 runs of 2, and 100 samples
  // give 25 runs of 4.
  const std::size_t run = std::max<std::size_t>(1, (samples.size() + 31) / 32);
  std::vector<float> peaks;
  for (std::size_t at = 0; at < samples.size(); at += run) {
    float top = 0;
    for (std::size_t i = at; i < std::min(samples.size(), at + run); ++i)
      top = std::max(top, std::fabs(samples[i]));
    peaks.push_back(top);
  }
  // The floor keeps silence from dividing by zero; its peaks all come out as 0. With peaks of 0.5
  // and 0.25 the outline is 255 and 128.
  const float loudest = std::max(*std::ranges::max_element(peaks), 0.000001f);
  for (float p : peaks)
    out.push_back(
        static_cast<std::uint8_t>(std::clamp(std::round(p / loudest * 255), 0.0f, 255.0f)));
  return out;
}

namespace {

std::mutex list_lock;
std::optional<json> list_cache;

json build_list() {
  json out = json::array();
  for (const auto& preset : qm_engine::builtin::preset_infos()) {
    // A preset that yields no request or no samples is left out of the list rather than failing
    // it. The length divides by 96000 because the samples hold two channels at 48000 a second, so
    // 48000 values last half a second.
    const auto request = qm_engine::builtin::sfx_request_from_name(preset.id, 0);
    if (!request) continue;
    // Made and let go: the list keeps only each sound's length and outline.
    const auto samples = qm_engine::builtin::builtin_audio_passing(
        qm_engine::builtin::sfx_sound_and_length(*request));
    if (!samples) continue;
    json entry = {{"id", preset.id},
                  {"label", preset.label},
                  {"group", preset.group.empty() ? "ui" : preset.group},
                  {"seconds", static_cast<float>(samples->size()) / 96000.0f},
                  {"peaks", peak_outline(*samples)}};
    out.push_back(std::move(entry));
  }
  // Then the recorded sounds of the built-in catalogue, with the length and outline it stores.
  for (const auto& row : qm_engine::assets::builtin_sounds()) {
    if (row.kind != "sound") continue;
    out.push_back({{"id", row.id},
                   {"label", row.title},
                   {"group", row.group && !row.group->empty() ? *row.group : "ui"},
                   {"seconds", row.seconds},
                   {"peaks", row.peaks}});
  }
  return out;
}

}  // namespace

Result sound_list(Context&) {
  {
    std::lock_guard lock(list_lock);
    if (list_cache) return *list_cache;
  }
  json made = build_list();  // outside the lock: two first calls may both build; the first kept
  std::lock_guard lock(list_lock);
  // A caller that finished building second drops its own list here, so all callers answer with the
  // same one. The copy for the answer is made while the lock is still held.
  if (!list_cache) list_cache = std::move(made);
  return *list_cache;
}

}  // namespace qm_desktop::commands
