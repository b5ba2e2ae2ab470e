/*
 * Finds the analysis plan of a media file and records it as the media's source, trying the
 * cheapest answer first: the source in memory, then the cached info file, then the decoder.
 */
#include <cmath>

#include "qm/engine/decode/video_decoder.hpp"
#include "qm/engine/flow/cache.hpp"
#include "qm/engine/flow/fingerprint.hpp"
#include "qm/engine/flow/state.hpp"

namespace qm_engine::flow {

bool probe_media(const qm_core::MediaId& media, const std::filesystem::path& path) {
  const auto fp = file_fingerprint(path);
  if (!fp) {
    set_source(media, FlowSource{std::nullopt, "", path, true});
    return false;
  }
  const std::string stem = cache_stem(media, *fp);
  // The stem contains the fingerprint, so a changed file does not match. A source without a plan
  // whose settled flag was cleared by forget is probed again.
  if (const auto known = source(media); known && known->stem == stem) {
    if (known->plan) return true;
    if (known->settled) return false;
  }
  const auto folder = cache_dir();
  std::optional<Info> plan = read_info(folder, stem);
  if (!plan) {
    if (auto decoder = decode::VideoDecoder::open(path.string(), false)) {
      const int num = decoder->frame_rate_num(), den = decoder->frame_rate_den();
      const std::optional<double> rate =
          num >= 1 && den >= 1 ? std::optional(static_cast<double>(num) / den) : std::nullopt;
      plan = plan_for(decoder->width(), decoder->height(), rate);
      if (plan) write_info(folder, stem, *plan);
    }
  }
  // Taken before plan is moved into the source.
  const bool planned = plan.has_value();
  set_source(media, FlowSource{std::move(plan), stem, path, !planned});
  return planned;
}

}  // namespace qm_engine::flow
