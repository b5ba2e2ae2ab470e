/*
 * Turns an export request into the settings the encoder works from. fill_settings first has
 * apply_encoding set the size, frame rate, quality and bitrate, then settles codec, chapters and
 * cover by the kind of file. That order matters, because the default codec is chosen from the size
 * already written to the settings.
 */
#include "qm/engine/export/quality.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "qm/engine/export/entry_steps.hpp"
#include "qm/engine/export/web_copy.hpp"

namespace qm_engine::export_ {

std::uint8_t quality_level(std::string_view quality, const QualityRules& rules) {
  if (quality == "web") return rules.web;
  if (quality == "high") return rules.high;
  if (quality == "max") return rules.max;
  // Any other name, a misspelt one too, counts as standard.
  return rules.standard;
}

std::uint64_t quality_bitrate(std::string_view quality, std::uint32_t width, std::uint32_t height,
                              std::uint32_t fps) {
  const double base = quality == "high"  ? 12e6
                      : quality == "web" ? 5e6
                      : quality == "max" ? 20e6
                                         : 8e6;
  const double pixels = static_cast<double>(width) * static_cast<double>(height) / 2'073'600.0;
  const double rate = std::max<std::uint32_t>(fps, 1) / 30.0;
  // The powers below 1 make bits grow more slowly than pixels or frames: standard at 1920 x 1080
  // and 30 fps gives 8 Mbit/s, and 60 fps about 12.1, not 16.
  const double bits = base * std::pow(pixels, 0.85) * std::pow(rate, 0.6);
  if (!(bits > 0)) return 0;
  if (bits >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(bits);
}

void apply_encoding(ExportSettings& settings, const EncodeRequest& request,
                    const QualityRules& rules) {
  settings.width = request.width & ~1u;
  settings.height = request.height & ~1u;
  settings.fps = std::max<std::uint32_t>(request.fps, 1);
  if (rules.most_fps) settings.fps = std::min(settings.fps, *rules.most_fps);
  settings.quality = quality_level(request.quality, rules);
  // Without a bitrate in the request the quality level leads, yet a default bitrate is still
  // filled in below.
  settings.constant_quality = !request.bitrate;
  if (request.bitrate)
    settings.bitrate = *request.bitrate;
  else if (rules.bitrate == DefaultBitrate::by_quality)
    settings.bitrate =
        quality_bitrate(request.quality, request.width, request.height, settings.fps);
  else
    settings.bitrate = default_bitrate(Size{request.width, request.height}, settings.fps);
}

void fill_settings(ExportSettings& settings, const qm_core::model::project::Project& project,
                   std::int64_t timeline_end_us, const EncodeRequest& encode,
                   const QualityRules& rules, const FileRequest& file) {
  apply_encoding(settings, encode, rules);
  settings.anim = file.anim;
  // Cleared before the early return, so settings used before can't pass old values on.
  settings.alpha.reset();
  settings.chapters.clear();
  if (file.see_through) {
    settings.alpha = 1;
    settings.codec = encode::VideoCodec::Vp9;
  }
  // Animated pictures and see-through videos carry no sound, chapters or cover lead-in.
  settings.cover_lead_in = file.cover_at_start && !file.see_through && !file.anim;
  if (file.see_through || file.anim) return;
  // Reached only by ordinary videos, so a codec in the request can't replace VP9 in a see-through
  // one.
  settings.codec = file.codec.value_or(mp4_video_codec(settings.width, settings.height));
  const Range span = settings.range.value_or(Range{0, timeline_end_us});
  settings.chapters = chapters(project, span.start_us, span.end_us);
}

}  // namespace qm_engine::export_
