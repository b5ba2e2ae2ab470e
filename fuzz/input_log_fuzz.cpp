// The input-log reader on any text, and what reads a log. The reader takes the log or refuses it
// with a message; a log it takes is checked against a recording of 3 s, resampled, smoothed and
// drawn (pointer, click ripples, key chips) at every tenth of a second of it. The work stays
// bounded by the recording, not by the times the log holds: the resampling keeps to the
// recording's own samples, and a frame draws at most a ripple a click, one pointer and the chips
// its style allows.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "input_log/input_log.hpp"
#include "scene/input_overlay.hpp"

namespace {

namespace scene = qm_engine::scene;
namespace presentation = qm_core::model::presentation;

constexpr std::int64_t kLength = 3'000'000;  // µs of the recording
constexpr std::int64_t kFrameStep = 100'000;

void resamples_within_the_recording(const qm_engine::input_log::InputLog& log) {
  const auto track = qm_engine::input_log::pointer_track_resample(log.moves, 5, kLength);
  if (track.size() > std::size_t(kLength / 200'000 + 1))
    qm_fuzz::fail("more samples than the recording holds", std::to_string(track.size()));
  for (const auto& p : track) {
    if (!(p.seconds >= 0 && p.seconds <= double(kLength) / 1e6))
      qm_fuzz::fail("a sample outside the recording", std::to_string(p.seconds));
    if (!(p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1))
      qm_fuzz::fail("a sample's shares outside 0..1");
  }
  // Moves all within the recording are sampled from the first to the last.
  if (!log.moves.empty() && !qm_engine::input_log::time_outside(log, kLength, 0) &&
      track.size() != std::size_t((log.moves.back().t - log.moves.front().t) / 200'000 + 1))
    qm_fuzz::fail("a log within the recording sampled short", std::to_string(track.size()));
}

void draws_a_bounded_frame(const qm_engine::input_log::InputLog& log, std::int64_t t) {
  const scene::OverlayFrame frame{640, 360, 0.5f, 1.8f, false};
  scene::RecordingPlacement placement;
  placement.width = 0.8f;
  placement.height = 0.8f;
  placement.rotation = 0.1f;
  presentation::CursorStyle pointer;  // the recorded cursor images, smoothed, hiding when idle
  presentation::CursorStyle ring;
  ring.look = presentation::CursorLook::ring;
  ring.click_ring = true;
  ring.auto_hide = false;
  ring.motion = presentation::CursorMotion::slow;
  const scene::LoopGlide glide{t / 2, 0.5f};
  for (const auto* style : {&pointer, &ring}) {
    qm_engine::draw_list::Scene s;
    scene::draw_cursor(s, log, "/nowhere/screen-1.input.json", t, placement, 2, frame, *style, {},
                       style == &ring ? std::optional(glide) : std::nullopt);
    if (s.quads.size() + s.overlay_quads.size() > log.clicks.size() + 1)
      qm_fuzz::fail("more quads than ripples and a ring");
    if (s.sprites.size() > 1) qm_fuzz::fail("more than one pointer picture");
  }
  presentation::KeysStyle keys;
  keys.unmodified = true;
  qm_engine::draw_list::Scene s;
  scene::draw_key_chips(s, log, t, keys, frame);
  if (s.sprites.size() > keys.max_chips) qm_fuzz::fail("more chips than the style allows");
  const auto p0 = qm_engine::input_log::pointer_position_at(log.moves, t);
  const auto smoothed = qm_engine::input_log::smoothed_pointer_at(log, t, 0.07f);
  if (p0.has_value() != smoothed.has_value()) qm_fuzz::fail("smoothing lost or made a pointer");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto read = qm_engine::input_log::read_input_log(qm_fuzz::as_text(data, size));
  if (!read) {
    if (read.error().empty()) qm_fuzz::fail("a refusal without a message");
    return 0;
  }
  static_cast<void>(qm_engine::input_log::cursor_file_elsewhere(*read));
  resamples_within_the_recording(*read);
  for (std::int64_t t = 0; t <= kLength; t += kFrameStep) draws_a_bounded_frame(*read, t);
  return 0;
}
