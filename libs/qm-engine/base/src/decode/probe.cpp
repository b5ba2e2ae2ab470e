#include "qm/engine/decode/probe.hpp"

extern "C" {
#include <libavutil/display.h>
}

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "decode/av_util.hpp"
#include "files/regular_file.hpp"
#include "input_log/input_log.hpp"
#include "qm/engine/gpu/gpu.hpp"
#include "qm/engine/memory/shortage.hpp"
#include "qm/engine/audio/beats.hpp"
#include "qm/engine/decode/window_corner.hpp"
#include "qm/engine/picture/picture.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/engine/picture/animated.hpp"

namespace qm_engine::probe {
namespace {

namespace av = decode::av;
using qm_core::model::clip::FootageKind;

ProbeError ffmpeg_error(int code) {
  return ProbeError{ProbeError::Kind::ffmpeg, code, av::error_text(code)};
}
ProbeError no_streams() { return ProbeError{ProbeError::Kind::no_streams, 0, {}}; }

bool still_demuxer(const AVFormatContext* in) {
  static constexpr std::string_view names[] = {"gif",      "image2",    "png_pipe",  "bmp_pipe",
                                               "svg_pipe", "jpeg_pipe", "webp_pipe", "tiff_pipe"};
  std::string_view n = in->iformat && in->iformat->name ? in->iformat->name : "";
  return std::find(std::begin(names), std::end(names), n) != std::end(names);
}

std::int64_t round_half_away(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(v);
  if (r >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (r <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

std::uint16_t rotation_of(const AVStream* st) {
  size_t size = 0;
  const std::uint8_t* m = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
  if (!m || size < 8) return 0;
  std::int32_t m0 = 0, m1 = 0;
  std::memcpy(&m0, m, 4);
  std::memcpy(&m1, m + 4, 4);
  const double theta = std::atan2(static_cast<double>(m1), static_cast<double>(m0)) * 180.0 / M_PI;
  double q = std::round(theta / 90.0);
  if (std::isnan(q)) q = 0;
  q = std::clamp(q, -2147483648.0, 2147483647.0);
  const auto quarter = static_cast<std::int32_t>(q);
  return static_cast<std::uint16_t>((static_cast<std::uint32_t>(quarter) & 3u) * 90u);
}

// Size, footage kind and alpha from the stream's own decoder; false when it does not open.
bool read_decoder(const AVStream* st, StreamInfo& info) {
  av::Codec ctx = av::open_stream_decoder(st, 1);
  if (!ctx) return false;
  AVRational sar = ctx->sample_aspect_ratio;
  if (!(sar.num > 0 && sar.den > 0)) sar = st->sample_aspect_ratio;
  double w = ctx->width;
  if (sar.num > 0 && sar.den > 0 && sar.num != sar.den) {
    w = std::round(static_cast<double>(ctx->width) * sar.num / sar.den);
  }
  w = std::clamp(w, 0.0, 4294967295.0);
  const auto width = std::max<std::uint32_t>(static_cast<std::uint32_t>(w), 1);
  info.size = std::pair{width, static_cast<std::uint32_t>(std::max(ctx->height, 0))};
  if (ctx->color_trc == AVCOL_TRC_ARIB_STD_B67) {
    info.footage = FootageKind::hlg;
  } else if (ctx->color_trc == AVCOL_TRC_SMPTE2084) {
    info.footage = FootageKind::pq;
  } else {
    info.footage.reset();
  }
  info.has_alpha = av::alpha_capable(ctx->pix_fmt) || av::alpha_tagged(st);
  return true;
}

ProbeError refusal(std::string text) {
  return ProbeError{ProbeError::Kind::ffmpeg, AVERROR_INVALIDDATA, std::move(text)};
}

std::string file_name(const std::string& path) {
  return qm_core::text::utf8::path_text(std::filesystem::path(path).filename());
}

// How far a log's times may stray past either end of its recording: the recorder starts and
// stops its log and its video a moment apart.
constexpr std::int64_t kLogSlack = 60'000'000;

// One size rule for what is drawn: each side within the largest texture the GPU draws (a
// picture is reduced to its drawn size as it is read, but one drawn larger than that would be
// left out of the frame, as a video's would), and the pixels within what a picture's memory
// may take.
std::optional<ProbeError> size_refusal(const std::string& path,
                                       std::pair<std::uint32_t, std::uint32_t> size,
                                       std::string_view what) {
  const auto [w, h] = size;
  if (w > gpu::kMaxTextureDimension2D || h > gpu::kMaxTextureDimension2D)
    return refusal(fmt::format("{} is {} x {} pixels, more than the {} pixels a side {} may have",
                               file_name(path), w, h, gpu::kMaxTextureDimension2D, what));
  if (std::uint64_t(w) * h > sprite::kMostPicturePixels)
    return refusal(
        fmt::format("{} is {} x {} pixels, more than the {:.1f} million pixels {} may have",
                    file_name(path), w, h, double(sprite::kMostPicturePixels) / 1e6, what));
  return std::nullopt;
}

// Whether some pixel of the picture lets what is under it show.
bool see_through(const sprite::Picture& picture) {
  for (std::size_t i = 3; i < picture.pixels.size(); i += 4)
    if (picture.pixels[i] != 255) return true;
  return false;
}

// An animated picture is a video of its own frames, told by the picture reader alone.
StreamInfo animation_streams(const animated::AnimatedInfo& a) {
  StreamInfo info;
  const std::uint64_t length = std::max<std::uint64_t>(a.duration, 1);
  info.duration_us = static_cast<std::int64_t>(
      std::min<std::uint64_t>(a.duration, std::uint64_t(std::numeric_limits<std::int64_t>::max())));
  info.frame_rate = static_cast<double>(a.frame_count) * 1e6 / static_cast<double>(length);
  info.size = std::pair{a.width, a.height};
  info.has_video = true;
  info.has_alpha = a.has_alpha;
  return info;
}

// A recording's log whose times lie past what the recording holds, or that names pictures
// elsewhere on the machine, belongs to some other file: the import says so rather than take it.
// A log that doesn't read at all is left to its readers, which pass it over.
std::optional<ProbeError> log_refusal(const std::string& log_path, const std::string& path,
                                      std::int64_t duration) {
  const auto bytes = files::read_regular(log_path, input_log::kMostLogBytes);
  if (!bytes) return std::nullopt;
  const auto log = input_log::parse_input_log(
      std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!log) return std::nullopt;
  const std::string log_name = file_name(log_path);
  if (const auto t = input_log::time_outside(*log, duration, kLogSlack))
    return refusal(fmt::format(
        "its input log {} has a time at {:.1f} s, which can't belong to {}: the video lasts "
        "{:.1f} s. Move the log out of the folder to add the video without it",
        log_name, double(*t) / 1e6, file_name(path), double(duration) / 1e6));
  if (const auto file = input_log::cursor_file_elsewhere(*log, log_path))
    return refusal(fmt::format(
        "its input log {} names a cursor picture that isn't beside it ({}). Move the log out of "
        "the folder to add the video without it",
        log_name, *file));
  return std::nullopt;
}

}  // namespace

std::string ProbeError::text() const {
  if (kind == Kind::no_streams) return "no video, audio or image in this file";
  return "can't read this file: " + detail;
}

std::expected<StreamInfo, ProbeError> probe_media_streams(const std::string& path) {
  if (auto why = files::not_regular(path)) return std::unexpected(refusal(std::move(*why)));
  // Said as it is: ffmpeg would only find the data of a file with no bytes invalid.
  if (std::error_code ec; std::filesystem::file_size(path, ec) == 0 && !ec)
    return std::unexpected(refusal(file_name(path) + " is empty (0 bytes)"));
  if (const auto animation = animated::probe(path)) {
    // Its frames are drawn as a video's are: the same size rule holds.
    StreamInfo info = animation_streams(*animation);
    if (auto refused = size_refusal(path, *info.size, "an animated picture"))
      return std::unexpected(std::move(*refused));
    return info;
  }
  if (auto refused = animated::refusal(path))
    return std::unexpected(ProbeError{ProbeError::Kind::ffmpeg, 0, std::move(*refused)});
  int err = 0;
  av::Input in = av::open_input(path, err);
  if (!in) return std::unexpected(ffmpeg_error(err));
  StreamInfo info;
  std::pair<std::uint32_t, std::uint32_t> coded{0, 0};  // of the last video stream
  const bool still = still_demuxer(in.get());
  if (const int best = av_find_best_stream(in.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
      best >= 0)
    info.audio_channels = std::max(in->streams[best]->codecpar->ch_layout.nb_channels, 1);
  for (unsigned i = 0; i < in->nb_streams; ++i) {
    const AVStream* st = in->streams[i];
    const AVMediaType type = st->codecpar->codec_type;
    if (type == AVMEDIA_TYPE_AUDIO) {
      info.has_audio = true;
      continue;
    }
    if (type != AVMEDIA_TYPE_VIDEO || (st->disposition & AV_DISPOSITION_ATTACHED_PIC)) continue;
    const AVCodecParameters* par = st->codecpar;
    coded = {std::uint32_t(std::max(par->width, 0)), std::uint32_t(std::max(par->height, 0))};
    // A header declaring an absurd size is not handed to a decoder at all.
    if (av::size_acceptable(par->width, par->height)) read_decoder(st, info);
    info.rotation = rotation_of(st);
    if (st->avg_frame_rate.den != 0)
      info.frame_rate = static_cast<double>(st->avg_frame_rate.num) / st->avg_frame_rate.den;
    info.has_video = true;
  }
  const int best = av_find_best_stream(in.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const AVStream* vs = best >= 0 ? in->streams[best] : nullptr;
  const std::int64_t frames = vs ? vs->nb_frames : 0;
  info.is_picture = info.has_video && !info.has_audio && (still || frames == 1);
  // FFmpeg leaves a PNG too large for its own buffers without a size: its header still has one.
  if (info.is_picture && coded.first == 0)
    if (const auto bytes = files::read_regular(path, std::size_t{256} << 20))
      coded = sprite::png_header_size(*bytes).value_or(coded);
  if (info.has_video)
    if (auto refused = size_refusal(path, coded, info.is_picture ? "a picture" : "a video"))
      return std::unexpected(std::move(*refused));
  if (info.is_picture) {
    // The picture must decode to pixels through the reader that draws it: a bare signature, a
    // 0 x 0 header, a chunk longer than the file, another format's bytes under a picture's
    // name are refused here rather than taken in as a picture of no size that draws nothing.
    // One that may hold transparency is read whole, to see whether any pixel does.
    const std::uint32_t side = info.size ? std::max(info.size->first, info.size->second) : 0;
    const auto picture =
        info.size ? sprite::load_picture(path, info.has_alpha ? side : 16) : std::nullopt;
    if (!picture) {
      if (memory_short())
        return std::unexpected(
            refusal("out of memory: too little was left to read " + file_name(path) +
                    ". Close other programs or ask for less at once, then try again"));
      return std::unexpected(refusal(file_name(path) + " is a picture that can't be decoded"));
    }
    info.has_alpha = info.has_alpha && see_through(*picture);
    info.has_video = false;
    return info;
  }
  std::int64_t from_stream = 0;
  if (vs && info.has_video) {
    if (vs->time_base.den != 0 && vs->duration != AV_NOPTS_VALUE && vs->duration > 0) {
      const __int128 v =
          static_cast<__int128>(vs->duration) * vs->time_base.num * 1000000 / vs->time_base.den;
      from_stream = v > std::numeric_limits<std::int64_t>::max()
                        ? std::numeric_limits<std::int64_t>::max()
                        : static_cast<std::int64_t>(v);
    } else if (frames > 0 && info.frame_rate && *info.frame_rate > 0) {
      from_stream = round_half_away(static_cast<double>(frames) / *info.frame_rate * 1e6);
    }
  }
  if (from_stream > 0) {
    info.duration_us = from_stream;
  } else if (in->duration != AV_NOPTS_VALUE && in->duration > 0) {
    info.duration_us = in->duration;
  }
  if (!info.has_video && !info.has_audio) return std::unexpected(no_streams());
  // A few bytes of header can claim any length: past the limit the file is refused here rather
  // than made a clip no timeline can hold.
  if (info.duration_us && *info.duration_us > kMostMediaDuration)
    return std::unexpected(ProbeError{
        ProbeError::Kind::ffmpeg, AVERROR_INVALIDDATA,
        fmt::format("it says it lasts {} hours, more than the {} hours a video or sound may last",
                    *info.duration_us / 3'600'000'000, kMostMediaDuration / 3'600'000'000)});
  return info;
}

std::optional<std::string> input_log_path(const std::string& path) {
  // The recorder writes each piece's log beside it ("screen-1.input.json" for "screen-1.mp4");
  // older recordings kept one "input.json" in their folder.
  std::error_code ec;
  for (const std::filesystem::path& log :
       {std::filesystem::path(path).replace_extension("input.json"),
        std::filesystem::path(path).parent_path() / "input.json"})
    if (std::filesystem::is_regular_file(log, ec)) return qm_core::text::utf8::path_text(log);
  return std::nullopt;
}

std::optional<std::string> unread_input_log(const qm_core::model::media::MediaRef& entry) {
  if (!entry.input) return std::nullopt;
  auto log = input_log::read_input_log_file(*entry.input);
  if (log) return std::nullopt;
  return fmt::format("{}; {} comes in without its pointer, clicks and keys", log.error(),
                     file_name(entry.path));
}

std::expected<qm_core::model::media::MediaRef, ProbeError> probe_media(const std::string& path) {
  using namespace qm_core::model::media;
  if (path.size() >= 3 && path.compare(0, 3, "qm:") == 0) return std::unexpected(no_streams());
  auto info = probe_media_streams(path);
  if (!info) return std::unexpected(info.error());
  // A large animation is read through a video made of it; making it now spares the first
  // playback the wait. The import goes on whether or not it could be made: the decoder asks
  // again and falls back to the picture itself.
  if (info->has_video && !info->is_picture) {
    if (const auto animation = animated::probe(path); animation && animation->large)
      static_cast<void>(animated::video_path(path));
  }
  MediaRef ref;
  ref.id = qm_core::MediaId::random();
  ref.path = path;
  ref.kind = info->is_picture  ? MediaKind::image
             : info->has_video ? MediaKind::video
                               : MediaKind::audio;
  if (info->size) {
    auto [w, h] = *info->size;
    if (info->rotation == 90 || info->rotation == 270) std::swap(w, h);
    ref.width = w;
    ref.height = h;
  }
  ref.input = input_log_path(path);
  if (ref.input && info->duration_us)
    if (auto refused = log_refusal(*ref.input, path, *info->duration_us))
      return std::unexpected(std::move(*refused));
  // A picture counts as see-through when some pixel of it is; its format alone doesn't say.
  if (ref.kind == MediaKind::image) ref.transparent = info->has_alpha;
  if (ref.kind == MediaKind::video) {
    ref.transparent = info->has_alpha;
    ref.footage = info->footage;
    // A recording (its input log lies beside it) keeps the radius of its window's corners.
    if (ref.input) ref.window_corner = decode::detect_window_corner(path);
  }
  std::error_code ec;
  const auto bytes = std::filesystem::file_size(path, ec);
  if (!ec) ref.bytes = bytes;
  if (ref.kind != MediaKind::image && info->duration_us)
    ref.duration = qm_core::Time{*info->duration_us};
  ref.rotation = info->rotation;
  ref.has_audio = info->has_audio;
  // Short music gets its beat grid at import; a loop's beats divide its length.
  const std::filesystem::path file(path);
  if (ref.duration && info->has_audio && !info->has_video && ref.duration->us >= 4'000'000 &&
      ref.duration->us <= 600'000'000 && file.has_filename()) {
    std::string name = file.filename().string();
    std::ranges::transform(name, name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    ref.beats = beats::media_beat_grid(path, name.find("loop") != std::string::npos);
  }
  return ref;
}

bool media_has_alpha(const std::string& path) {
  int err = 0;
  av::Input in = av::open_input(path, err);
  if (!in) return false;
  const int best = av_find_best_stream(in.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (best < 0) return false;
  const AVStream* st = in->streams[best];
  if (av::alpha_tagged(st)) return true;
  if (!av::size_acceptable(st->codecpar->width, st->codecpar->height)) return false;
  av::Codec ctx = av::open_stream_decoder(st, 1);
  return ctx && av::alpha_capable(ctx->pix_fmt);
}

}  // namespace qm_engine::probe
