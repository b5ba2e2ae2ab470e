/*
 * Feeds an export its pictures and its sound from a project. Pictures come from a renderer that
 * exists only after open succeeds, drawn in one call by render or split between begin and finish;
 * the cover is a project of its own that prepare_cover has to make before render_cover. Sound is
 * mixed through caches the sound object owns, bound anew in each call that builds or runs a mixer,
 * and prepare decides whether a span is levelled to a loudness target.
 */
#include "qm/engine/export/project_source.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "qm/engine/audio/loudness_match.hpp"
#include "qm/engine/audio/mixer.hpp"
#include "qm/engine/caches/caches.hpp"
#include "qm/engine/export/entry_steps.hpp"
#include "qm/engine/export/export_source.hpp"
#include "qm/engine/export/frame_renderer.hpp"
#include "qm/core/logic/canvas.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/engine/flow/plan.hpp"
#include "qm/engine/memory/heap.hpp"
#include "qm/engine/picture/animated.hpp"
#include "qm/engine/stabilize/registry.hpp"
#include "generators/audio_levels.hpp"

namespace qm_engine::export_ {

// The latest clip end wins, whatever order the clips are in: ends at 7 s and 4 s give 7'000'000. A
// timeline without clips gives 0.
std::int64_t timeline_end_us(const qm_core::model::project::Project& project) {
  std::int64_t end = 0;
  for (const auto& c : project.timeline.clips)
    end = std::max(end, qm_core::model::timeline::clip_end(c).us);
  return end;
}

struct ProjectFrames::State {
  // Empty until open succeeds; the drawing calls test it and answer with an error instead of
  // drawing.
  std::optional<FrameRenderer> renderer;
  std::optional<qm_core::model::project::Project> cover;
  std::int64_t cover_time_us = 0;
};

ProjectFrames::ProjectFrames(const qm_core::model::project::Project& project, FrameMemory memory)
    : project_(project), memory_(memory), state_(std::make_unique<State>()) {}
ProjectFrames::~ProjectFrames() {
  if (!state_ || !state_->renderer) return;
  // The renderer's decoders, pictures and frames go with it, after the encoder's buffers: what
  // the export freed is handed back at once rather than kept by the heaps for the next one.
  state_.reset();
  memory::give_back_free_heap();
}

std::vector<std::string> ProjectFrames::missing_media(std::span<const Range> ranges) {
  return check_media(project_, ranges);
}

std::optional<DrawTimes> ProjectFrames::draw_times() const {
  if (!state_->renderer) return std::nullopt;
  return state_->renderer->draw_times();
}

std::expected<void, GpuFailure> ProjectFrames::open(Size size) {
  auto renderer = FrameRenderer::create_for_export(size.width, size.height);
  if (!renderer) return std::unexpected(std::get<GpuFailure>(renderer.error()));
  renderer->prepare_for_export(memory_);
  {
    // The binding lasts for this block only, so it has ended before the renderer it was made from
    // is moved into the state.
    const caches::Bound bound(renderer->caches());
    renderer->set_frame_facts(scene::frame_facts(project_));
    // Exported frames must find sound-reactive generators' level tracks ready in the renderer's
    // caches, not still being worked out in the background as a preview would leave them.
    audio_levels::prewarm(project_);
  }
  // Stored last, once the renderer is fully set up: when creating it fails, the state stays as it
  // was.
  state_->renderer.emplace(std::move(*renderer));
  return {};
}

std::expected<void, GpuFailure> ProjectFrames::render(std::int64_t time_us, FrameForm form,
                                                      FramePicture& out) {
  if (!state_->renderer)
    return std::unexpected(GpuFailure{GpuFailure::Kind::device_unavailable, "not opened"});
  // Straight RGBA and its planes are the see-through video's forms, which leave the background
  // out.
  state_->renderer->set_background_left_out(form != FrameForm::nv12);
  return state_->renderer->render_into(project_, time_us, form, out);
}

std::size_t ProjectFrames::frames_in_flight() const {
  // Lean memory allows one frame to be begun and not yet finished; otherwise the renderer's own
  // number holds.
  return memory_ == FrameMemory::lean ? 1 : FrameRenderer::frames_in_flight;
}

std::expected<void, GpuFailure> ProjectFrames::begin(std::int64_t time_us, FrameForm form) {
  if (!state_->renderer)
    return std::unexpected(GpuFailure{GpuFailure::Kind::device_unavailable, "not opened"});
  // Set before each draw, because render, begin and render_cover share one renderer and may ask
  // for different forms.
  state_->renderer->set_background_left_out(form != FrameForm::nv12);
  return state_->renderer->begin_frame(project_, time_us, form);
}

std::expected<void, GpuFailure> ProjectFrames::finish(FramePicture& out) {
  if (!state_->renderer)
    return std::unexpected(GpuFailure{GpuFailure::Kind::device_unavailable, "not opened"});
  return state_->renderer->finish_frame(out);
}

bool ProjectFrames::packs_yuva() const {
  return state_->renderer && state_->renderer->packs_on_gpu();
}

// False means there is no cover, which is not an error; an error carries the text of why the
// cover's project couldn't be made. After true, the project and its time are in the state for
// render_cover.
std::expected<bool, std::string> ProjectFrames::prepare_cover() {
  const auto source = cover_source(project_);
  if (!source) return false;
  auto made = export_source_project(project_, *source);
  if (!made) return std::unexpected(std::move(made.error()));
  state_->cover = std::move(made->first);
  state_->cover_time_us = made->second;
  return true;
}

std::expected<void, GpuFailure> ProjectFrames::render_cover(FrameForm form, FramePicture& out) {
  if (!state_->renderer || !state_->cover)
    return std::unexpected(GpuFailure{GpuFailure::Kind::device_unavailable, "no cover prepared"});
  state_->renderer->set_background_left_out(form != FrameForm::nv12);
  return state_->renderer->render_into(*state_->cover, state_->cover_time_us, form, out);
}

void ProjectFrames::prefetch_flow() {
  flow::prefetch_project(project_);
  // Stabilised clips export with their corrections: their analyses finish first.
  stabilize::wait_for_project(project_);
}

// Converts large animated pictures to video ahead of the frames that need them. False means only
// that the caller asked to stop: a picture that can't be probed, or isn't large, is passed over.
bool ProjectFrames::prepare_media(const std::stop_token& stop) {
  for (const auto& media : project_.media) {
    if (!qm_core::logic::may_be_animated_image(media.path)) continue;
    const auto info = animated::probe(media.path);
    if (!info || !info->large) continue;
    animated::ConvertControl control;
    // Hands the stop request to the conversion itself, so that a stop needn't wait for the next
    // picture in the list.
    control.stop = [&stop] { return stop.stop_requested(); };
    const auto made = animated::video_path(media.path, control);
    // Any other failure leaves the frames to read the picture itself, as they would.
    if (!made && made.error() == animated::kConversionStopped) return false;
  }
  return true;
}

struct ProjectSound::State {
  // The export's own caches of decoded sound files, bound while it mixes (declared first: the
  // mixer's sounds are shared with them).
  caches::Caches caches;
  audio::AudioMixer mixer;
  // A copy taken when the sound is made, so later changes to the project's mix don't reach it.
  qm_core::model::presentation::MixStyle mix;
  // Kept only with a loudness target: measuring builds mixers of its own.
  std::optional<qm_core::model::project::Project> project;
  // Empty until prepare makes one, and it stays empty without a loudness target; render then uses
  // the mixer alone.
  std::optional<audio::LoudnessLeveller> leveller;
};

ProjectSound::ProjectSound(const qm_core::model::project::Project& project)
    : state_(std::make_unique<State>()) {
  const caches::Bound bound(state_->caches);
  state_->mixer = audio::AudioMixer::make(project);
  state_->mix = project.presentation.mix;
  if (state_->mix.loudness) state_->project = project;
}
ProjectSound::~ProjectSound() = default;

// Judged by what the mixer holds, not by how loud it is: a source that plays silence still counts
// as sound.
bool ProjectSound::has_sound() {
  const auto& m = state_->mixer;
  return !m.sources.empty() || !m.one_shots.empty() || !m.room_tone_beds.empty();
}

// The answer can change with prepare: when the mix has no limit of its own, a ceiling is given
// only while there is a leveller. A peak that is not a number counts as -1 dB and is tested first,
// since clamp would let it through; others are held within -12 to 0, so 3 gives 0.
std::optional<float> ProjectSound::peak_guard_db() {
  const auto& mix = state_->mix;
  if (!mix.limit && !state_->leveller) return std::nullopt;
  return std::isnan(mix.peak) ? -1.0f : std::clamp(mix.peak, -12.0f, 0.0f);
}

// Call this for a span before rendering it. The leveller of an earlier span is dropped first, so
// its gain can't carry over to this one.
void ProjectSound::prepare(std::int64_t start_us, std::int64_t end_us) {
  const caches::Bound bound(state_->caches);
  state_->leveller.reset();
  if (!state_->project || !state_->mix.loudness) return;
  // The same rule as in peak_guard_db; the two must change together, or the leveller would aim at
  // another ceiling than the one reported.
  const float peak =
      std::isnan(state_->mix.peak) ? -1.0f : std::clamp(state_->mix.peak, -12.0f, 0.0f);
  state_->leveller = audio::LoudnessLeveller::make(*state_->project, start_us, end_us,
                                                   *state_->mix.loudness, peak);
}

std::optional<ProjectSound::Levelling> ProjectSound::levelling() const {
  if (!state_->leveller) return std::nullopt;
  const auto& l = *state_->leveller;
  return Levelling{l.measured_lufs(), l.gain(), l.ceiling_db(), l.levelled_lufs()};
}

std::vector<float> ProjectSound::render(std::int64_t position_us, std::size_t frames) {
  const caches::Bound bound(state_->caches);
  // Both paths draw on the same mixer; the leveller is lent it for the call.
  if (state_->leveller)
    return state_->leveller->render(state_->mixer, qm_core::Time{position_us}, frames);
  return state_->mixer.render(qm_core::Time{position_us}, frames);
}

}  // namespace qm_engine::export_
