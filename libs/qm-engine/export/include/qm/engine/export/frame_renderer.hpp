// One moment of a project as a still picture, off screen: the scene built at a time, drawn by
// the renderer's own compositor and read back as RGBA, PNG, NV12 or JPEG. The compositor and
// the decoder pool are kept between calls, so consecutive frames cost only scene and draw.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qm/core/model/project/project.hpp"
#include "qm/engine/caches/caches.hpp"
#include "qm/engine/decode/decoded_frame.hpp"
#include "qm/engine/decode/pool.hpp"
#include "qm/engine/export/frame_loop.hpp"
#include "qm/engine/export/thumbnail.hpp"
#include "qm/engine/gpu/context.hpp"
#include "qm/engine/scene/frame_scene.hpp"

namespace qm_engine::compositor {
class Compositor;
struct CompositorError;
}  // namespace qm_engine::compositor

namespace qm_engine::export_ {

struct JpegFailure {
  thumbnail::Error error;
  bool operator==(const JpegFailure&) const = default;
};
struct PngFailure {
  std::string cause;
  bool operator==(const PngFailure&) const = default;
};
using RenderError = std::variant<GpuFailure, JpegFailure, PngFailure>;

std::string to_text(const RenderError& error);

// How much an export may hold at once. Lean: an export that shares its process with the window
// draws one frame at a time and reads its media leanly (`DecoderPool::set_lean`); the frames
// are the same.
enum class FrameMemory : std::uint8_t { ample, lean };

class FrameRenderer {
 public:
  static std::expected<FrameRenderer, RenderError> create(std::uint32_t width,
                                                          std::uint32_t height);
  // On the given device instead of the shared one.
  static std::expected<FrameRenderer, RenderError> create(const gpu::GpuContext& ctx,
                                                          std::uint32_t width,
                                                          std::uint32_t height);
  // For an export: where only a software device can start and none has yet, the device starts
  // at the first frame that needs a GPU pass (`Compositor::open_on_first_draw`). One that can't
  // start fails that frame with the failure opening would have given.
  static std::expected<FrameRenderer, RenderError> create_for_export(std::uint32_t width,
                                                                     std::uint32_t height);
  FrameRenderer(FrameRenderer&&) noexcept;
  FrameRenderer& operator=(FrameRenderer&&) noexcept;
  ~FrameRenderer();

  // Frames every renderer of the process has begun to draw so far.
  static std::uint64_t frames_begun();

  // Decoders read ahead and keep to export order, as a long run of consecutive frames wants.
  void prepare_for_export(FrameMemory memory = FrameMemory::ample);

  std::uint32_t width() const;
  std::uint32_t height() const;
  // The time its frames have cost so far, by step.
  DrawTimes draw_times() const;
  // Whether the GPU device it draws on was lost or given up: it draws nothing more, and a
  // renderer made now gets a new device.
  bool device_lost() const;
  // Whether its device has started (see `create_for_export`).
  bool device_started() const;

  // Whether its planes are packed by GPU passes (else by the processor from the read-back);
  // on by default except on a software device.
  bool packs_on_gpu() const;
  void set_packs_on_gpu(bool on);

  // Off: footage covering the canvas under layers is drawn with them, never laid under them
  // (see `Compositor::lay_layers_over_footage`). On by default.
  void set_layers_over_footage(bool on);
  // Off: a clip effect that washes a flat colour over its clip is drawn by the effect's passes,
  // not as that colour (see `Compositor::draw_washes_as_quads`). On by default.
  void set_washes_as_quads(bool on);

  // On: the canvas background is left out, so only the layers cover the picture (see-through
  // video). Off by default.
  void set_background_left_out(bool on);

  // What the frames read from files, looked up once for a run of frames of one project; none
  // (the default) looks them up before each frame.
  void set_frame_facts(std::optional<scene::FrameFacts> facts);

  // The caches its frames keep, its own: bound to the thread while it builds and draws.
  caches::Caches& caches();
  // The decoders its frames read from (the live preview steers proxies through it).
  decode::pool::DecoderPool& decoder_pool();

  // Straight-alpha RGBA, width x height x 4.
  std::expected<std::vector<std::uint8_t>, RenderError> render_rgba(
      const qm_core::model::project::Project& project, std::int64_t time_us);
  std::expected<decode::DecodedFrame, RenderError> render_nv12(
      const qm_core::model::project::Project& project, std::int64_t time_us);
  std::expected<std::vector<std::uint8_t>, RenderError> render_png(
      const qm_core::model::project::Project& project, std::int64_t time_us);
  // Never wider than the renderer.
  std::expected<std::vector<std::uint8_t>, RenderError> render_jpeg(
      const qm_core::model::project::Project& project, std::int64_t time_us);

  // The export loop's form: planes or RGBA moved into `out`.
  std::expected<void, GpuFailure> render_into(const qm_core::model::project::Project& project,
                                              std::int64_t time_us, FrameForm form,
                                              FramePicture& out);

  // Frames in flight: `begin_frame` builds and draws a frame and queues its read-back without
  // waiting; `finish_frame` hands over the oldest frame begun, so the newest frames are drawn
  // while the oldest is read back and packed, and only the oldest is waited for. At most
  // `frames_in_flight` are begun and not yet finished (the compositor's read-backs are a ring
  // of as many); `render_into` needs none.
  static constexpr std::size_t frames_in_flight = 3;
  std::expected<void, GpuFailure> begin_frame(const qm_core::model::project::Project& project,
                                              std::int64_t time_us, FrameForm form);
  std::expected<void, GpuFailure> finish_frame(FramePicture& out);

  struct State;

 private:
  explicit FrameRenderer(std::unique_ptr<State> state);
  static std::expected<FrameRenderer, RenderError> made(
      std::expected<std::unique_ptr<compositor::Compositor>, compositor::CompositorError> comp,
      std::uint32_t width, std::uint32_t height);
  std::unique_ptr<State> state_;
};

}  // namespace qm_engine::export_
