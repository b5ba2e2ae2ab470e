/*
 * Fetches the still picture that a generation starts from or ends on, from a picture file or from
 * a clip at a moment on the timeline. A reference is read first, then the clip's snapshot is
 * taken, the timeline moment is mapped to a time in the media file, and that frame is decoded to
 * RGBA. Failures come back as sentences meant for the caller. Times are in µs throughout.
 */
#include "tools/cloud/frame_refs.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>

#include <nlohmann/json.hpp>

#include "qm/core/model/clip/time_map.hpp"
#include "qm/core/text/utf8.hpp"
#include "tools/json_access.hpp"
#include "tools/watch/inspect.hpp"

namespace qm_mcp::generate {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_engine::sprite::Picture;

namespace {

constexpr std::int64_t k_frame_us = 33'333;  // one frame at 30 a second

// Rounded to the nearest µs, halves away from zero; not a number is 0, the rest saturates.
std::int64_t whole_us(double v) {
  // Casting a double outside the signed 64-bit range is undefined, so such values have to be
  // caught before the cast. The upper bound is the last double below 2^63, and the lower one is
  // -2^63 itself.
  if (std::isnan(v)) return 0;
  const double r = std::round(v);
  if (r >= 9.2233720368547748e18) return std::numeric_limits<std::int64_t>::max();
  if (r <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

std::string_view end_word(FrameEnd end) { return end == FrameEnd::first ? "first" : "last"; }

// "time" when it is an integer within the signed 64-bit range.
std::optional<std::int64_t> reference_time(const json& reference) {
  const json* t = tools::member(reference, "time");
  if (!t || !t->is_number_integer()) return std::nullopt;
  // A time too large for a signed value is treated as not given, like a fraction or a string, and
  // the caller then uses its default moment.
  if (t->is_number_unsigned()) {
    const auto v = t->get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::nullopt;
    return static_cast<std::int64_t>(v);
  }
  return t->get<std::int64_t>();
}

}  // namespace

// Takes a clip at 2,000,000 lasting 4,000,000 µs, source_in 1,000,000, at normal speed: 3,000,000
// is offset 1,000,000 and gives 2,000,000 in the file. Reversed, the offset is mirrored to
// 3,966,667 - 1,000,000 = 2,966,667, which gives 3,966,667.
std::int64_t shown_source_time(const qm_core::model::clip::Clip& clip, std::int64_t at) {
  // Moments outside the clip are pulled to its first or last µs. A clip of zero length gets a last
  // offset of 0, which keeps the clamp's bounds in order.
  const std::int64_t last_offset = std::max<std::int64_t>(clip.duration.us, 1) - 1;
  const std::int64_t offset = std::clamp<std::int64_t>(at - clip.start.us, 0, last_offset);
  const auto map = clip.time_map();
  const std::int64_t shown =
      whole_us(qm_core::model::timing::source_offset(map, static_cast<double>(offset)));
  const std::int64_t span =
      whole_us(qm_core::model::timing::source_offset(map, static_cast<double>(clip.duration.us)));
  // The latest time allowed is one frame before the end of the source span, so a frame still
  // starts there; a span of one frame or less leaves only 0.
  const std::int64_t last_frame = span > k_frame_us ? span - k_frame_us : 0;
  std::int64_t source = std::clamp<std::int64_t>(shown, 0, last_frame);
  if (clip.reverse) source = last_frame - source;
  return source + clip.source_in.us;
}

std::expected<Picture, std::string> grab_clip_frame(const ClipSnapshot& snapshot, std::int64_t at) {
  std::error_code ec;
  // Checked first so that a moved or deleted file is named as such and not reported as a decoding
  // failure.
  if (!fs::exists(snapshot.media_path, ec))
    return std::unexpected("its file is missing: " +
                           qm_core::text::utf8::lossy(snapshot.media_path));
  // A still looks the same throughout its clip, so the moment asked for plays no part.
  if (snapshot.kind == qm_core::model::media::MediaKind::image) {
    auto picture = read_picture_file(snapshot.media_path);
    if (!picture) return std::unexpected("can't read the picture: " + picture.error());
    return picture;
  }
  const std::int64_t times[] = {shown_source_time(snapshot.clip, at)};
  auto frames = watch::inspect::frames_at(snapshot.media_path, times, 1920);
  if (frames.empty()) return std::unexpected(std::string("couldn't read a frame from the video"));
  const auto rgb = watch::inspect::nv12_to_rgb(frames.front().second);
  // The byte count, width × height × 3, is computed with overflow checks and compared with the
  // data received, so the copy below stays within it. A 1920×1080 frame needs 6,220,800 bytes; a
  // frame of no size is refused.
  std::size_t need = 0;
  if (__builtin_mul_overflow(std::size_t{rgb.width}, std::size_t{3}, &need) ||
      __builtin_mul_overflow(need, std::size_t{rgb.height}, &need) || need > rgb.pixels.size() ||
      need == 0)
    return std::unexpected(std::string("the frame came back garbled"));
  Picture out;
  out.width = rgb.width;
  out.height = rgb.height;
  out.pixels.resize(std::size_t{rgb.width} * rgb.height * 4);
  // Three bytes a pixel become four, with alpha at 255 because a video frame is fully opaque.
  for (std::size_t i = 0, n = std::size_t{rgb.width} * rgb.height; i < n; ++i) {
    out.pixels[i * 4] = rgb.pixels[i * 3];
    out.pixels[i * 4 + 1] = rgb.pixels[i * 3 + 1];
    out.pixels[i * 4 + 2] = rgb.pixels[i * 3 + 2];
    out.pixels[i * 4 + 3] = 255;
  }
  return out;
}

// A file takes precedence when both file and clip_id are given. A file yields its picture alone,
// while a clip also hands back its snapshot, so the caller needn't take another.
std::expected<FrameRef, std::string> read_frame_ref(ToolHost& host, const json* reference,
                                                    FrameEnd end) {
  const std::string word(end_word(end));
  if (!reference || reference->is_null())
    return std::unexpected("give the `" + word + "` frame: {clip_id, time?} or {file}");
  if (const std::string* file = tools::text_member(*reference, "file")) {
    auto picture = read_picture_file(*file);
    if (!picture) return std::unexpected("can't read the " + word + " picture: " + picture.error());
    return FileFrame{std::move(*picture)};
  }
  const std::string* id = tools::text_member(*reference, "clip_id");
  if (!id) return std::unexpected("the `" + word + "` frame needs a clip_id or a file");
  auto snap = clip_snapshot(host, *id);
  if (!snap) return std::unexpected(snap.error());
  const auto& c = snap->clip;
  // Without a usable time, the first frame is the clip's start and the last is its final µs: a
  // start of 2,000,000 and a duration of 4,000,000 give 5,999,999. The end itself already lies
  // outside the clip.
  const std::int64_t at =
      reference_time(*reference)
          .value_or(end == FrameEnd::first ? c.start.us : c.start.us + c.duration.us - 1);
  // The frame has to be taken before the return below, which moves the snapshot away and leaves c
  // referring to a moved-from clip.
  auto picture = grab_clip_frame(*snap, at);
  if (!picture) return std::unexpected(picture.error());
  return ClipFrame{std::move(*picture), std::move(*snap)};
}

}  // namespace qm_mcp::generate
