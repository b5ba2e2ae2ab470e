// A project as the export loop's sources: frames built by the scene builder, their media loaded
// from a decoder pool made for this export, drawn and read back by the compositor; sound from
// the program mix.
#pragma once

#include <memory>
#include <optional>

#include "qm/core/model/project/project.hpp"
#include "qm/engine/export/frame_loop.hpp"
#include "qm/engine/export/frame_renderer.hpp"

namespace qm_engine::export_ {

// The timeline's end: the largest clip start + duration (0 without clips).
std::int64_t timeline_end_us(const qm_core::model::project::Project& project);

class ProjectFrames final : public FrameSource {
 public:
  // The project must outlive the source. A lean source has one frame in flight.
  explicit ProjectFrames(const qm_core::model::project::Project& project,
                         FrameMemory memory = FrameMemory::ample);
  ~ProjectFrames() override;

  std::vector<std::string> missing_media(std::span<const Range> ranges) override;
  std::optional<DrawTimes> draw_times() const override;
  std::expected<void, GpuFailure> open(Size size) override;
  std::expected<void, GpuFailure> render(std::int64_t time_us, FrameForm form,
                                         FramePicture& out) override;
  std::size_t frames_in_flight() const override;
  std::expected<void, GpuFailure> begin(std::int64_t time_us, FrameForm form) override;
  std::expected<void, GpuFailure> finish(FramePicture& out) override;
  // Where the GPU packs planes: on a software device the writer converts the read-back on
  // its own thread, beside the drawing, for less than the packing passes cost.
  bool packs_yuva() const override;
  // The project's cover: a frame of the project, or its cover picture in the project's frame.
  std::expected<bool, std::string> prepare_cover() override;
  std::expected<void, GpuFailure> render_cover(FrameForm form, FramePicture& out) override;
  // Requests, as urgent, the flow every Smooth slow-motion clip needs.
  void prefetch_flow() override;
  // Turns every large animation of the project into the video it is read through.
  bool prepare_media(const std::stop_token& stop) override;

 private:
  struct State;
  const qm_core::model::project::Project& project_;
  FrameMemory memory_;
  std::unique_ptr<State> state_;
};

class ProjectSound final : public SoundSource {
 public:
  explicit ProjectSound(const qm_core::model::project::Project& project);
  ~ProjectSound() override;
  bool has_sound() override;
  std::vector<float> render(std::int64_t position_us, std::size_t frames) override;
  // The mix's peak within -12..0 dB while its limiting is on or its loudness is levelled.
  std::optional<float> peak_guard_db() override;
  // With a loudness target: measures the span and levels every later render to the target.
  void prepare(std::int64_t start_us, std::int64_t end_us) override;
  // After `prepare`: the span's loudness before levelling, the gain applied, the ceiling the
  // limiter holds and what the levelled mix measures (when known); none when the project has no
  // target or nothing could be measured.
  struct Levelling {
    double measured_lufs = 0;
    float gain = 1;
    float ceiling_db = 0;
    std::optional<double> levelled_lufs;
  };
  std::optional<Levelling> levelling() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace qm_engine::export_
