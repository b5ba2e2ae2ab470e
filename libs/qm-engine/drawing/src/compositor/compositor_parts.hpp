#pragma once

// What the compositor's source files share: the pictures laid over the read-back, frame to
// frame, and two small helpers.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "compositor/footage_copy.hpp"
#include "compositor/laid_pictures.hpp"
#include "qm/engine/compositor/compositor.hpp"

namespace qm_engine::compositor {

struct Compositor::LaidFrames {
  std::vector<LaidPicture> drawn_last;
  std::array<std::vector<LaidPicture>, kReadbacksInFlight> queued;
  std::vector<std::uint8_t> rows;  // a read-back copied to lay pictures over before packing
  std::uint64_t rows_base = 0;      // the kept base `rows` was copied from, if any
  std::vector<CopyBox> rows_laid;   // where pictures were laid over it
  // Footage laid over the read-back: the video layers (by index) left out of the last frame's
  // passes, and the pictures that carried their pixels, reused once nothing holds them.
  std::vector<std::uint8_t> footage;
  bool camera = false;  // the framed video, likewise
  std::vector<std::shared_ptr<LaidFootage>> footage_pictures;
  // The base: the layers of a frame whose footage was laid, as drawn (`drawn`, with the
  // footage's boxes) and, once its read-back came, as read (`kept`, premultiplied rows
  // `rgba_pitch_` apart). A frame with the same layers is made over the kept copy.
  std::uint64_t drawn = 0, kept = 0, made = 0;
  std::vector<CopyBox> drawn_boxes;
  std::vector<std::uint8_t> kept_rows;
  // Bases of frames that left nothing to draw but the clear colour, made on the processor
  // (rows `rgba_pitch_` apart, the same texel throughout; none until first read), the newest
  // last: as many as the frames that may be read at once use.
  struct ClearedBase {
    std::uint64_t base = 0;
    std::uint32_t texel = 0;  // `gpu::pack_rgba8`'s bytes
    std::vector<std::uint8_t> rows;
  };
  std::vector<ClearedBase> cleared;
  // The last frame was made over base `drawn` without drawing (its read-back reads `kept`, or
  // its cleared base).
  bool over_base = false;
  std::uint64_t made_over = 0;
  // The NV12 planes of base `packed_base` as kept, before any picture is laid over it.
  std::uint64_t packed_base = 0;
  std::vector<std::uint8_t> base_luma, base_chroma;
  // This frame's footage lies under its layers (`LaidPicture::under`); how many frames so far;
  // whether base `drawn` was drawn so. Per block row of base `spans_base`, the columns where its
  // layers are not clear.
  bool under = false, drawn_under = false;
  std::uint64_t under_frames = 0;
  // Frames packed as their lone footage's planes (`LaidPicture::alone`).
  std::uint64_t alone_frames = 0;
  std::uint64_t spans_base = 0;
  std::vector<PlaneSpan> base_spans;
  // This frame's colour washes (`washes_as_quads`): each quad's index and the picture it
  // washes. The step of the one washed over the footage's planes instead of drawn, if any; a
  // wash left among the layers, which then change with it.
  std::vector<std::pair<std::uint32_t, draw_list::EffectInput>> washes;
  std::optional<std::size_t> wash_step;
  bool wash_drawn = false;

  // `rows` made the read-back `read` (`size` bytes, rows `pitch` apart) for `laying` to be laid
  // over.
  void copy_rows(const OutputReadback& ticket, const std::uint8_t* read, std::size_t size,
                 std::span<const LaidPicture> laying, std::uint32_t pitch, std::uint32_t width,
                 std::uint32_t height);
};

// A line of the compositor's on the error stream.
void log_line(const std::string& text);

// The blend mode a record's value names (1 to 6), 0 for normal.
int blend_index(float value);

}  // namespace qm_engine::compositor
