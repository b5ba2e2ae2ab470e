/*
 * Renders a project's pictures and sound for an export. ProjectFrames needs a successful open()
 * before render(), which builds the scene for a time, loads its media through the decoder pool,
 * draws it and reads it back as RGBA or NV12. ProjectSound makes its mixer once, in the
 * constructor, and then asks it for blocks of samples.
 */
#include "qm/engine/export/project_source.hpp"

#include <algorithm>

#include "qm/engine/audio/mixer.hpp"
#include "qm/engine/compositor/compositor.hpp"
#include "qm/engine/decode/pool.hpp"
#include "qm/engine/export/entry_steps.hpp"
#include "qm/engine/scene/frame_media.hpp"
#include "qm/engine/scene/frame_scene.hpp"

namespace qm_engine::export_ {

// The latest clip end, not the sum of lengths: clips at 0 to 4 s and 2 to 5 s give 5000000.
// Without clips it is 0.
std::int64_t timeline_end_us(const qm_core::model::project::Project& project) {
  std::int64_t end = 0;
  for (const auto& c : project.timeline.clips) end = std::max(end, c.start.us + c.duration.us);
  return end;
}

// `comp` stays null until open() succeeds, which is how render() knows it can't draw yet.
struct ProjectFrames::State {
  std::unique_ptr<compositor::Compositor> comp;
  decode::pool::DecoderPool pool;
  compositor::Nv12Frame nv12;
  Size size;
};

ProjectFrames::ProjectFrames(const qm_core::model::project::Project& project)
    : project_(project), state_(std::make_unique<State>()) {
  state_->pool.set_read_ahead(true);
  state_->pool.set_for_export(true);
}
ProjectFrames::~ProjectFrames() = default;

std::vector<std::string> ProjectFrames::missing_media(std::span<const Range> ranges) {
  return check_media(project_, ranges);
}

// A failure leaves the compositor and size from an earlier open() in place.
std::expected<void, GpuFailure> ProjectFrames::open(Size size) {
  auto comp = compositor::Compositor::open(size.width, size.height);
  if (!comp) return std::unexpected(GpuFailure{GpuFailure::Kind::device_unavailable, comp.error().text});
  state_->comp = std::move(*comp);
  state_->size = size;
  return {};
}

std::expected<void, GpuFailure> ProjectFrames::render(std::int64_t time_us, FrameForm form,
                                                      FramePicture& out) {
  State& st = *state_;
  if (!st.comp) return std::unexpected(GpuFailure{GpuFailure::Kind::device_unavailable, "not opened"});
  const scene::FrameScene frame =
      scene::build_frame_scene(project_, qm_core::Time{time_us}, st.size.width, st.size.height);
  const scene::FrameMediaResult media = scene::load_frame_media(frame, st.pool, *st.comp);
  if (media.camera_drawn) st.comp->render_with_camera(frame.framed_camera, frame.scene);
  else st.comp->render(frame.scene);
  // Only the asked form is filled in; the other members of `out` keep what they held.
  if (form == FrameForm::rgba) {
    if (auto ok = st.comp->read_rgba(out.rgba); !ok)
      return std::unexpected(GpuFailure{GpuFailure::Kind::readback_failed, ok.error()});
    return {};
  }
  if (auto ok = st.comp->pack_nv12(st.nv12); !ok)
    return std::unexpected(GpuFailure{GpuFailure::Kind::readback_failed, ok.error()});
  out.luma = std::move(st.nv12.luma);
  out.chroma = std::move(st.nv12.chroma);
  // The planes were moved out to the caller, so they are put back to a known empty state before
  // the next frame is packed.
  st.nv12.luma.clear();
  st.nv12.chroma.clear();
  return {};
}

struct ProjectSound::State {
  audio::AudioMixer mixer;
};

ProjectSound::ProjectSound(const qm_core::model::project::Project& project)
    : state_(std::make_unique<State>(State{audio::AudioMixer::make(project)})) {}
ProjectSound::~ProjectSound() = default;

bool ProjectSound::has_sound() {
  const auto& m = state_->mixer;
  return !m.sources.empty() || !m.one_shots.empty() || !m.room_tone_beds.empty();
}

// The mixer keeps its readers between calls, so blocks asked for in order can carry on where the
// last one ended.
std::vector<float> ProjectSound::render(std::int64_t position_us, std::size_t frames) {
  return state_->mixer.render(qm_core::Time{position_us}, frames);
}

}  // namespace qm_engine::export_
