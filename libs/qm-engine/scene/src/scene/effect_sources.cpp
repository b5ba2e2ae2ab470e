#include "scene/effect_sources.hpp"

#include <algorithm>
#include <cmath>
#include <expected>
#include <optional>
#include <variant>

namespace qm_engine::scene {

namespace clip = qm_core::model::clip;
namespace eg = qm_core::model::effect_graph;
namespace te = qm_core::model::transition_effect;
using draw_list::Camera;
using draw_list::EffectInput;

namespace {

// The layers that show at the progress, depth first, each group before its kids; a group that
// does not show hides its kids.
void showing(const std::vector<eg::EffectGraphLayer>& layers, float progress,
             std::vector<const eg::EffectGraphLayer*>& out) {
  for (const auto& layer : layers) {
    if (layer.hidden || !(progress >= layer.from && progress <= layer.to)) continue;
    out.push_back(&layer);
    if (const auto* g = std::get_if<eg::LayerKind::Group>(&layer.kind))
      showing(g->layers, progress, out);
  }
}

std::vector<const eg::EffectGraphLayer*> showing(const te::TransitionEffect& effect,
                                                 float progress) {
  std::vector<const eg::EffectGraphLayer*> out;
  showing(effect.stack, progress, out);
  return out;
}

// A picture of the effect's own: the next video, with no step, so only the effect draws it.
std::optional<EffectInput> push_source(FrameScene& f, const Camera& camera, MediaFrameRequest r) {
  // The two lists go in step; should they not, an index would name another picture.
  if (f.scene.videos.size() != f.media_requests.size()) return std::nullopt;
  const auto index = std::uint32_t(f.scene.videos.size());
  f.scene.videos.push_back(camera);
  f.media_requests.push_back(std::move(r));
  return EffectInput{EffectInput::Tag::Video, index};
}

// The whole canvas showing a picture of `aspect` as `fit` says.
Camera fitted(eg::MediaFit fit, float aspect, std::uint32_t width, std::uint32_t height) {
  const float m = std::max(aspect, 1e-6f);
  const float o = float(std::max(width, 1u)) / float(std::max(height, 1u));
  Camera cam;
  cam.frame = {0, 0, 1, 1};
  if (fit == eg::MediaFit::cover)
    cam.view = m <= o ? draw_list::Vec4{0, (1 - m / o) / 2, 1, m / o}
                      : draw_list::Vec4{(1 - o / m) / 2, 0, o / m, 1};
  else if (fit == eg::MediaFit::contain)
    cam.frame = m <= o ? draw_list::Vec4{0, 0, m / o, 1} : draw_list::Vec4{0, 0, 1, o / m};
  cam.out = {float(width), float(height), 0, 0};
  return cam;
}

// The media time a layer shows `into` seconds after the effect's start: from its offset at the
// layer's start on at its speed, round again when it loops, else held at either end.
Time media_time(const eg::LayerKind::Media& media, const eg::EffectAsset& asset, double into) {
  if (asset.kind == eg::AssetKind::image) return Time{0};
  const double speed = std::isfinite(media.speed) ? media.speed : 1.0;
  const double offset = std::isfinite(media.offset) ? std::max<double>(media.offset, 0) : 0.0;
  double s = offset + speed * (std::isfinite(into) ? into : 0.0);
  const double length =
      asset.duration && asset.duration->us > 0 ? double(asset.duration->us) / 1e6 : 0;
  if (length > 0 && media.loop) {
    s = std::fmod(s, length);
    if (s < 0) s += length;
  } else if (length > 0) {
    s = std::clamp(s, 0.0, length);
  } else {
    s = std::max(s, 0.0);
  }
  return Time{std::int64_t(std::llround(std::min(s, 9.0e12) * 1e6))};
}

// The clip's request as a still of the moment `t` (held inside the clip's span).
MediaFrameRequest at_moment(MediaFrameRequest r, const FrameProject& p, const clip::Clip& c,
                            Time t) {
  t = Time{std::clamp(t.us, c.start.us, c.start.us + std::max<std::int64_t>(c.duration.us, 0))};
  const auto* media = p.media_of(c);
  r.source_time = clip_source_time(c, t, media ? media->duration : std::nullopt);
  r.source_start = r.source_end = r.source_time;
  r.local_time = Time{t.us - c.start.us};
  r.exact_source_us.reset();
  r.flow_media.reset();
  r.frame_span.reset();
  return r;
}

// The cut-out a subject layer reads: the clip's picture through its media's matte, or the
// tracked shape's mask; the refusal when the clip has no such cut-out.
std::expected<MediaFrameRequest, std::string> subject_request(const FrameProject& p,
                                                              const EffectRun& run,
                                                              MediaFrameRequest r) {
  const auto* media = p.media_of(*run.clip);
  if (run.subject) {
    const auto& which = static_cast<const clip::EffectSubjectBase&>(*run.subject);
    if (const auto* name = std::get_if<std::string>(&which)) {
      if (media)
        for (const auto& m : media->mattes)
          if (m.id == *name && !m.file.empty()) {
            r.matte_path = m.file;
            r.hide_without_matte = true;
            return r;
          }
      return std::unexpected("the clip has no cut-out \"" + *name +
                             "\": make it with subject_prepare");
    }
    if (const auto* shape = std::get_if<qm_core::model::mask::LayerMask>(&which)) {
      r.masks.push_back(*shape);
      return r;
    }
  }
  if (media && media->matte && !media->matte->empty()) {
    r.matte_path = *media->matte;
    r.hide_without_matte = true;
    return r;
  }
  return std::unexpected(
      std::string("this effect needs the person cut out: run person_prepare on the video first"));
}

}  // namespace

LayerInputs media_layer_sources(const te::TransitionEffect& effect, float progress, double into,
                                double length, std::uint32_t width, std::uint32_t height,
                                FrameScene& f) {
  LayerInputs out;
  for (const eg::EffectGraphLayer* layer : showing(effect, progress)) {
    const auto* media = std::get_if<eg::LayerKind::Media>(&layer->kind);
    if (!media) continue;
    const auto asset = std::ranges::find(effect.assets, media->asset, &eg::EffectAsset::id);
    if (asset == effect.assets.end() || asset->file.empty()) continue;
    MediaFrameRequest r;
    r.path = asset->file;
    const double layer_start =
        std::isfinite(layer->from) ? std::max(layer->from, 0.0f) * length : 0.0;
    r.source_time = media_time(*media, *asset, into - layer_start);
    r.source_start = r.source_end = r.source_time;
    r.looped = media->loop;
    if (asset->size && asset->size->first > 0 && asset->size->second > 0) {
      r.media_width = asset->size->first;
      r.media_height = asset->size->second;
    }
    const Camera cam =
        fitted(media->fit, float(r.media_width) / float(r.media_height), width, height);
    if (auto in = push_source(f, cam, std::move(r))) out.emplace_back(layer->id, *in);
  }
  return out;
}

LayerInputs clip_effect_sources(const FrameProject& p, const EffectRun& run,
                                const te::TransitionEffect& effect, const PicturePlace& place,
                                Time time, float progress, std::uint32_t width,
                                std::uint32_t height, FrameScene& f,
                                std::vector<std::string>& refusals) {
  LayerInputs out = media_layer_sources(effect, progress, double(time.us - run.start.us) / 1e6,
                                        double(run.duration.us) / 1e6, width, height, f);
  if (!run.clip) return out;
  // The clip's own picture and placement, which its other pictures copy.
  std::optional<MediaFrameRequest> own;
  Camera camera;
  if (place.input.tag == EffectInput::Tag::Camera && f.focus_request) {
    own = *f.focus_request;
    camera = f.framed_camera;
  } else if (place.input.tag == EffectInput::Tag::Video &&
             place.input.index < f.media_requests.size() &&
             place.input.index < f.scene.videos.size()) {
    own = f.media_requests[place.input.index];
    camera = f.scene.videos[place.input.index];
  }
  if (!own) return out;
  camera.cut_offset.z = 0;  // the effect lays its pictures itself
  for (const eg::EffectGraphLayer* layer : showing(effect, progress)) {
    const qm_core::model::clip_effect::ClipTime* moment = nullptr;
    const auto* subject = std::get_if<eg::LayerKind::Subject>(&layer->kind);
    if (subject) {
      moment = &subject->time;
    } else if (const auto* c = std::get_if<eg::LayerKind::Clip>(&layer->kind)) {
      // The live picture at no offset is the effect's own input.
      if (c->time.offset == 0 && !c->time.hold) continue;
      moment = &c->time;
    } else {
      continue;
    }
    MediaFrameRequest r = *own;
    if (moment->hold) {
      const float h = std::isfinite(*moment->hold) ? std::clamp(*moment->hold, 0.0f, 1.0f) : 0.0f;
      r = at_moment(
          std::move(r), p, *run.clip,
          Time{run.start.us + std::int64_t(std::llround(double(h) * double(run.duration.us)))});
    } else if (moment->offset != 0) {
      r = at_moment(std::move(r), p, *run.clip, Time{time.us + moment->offset});
    }
    if (subject) {
      auto cut = subject_request(p, run, std::move(r));
      if (!cut) {
        if (std::ranges::find(refusals, cut.error()) == refusals.end())
          refusals.push_back(cut.error());
        continue;
      }
      r = std::move(*cut);
    }
    if (auto in = push_source(f, camera, std::move(r))) out.emplace_back(layer->id, *in);
  }
  return out;
}

}  // namespace qm_engine::scene
