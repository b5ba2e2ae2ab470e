#include "qm/engine/encode/video_encoder.hpp"

extern "C" {
#include <libavutil/cpu.h>
}

#include <dlfcn.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>

#include "encode/audio_track.hpp"
#include "encode/encoder_choice.hpp"
#include "encode/encoder_open_lock.hpp"
#include "encode/ffmpeg_handles.hpp"
#include "encode/hardware_frames.hpp"
#include "encode/pending_file.hpp"
#include "encode/split_chroma.hpp"
#include "encode/zeroed_pages.hpp"

namespace qm_engine::encode {

std::mutex& encoder_open_lock() {
  static std::mutex lock;
  return lock;
}

namespace {

struct OutputClose {
  void operator()(AVFormatContext* oc) const noexcept {
    if (oc->pb && !(oc->oformat->flags & AVFMT_NOFILE)) avio_closep(&oc->pb);
    avformat_free_context(oc);
  }
};
using OutputPtr = std::unique_ptr<AVFormatContext, OutputClose>;

struct DictionaryOwner {
  AVDictionary* dict = nullptr;
  explicit DictionaryOwner(const OptionList& options) {
    for (const auto& [k, v] : options) av_dict_set(&dict, k.c_str(), v.c_str(), 0);
  }
  ~DictionaryOwner() { av_dict_free(&dict); }
  DictionaryOwner(const DictionaryOwner&) = delete;
  DictionaryOwner& operator=(const DictionaryOwner&) = delete;
};

bool is_webm(const AVFormatContext* oc) { return std::strcmp(oc->oformat->name, "webm") == 0; }

// Planes of one kind the encoder has let go of, kept for the next pictures to be packed into.
struct SpentPlanes {
  static constexpr std::size_t kept = 2;
  std::mutex mutex;
  std::vector<std::vector<std::uint8_t>> planes;
  SpentPlanes() { planes.reserve(kept); }
  // A kept plane, or none.
  std::vector<std::uint8_t> take() {
    std::lock_guard lock(mutex);
    if (planes.empty()) return {};
    std::vector<std::uint8_t> plane = std::move(planes.back());
    planes.pop_back();
    return plane;
  }
};

// A plane lent to the encoder, owned by the FFmpeg buffer that points at its bytes.
struct LentPlane {
  std::vector<std::uint8_t> bytes;
  std::shared_ptr<SpentPlanes> home;
};

// Called by FFmpeg once the last reference to a lent plane goes, on whichever thread that is.
void plane_let_go(void* opaque, std::uint8_t*) noexcept {
  const std::unique_ptr<LentPlane> lent(static_cast<LentPlane*>(opaque));
  std::lock_guard lock(lent->home->mutex);
  // Room for it was reserved: moving it in allocates nothing.
  if (lent->home->planes.size() < SpentPlanes::kept)
    lent->home->planes.push_back(std::move(lent->bytes));
}

// An FFmpeg buffer that owns `bytes` from now on and gives them to `home` when the last reference
// goes; none, with `bytes` left as they were, when it can't be made.
AVBufferRef* lend(std::vector<std::uint8_t>& bytes, const std::shared_ptr<SpentPlanes>& home) {
  auto lent = std::make_unique<LentPlane>(LentPlane{std::move(bytes), home});
  AVBufferRef* buffer =
      av_buffer_create(lent->bytes.data(), lent->bytes.size(), plane_let_go, lent.get(), 0);
  if (!buffer) {
    bytes = std::move(lent->bytes);
    return nullptr;
  }
  lent.release();
  return buffer;
}

// Called by FFmpeg once the last reference to a held plane goes: its holder's share is let go.
void held_let_go(void* opaque, std::uint8_t*) noexcept {
  delete static_cast<std::shared_ptr<const void>*>(opaque);
}

// An FFmpeg buffer, read only, over bytes `keeper` keeps as they are: a share of `keeper` is held
// until the last reference goes. None when it can't be made.
AVBufferRef* lend_held(std::span<const std::uint8_t> bytes,
                       const std::shared_ptr<const void>& keeper) {
  auto held = std::make_unique<std::shared_ptr<const void>>(keeper);
  // The encoder only reads a picture sent to it; the buffer says so to anything that would write.
  AVBufferRef* buffer = av_buffer_create(const_cast<std::uint8_t*>(bytes.data()), bytes.size(),
                                         held_let_go, held.get(), AV_BUFFER_FLAG_READONLY);
  if (!buffer) return nullptr;
  held.release();
  return buffer;
}

// Whether the VP9 encoder takes a picture's interleaved chroma as it is, given as its two planes
// one byte apart with the pairs' stride: libvpx reads such planes as NV12 pairs, two bytes a
// step, as it copies a picture in (tried here from 1.12 on; earlier ones get planes split).
bool vp9_reads_chroma_pairs() {
  static const bool reads = [] {
    using Version = int (*)();
    const auto version = reinterpret_cast<Version>(::dlsym(RTLD_DEFAULT, "vpx_codec_version"));
    return version && version() >= ((1 << 16) | (12 << 8));
  }();
  return reads;
}

}  // namespace

struct VideoEncoder::State {
  // Declared first so it is released last: the file is removed after FFmpeg has closed it.
  std::optional<PendingFile> file;
  OutputPtr out;
  std::string name;
  CodecContextPtr codec;
  std::optional<HardwareFrames> hardware;
  FramePtr staging;
  // The picture sent with lent planes, and the planes the encoder has given back.
  FramePtr lending;
  std::shared_ptr<SpentPlanes> spent_luma = std::make_shared<SpentPlanes>();
  std::shared_ptr<SpentPlanes> spent_chroma = std::make_shared<SpentPlanes>();
  PacketPtr packet;
  int video_stream = 0;
  AVRational stream_tb{1, 30};
  AVRational encoder_tb{1, 30};
  std::int64_t frame_counter = 0;
  Attempt attempt;
  // Declared last so it is released first: its threads are joined before the file is closed.
  AudioTrack audio;

  std::expected<void, EncoderError> drain_video();
  std::expected<void, EncoderError> send(AVFrame* frame);
  // A picture of packed rows sent with its planes lent: `lend(0)` and `lend(1)` give an FFmpeg
  // buffer over its luma and over its chroma (none when one can't be made); the chroma is
  // copied instead where the encoder doesn't read the pairs as they are, and the whole picture
  // where the picture sent has no room for them.
  template <class Lend>
  std::expected<void, EncoderError> send_lent(const Nv12Picture& picture, const Lend& lend);
  // A decoder's planar picture sent with its three planes lent, where the picture sent takes
  // them (a planar writer, room for three buffers); false where it doesn't.
  std::expected<bool, EncoderError> send_planar(const decode::PlanarRows& rows);
};

namespace {

AVHWDeviceType device_type_for(std::string_view name) {
  switch (hardware_interface(name)) {
    case HardwareInterface::Vaapi:
      return AV_HWDEVICE_TYPE_VAAPI;
    case HardwareInterface::Vulkan:
      return AV_HWDEVICE_TYPE_VULKAN;
    default:
      return AV_HWDEVICE_TYPE_NONE;
  }
}

std::expected<void, EncoderError> add_chapters(AVFormatContext* oc,
                                               const std::vector<Chapter>& chapters) {
  for (std::size_t i = 0; i < chapters.size(); ++i) {
    const Chapter& c = chapters[i];
    if (c.end_us < c.start_us) return ffmpeg_failure(AVERROR_INVALIDDATA);
    auto* ch = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
    if (!ch) return ffmpeg_failure(AVERROR(ENOMEM));
    if (av_dynarray_add_nofree(&oc->chapters, reinterpret_cast<int*>(&oc->nb_chapters), ch) < 0) {
      av_free(ch);
      return ffmpeg_failure(AVERROR(ENOMEM));
    }
    ch->id = static_cast<std::int64_t>(i);
    ch->time_base = AVRational{1, 1'000'000};
    ch->start = c.start_us;
    ch->end = c.end_us;
    if (const int rc = av_dict_set(&ch->metadata, "title", c.title.c_str(), 0); rc < 0)
      return ffmpeg_failure(rc);
  }
  return {};
}

struct OpenedCodec {
  CodecContextPtr codec;
  Attempt attempt;
};

std::expected<OpenedCodec, EncoderError> open_codec(const AVCodec* encoder,
                                                    const VideoEncoderSettings& s,
                                                    AVPixelFormat sw_format,
                                                    const HardwareFrames* hardware,
                                                    bool global_header) {
  const int fps = static_cast<int>(std::clamp<std::uint32_t>(s.fps, 1, 1'000'000));
  const auto attempts = attempts_for(encoder->name, s.constant_quality, s.quality, s.bitrate);
  int last_error = AVERROR_UNKNOWN;
  for (std::size_t i = 0; i < attempts.size(); ++i) {
    const Attempt& attempt = attempts[i];
    CodecContextPtr ctx(avcodec_alloc_context3(encoder));
    if (!ctx) return ffmpeg_failure(AVERROR(ENOMEM));
    ctx->width = static_cast<int>(s.width);
    ctx->height = static_cast<int>(s.height);
    ctx->time_base = AVRational{1, fps};
    ctx->framerate = AVRational{fps, 1};
    ctx->bit_rate = static_cast<std::int64_t>(
        std::min<std::uint64_t>(s.bitrate, std::numeric_limits<std::int64_t>::max()));
    if (hardware) {
      ctx->pix_fmt = hardware->pixel_format();
      ctx->sw_pix_fmt = AV_PIX_FMT_NV12;
      ctx->hw_frames_ctx = av_buffer_ref(hardware->frames_context());
      if (!ctx->hw_frames_ctx) return ffmpeg_failure(AVERROR(ENOMEM));
    } else {
      ctx->pix_fmt = sw_format;
    }
    ctx->color_primaries = AVCOL_PRI_BT709;
    ctx->color_trc = AVCOL_TRC_BT709;
    ctx->colorspace = AVCOL_SPC_BT709;
    ctx->color_range = AVCOL_RANGE_MPEG;
    if (const auto* cap = std::get_if<Capped>(&attempt.rate))
      ctx->rc_max_rate = static_cast<std::int64_t>(
          std::min<std::uint64_t>(cap->max_rate, std::numeric_limits<std::int64_t>::max()));
    ctx->gop_size = s.fragmented ? fps : gop_size(s.fps);
    ctx->thread_count = encoder_threads(encoder->name, av_cpu_count(), int(s.max_threads));
    if (global_header) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    DictionaryOwner options(encoder_options(encoder->name, attempt.rate));
    // A fragment is written when the next one's key picture comes out: no look-ahead, so that
    // is within a picture of its time.
    if (s.fragmented) av_dict_set(&options.dict, "lag-in-frames", "0", 0);
    int rc = AVERROR_ENCODER_NOT_FOUND;
    if (av_codec_is_encoder(encoder)) {
      std::lock_guard lock(encoder_open_lock());
      std::vector<MappedRange> before;
      if (s.give_back_zeroed) before = large_private_maps(kZeroedBlockAtLeast);
      rc = avcodec_open2(ctx.get(), encoder, &options.dict);
      if (rc >= 0 && s.give_back_zeroed) give_back_zeroed_pages(before, kZeroedBlockAtLeast);
    }
    if (rc < 0) {
      last_error = rc;
      continue;
    }
    if (i > 0)
      std::fprintf(stderr, "[export] %s: using %s\n", encoder->name, debug_text(attempt).c_str());
    return OpenedCodec{std::move(ctx), attempt};
  }
  return ffmpeg_failure(last_error);
}

}  // namespace

std::string_view codec_name(VideoCodec codec) {
  switch (codec) {
    case VideoCodec::H264:
      return "h264";
    case VideoCodec::Hevc:
      return "hevc";
    case VideoCodec::ProRes:
      return "prores";
    case VideoCodec::Vp9:
      return "vp9";
  }
  return "vp9";
}

bool hardware_encoder_opens(VideoCodec codec, std::uint32_t width, std::uint32_t height) {
  VideoEncoderSettings s;
  s.width = width;
  s.height = height;
  s.codec = codec;
  for (const std::string_view name : candidate_encoders(codec)) {
    if (!is_hardware_encoder(name)) continue;
    const std::string name_text(name);
    const AVCodec* encoder = avcodec_find_encoder_by_name(name_text.c_str());
    if (!encoder) continue;
    std::optional<HardwareFrames> hardware;
    if (const AVHWDeviceType type = device_type_for(name); type != AV_HWDEVICE_TYPE_NONE) {
      auto made = HardwareFrames::create(type, width, height);
      if (!made) continue;
      hardware.emplace(std::move(*made));
    }
    if (open_codec(encoder, s, AV_PIX_FMT_NV12, hardware ? &*hardware : nullptr, false))
      return true;
  }
  return false;
}

namespace {

std::expected<std::unique_ptr<VideoEncoder::State>, EncoderError> open_candidate(
    const VideoEncoderSettings& s, std::string_view name, std::optional<PendingFile>& file) {
  const AVPixelFormat sw_format = name == "libvpx-vp9" ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_NV12;
  const std::string name_text(name);
  const AVCodec* encoder = avcodec_find_encoder_by_name(name_text.c_str());
  if (!encoder) return std::unexpected<EncoderError>(Unavailable{name_text});

  auto st = std::make_unique<VideoEncoder::State>();
  st->name = name_text;
  if (const AVHWDeviceType type = device_type_for(name); type != AV_HWDEVICE_TYPE_NONE) {
    auto hw = HardwareFrames::create(type, s.width, s.height);
    if (!hw) return std::unexpected(hw.error());
    st->hardware.emplace(std::move(*hw));
  }

  // The container follows from the real name; FFmpeg writes (and, for faststart, re-reads)
  // the temporary file beside it.
  AVFormatContext* raw = nullptr;
  if (const int rc = avformat_alloc_output_context2(&raw, nullptr, nullptr, s.path.c_str());
      rc < 0 || !raw)
    return ffmpeg_failure(rc < 0 ? rc : AVERROR_UNKNOWN);
  st->out.reset(raw);
  AVFormatContext* oc = st->out.get();
  if (!file && !s.fragmented) {
    auto pending = PendingFile::create(s.path);
    if (!pending) return std::unexpected(pending.error());
    file.emplace(std::move(*pending));
  }
  av_free(oc->url);
  oc->url = av_strdup(s.fragmented ? s.path.c_str() : file->temp_path().c_str());
  if (!oc->url) return ffmpeg_failure(AVERROR(ENOMEM));
  if (!(oc->oformat->flags & AVFMT_NOFILE)) {
    if (const int rc = avio_open(&oc->pb, oc->url, AVIO_FLAG_WRITE); rc < 0)
      return ffmpeg_failure(rc);
  }
  const bool global_header = (oc->oformat->flags & AVFMT_GLOBALHEADER) != 0;

  auto opened =
      open_codec(encoder, s, sw_format, st->hardware ? &*st->hardware : nullptr, global_header);
  if (!opened) return std::unexpected(opened.error());
  st->codec = std::move(opened->codec);
  st->attempt = opened->attempt;

  const int fps = static_cast<int>(std::clamp<std::uint32_t>(s.fps, 1, 1'000'000));
  AVStream* video = avformat_new_stream(oc, nullptr);
  if (!video) return ffmpeg_failure(AVERROR_UNKNOWN);
  if (const int rc = avcodec_parameters_from_context(video->codecpar, st->codec.get()); rc < 0)
    return ffmpeg_failure(rc);
  video->time_base = AVRational{1, fps};
  video->avg_frame_rate = AVRational{fps, 1};
  st->video_stream = video->index;
  st->encoder_tb = AVRational{1, fps};

  if (s.with_audio) {
    auto track =
        AudioTrack::add_stream(oc, global_header, is_webm(oc) ? SoundCodec::Opus : SoundCodec::Aac);
    if (!track) return std::unexpected(track.error());
    st->audio = std::move(*track);
  }
  if (auto ok = add_chapters(oc, s.chapters); !ok) return std::unexpected(ok.error());

  {
    DictionaryOwner header_options(s.fragmented ? fragmented_header_options()
                                                : mp4_header_options(s.path));
    // Each fragment reaches the file as soon as the muxer has made it.
    if (s.fragmented) oc->flush_packets = 1;
    if (const int rc = avformat_write_header(oc, &header_options.dict); rc < 0)
      return ffmpeg_failure(rc);
  }
  st->stream_tb = video->time_base;
  st->audio.header_written(oc);

  st->staging.reset(av_frame_alloc());
  st->lending.reset(av_frame_alloc());
  st->packet.reset(av_packet_alloc());
  if (!st->staging || !st->lending || !st->packet) return ffmpeg_failure(AVERROR(ENOMEM));
  st->staging->format = sw_format;
  st->staging->width = static_cast<int>(s.width);
  st->staging->height = static_cast<int>(s.height);
  if (const int rc = av_frame_get_buffer(st->staging.get(), 32); rc < 0) return ffmpeg_failure(rc);
  return st;
}

}  // namespace

std::expected<VideoEncoder, EncoderError> VideoEncoder::open(const VideoEncoderSettings& s) {
  const auto candidates = candidate_encoders(s.codec);
  if (candidates.empty()) return std::unexpected<EncoderError>(Unavailable{"video"});
  const std::string_view first = candidates.front();
  std::optional<EncoderError> last_error;
  // One temporary file serves every candidate; it is removed unless an encoder opens.
  std::optional<PendingFile> file;
  for (const std::string_view name : candidates) {
    if (name == "prores_ks") return std::unexpected<EncoderError>(ProResMacOnly{});
    auto st = open_candidate(s, name, file);
    if (st) {
      (*st)->file = std::move(file);
      return VideoEncoder(std::move(*st));
    }
    if (is_hardware_encoder(first))
      std::fprintf(stderr, "[export] %.*s unavailable: %s\n", static_cast<int>(name.size()),
                   name.data(), to_text(st.error()).c_str());
    last_error = std::move(st.error());
  }
  if (is_hardware_encoder(first)) return std::unexpected<EncoderError>(NoHardwareEncoder{});
  if (last_error) return std::unexpected(std::move(*last_error));
  return std::unexpected<EncoderError>(Unavailable{std::string(first)});
}

VideoEncoder::VideoEncoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
VideoEncoder::VideoEncoder(VideoEncoder&&) noexcept = default;
VideoEncoder& VideoEncoder::operator=(VideoEncoder&&) noexcept = default;
VideoEncoder::~VideoEncoder() = default;

std::string VideoEncoder::describe() const {
  return describe_encoder(state_->name, state_->attempt);
}
const std::string& VideoEncoder::encoder_name() const { return state_->name; }
const Attempt& VideoEncoder::attempt() const { return state_->attempt; }

void VideoEncoder::set_peak_guard(std::uint32_t passes, float ceiling_db) {
  state_->audio.set_peak_guard(passes, ceiling_db);
}

namespace {

std::optional<std::string> picture_mismatch(const Nv12Picture& p, int width, int height) {
  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  if (p.width != w || p.height != h)
    return fmt::format("{}x{} given, {}x{} expected", p.width, p.height, w, h);
  if (p.luma_stride < w || p.chroma_stride < w)
    return fmt::format("row strides {} and {} are shorter than the width {}", p.luma_stride,
                       p.chroma_stride, w);
  const std::size_t luma_need = p.luma_stride * (h - 1) + w;
  const std::size_t chroma_need = p.chroma_stride * (h / 2 - 1) + w;
  if (p.luma.size() < luma_need || p.chroma.size() < chroma_need)
    return fmt::format("planes of {} and {} bytes, at least {} and {} needed", p.luma.size(),
                       p.chroma.size(), luma_need, chroma_need);
  return std::nullopt;
}

void copy_chroma(const Nv12Picture& p, AVFrame& f) {
  const std::size_t w = p.width;
  const std::size_t rows = p.height;
  if (f.format == AV_PIX_FMT_NV12) {
    for (std::size_t y = 0; y < rows / 2; ++y)
      std::memcpy(f.data[1] + y * static_cast<std::size_t>(f.linesize[1]),
                  p.chroma.data() + y * p.chroma_stride, w);
    return;
  }
  const std::size_t pairs = w / 2;
  for (std::size_t y = 0; y < rows / 2; ++y)
    split_chroma_row(p.chroma.data() + y * p.chroma_stride,
                     f.data[1] + y * static_cast<std::size_t>(f.linesize[1]),
                     f.data[2] + y * static_cast<std::size_t>(f.linesize[2]), pairs);
}

void copy_picture(const Nv12Picture& p, AVFrame& f) {
  for (std::size_t y = 0; y < p.height; ++y)
    std::memcpy(f.data[0] + y * static_cast<std::size_t>(f.linesize[0]),
                p.luma.data() + y * p.luma_stride, p.width);
  copy_chroma(p, f);
}

}  // namespace

std::expected<void, EncoderError> VideoEncoder::State::drain_video() {
  AVPacket* pkt = packet.get();
  for (;;) {
    const int rc = avcodec_receive_packet(codec.get(), pkt);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return {};
    // Any other answer means the encoder failed; going on would leave a short file.
    if (rc < 0) return ffmpeg_failure(rc);
    pkt->stream_index = video_stream;
    if (pkt->duration == 0) pkt->duration = 1;
    av_packet_rescale_ts(pkt, encoder_tb, stream_tb);
    if (!pkt->data && pkt->side_data_elems == 0) {
      av_packet_unref(pkt);
      return ffmpeg_failure(AVERROR_INVALIDDATA);
    }
    if (const int wrc = av_interleaved_write_frame(out.get(), pkt); wrc != 0)
      return ffmpeg_failure(wrc);
  }
}

std::expected<void, EncoderError> VideoEncoder::State::send(AVFrame* frame) {
  frame->pts = frame_counter++;
  if (hardware) {
    auto uploaded = hardware->upload(*frame);
    if (!uploaded) return std::unexpected(uploaded.error());
    frame = *uploaded;
  }
  if (const int rc = avcodec_send_frame(codec.get(), frame); rc < 0) return ffmpeg_failure(rc);
  return drain_video();
}

std::expected<void, EncoderError> VideoEncoder::write_frame(const Nv12Picture& picture) {
  State& st = *state_;
  AVFrame* staging = st.staging.get();
  if (auto bad = picture_mismatch(picture, staging->width, staging->height))
    return std::unexpected<EncoderError>(PictureMismatch{std::move(*bad)});
  // The encoder may still hold the previous picture's buffer.
  if (const int rc = av_frame_make_writable(staging); rc < 0) return ffmpeg_failure(rc);
  copy_picture(picture, *staging);
  return st.send(staging);
}

template <class Lend>
std::expected<void, EncoderError> VideoEncoder::State::send_lent(const Nv12Picture& picture,
                                                                 const Lend& lend) {
  AVFrame* stage = staging.get();
  if (auto bad = picture_mismatch(picture, stage->width, stage->height))
    return std::unexpected<EncoderError>(PictureMismatch{std::move(*bad)});
  const auto w = static_cast<std::uint32_t>(stage->width);
  // The VP9 writer's planar chroma is lent as the pairs themselves where libvpx reads them so;
  // other encoders (and older libvpx) get their chroma planes copied.
  const bool lend_chroma = stage->format == AV_PIX_FMT_YUV420P && vp9_reads_chroma_pairs();
  AVFrame* sent_frame = lending.get();
  av_frame_unref(sent_frame);
  if (lend_chroma) {
    sent_frame->format = stage->format;
    sent_frame->width = stage->width;
    sent_frame->height = stage->height;
  } else {
    if (const int rc = av_frame_make_writable(stage); rc < 0) return ffmpeg_failure(rc);
    copy_chroma(picture, *stage);
    // The staging frame's chroma planes with the lent luma in place of its own.
    if (const int rc = av_frame_ref(sent_frame, stage); rc < 0) return ffmpeg_failure(rc);
  }
  const auto slots = std::ranges::count(sent_frame->buf, nullptr);
  if (slots < (lend_chroma ? 2 : 1)) {
    av_frame_unref(sent_frame);
    if (const int rc = av_frame_make_writable(stage); rc < 0) return ffmpeg_failure(rc);
    copy_picture(picture, *stage);
    return send(stage);
  }
  // Each plane lent goes into a free buffer slot of the picture sent.
  const auto lend_into = [&](int plane) -> std::uint8_t* {
    AVBufferRef* buffer = lend(plane);
    if (!buffer) return nullptr;
    *std::ranges::find(sent_frame->buf, nullptr) = buffer;
    return buffer->data;
  };
  std::expected<void, EncoderError> sent = ffmpeg_failure(AVERROR(ENOMEM));
  if (std::uint8_t* y = lend_into(0)) {
    sent_frame->data[0] = y;
    sent_frame->linesize[0] = static_cast<int>(w);
    std::uint8_t* c = lend_chroma ? lend_into(1) : nullptr;
    if (c) {
      // The Cr plane starts a byte into the Cb one, both a row of pairs apart.
      sent_frame->data[1] = c;
      sent_frame->data[2] = c + 1;
      sent_frame->linesize[1] = sent_frame->linesize[2] = static_cast<int>(w);
    }
    if (c || !lend_chroma) sent = send(sent_frame);
  }
  // Only the encoder's own references to the planes are left.
  av_frame_unref(sent_frame);
  return sent;
}

std::expected<void, EncoderError> VideoEncoder::write_frame(std::vector<std::uint8_t>& luma,
                                                            std::vector<std::uint8_t>& chroma) {
  State& st = *state_;
  const auto w = static_cast<std::uint32_t>(st.staging->width);
  const auto h = static_cast<std::uint32_t>(st.staging->height);
  auto sent = st.send_lent(Nv12Picture{w, h, luma, w, chroma, w}, [&](int plane) {
    return plane == 0 ? lend(luma, st.spent_luma) : lend(chroma, st.spent_chroma);
  });
  if (luma.empty()) luma = st.spent_luma->take();
  if (chroma.empty()) chroma = st.spent_chroma->take();
  return sent;
}

std::expected<bool, EncoderError> VideoEncoder::State::send_planar(const decode::PlanarRows& rows) {
  AVFrame* stage = staging.get();
  if (stage->format != AV_PIX_FMT_YUV420P) return false;
  const auto w = static_cast<std::size_t>(stage->width);
  const auto h = static_cast<std::size_t>(stage->height);
  if (rows.luma_stride < w || rows.chroma_stride < w / 2 ||
      rows.luma_stride > std::size_t{std::numeric_limits<int>::max()} ||
      rows.chroma_stride > std::size_t{std::numeric_limits<int>::max()})
    return false;
  AVFrame* sent_frame = lending.get();
  av_frame_unref(sent_frame);
  sent_frame->format = stage->format;
  sent_frame->width = stage->width;
  sent_frame->height = stage->height;
  const std::uint8_t* planes[3] = {rows.luma, rows.cb, rows.cr};
  for (int i = 0; i < 3; ++i) {
    const std::size_t stride = i == 0 ? rows.luma_stride : rows.chroma_stride;
    const std::size_t height = i == 0 ? h : h / 2, width = i == 0 ? w : w / 2;
    AVBufferRef* buffer = lend_held({planes[i], stride * (height - 1) + width}, rows.keeper);
    if (!buffer) {
      av_frame_unref(sent_frame);
      return ffmpeg_failure(AVERROR(ENOMEM));
    }
    sent_frame->buf[i] = buffer;
    sent_frame->data[i] = buffer->data;
    sent_frame->linesize[i] = static_cast<int>(stride);
  }
  auto sent = send(sent_frame);
  // Only the encoder's own references to the planes are left.
  av_frame_unref(sent_frame);
  if (!sent) return std::unexpected(sent.error());
  return true;
}

std::expected<void, EncoderError> VideoEncoder::write_frame(const LentPlanes& planes) {
  State& st = *state_;
  const auto w = static_cast<std::uint32_t>(st.staging->width);
  const auto h = static_cast<std::uint32_t>(st.staging->height);
  if (!planes.frame.empty()) {
    // A decoded frame lent whole: its decoder's rows where it stands for them and the writer
    // takes planar ones, else its planes (packed first where they are yet to be).
    if (planes.frame.width() != w || planes.frame.height() != h)
      return std::unexpected<EncoderError>(PictureMismatch{fmt::format(
          "{}x{} given, {}x{} expected", planes.frame.width(), planes.frame.height(), w, h)});
    if (const auto rows = planes.frame.planar_rows()) {
      auto sent = st.send_planar(*rows);
      if (!sent) return std::unexpected(sent.error());
      if (*sent) return {};
    }
  }
  const auto luma = planes.nv12_luma(), chroma = planes.nv12_chroma();
  const auto keeper = planes.frame.empty() ? planes.keeper : planes.frame.keeper();
  return st.send_lent(Nv12Picture{w, h, luma, w, chroma, w},
                      [&](int plane) { return lend_held(plane == 0 ? luma : chroma, keeper); });
}

std::expected<void, EncoderError> VideoEncoder::write_audio(std::span<const float> samples) {
  return state_->audio.push_samples(samples, state_->out.get());
}

std::expected<std::optional<AudioTrackSummary>, EncoderError> VideoEncoder::finish() && {
  const std::unique_ptr<State> st = std::move(state_);
  if (const int rc = avcodec_send_frame(st->codec.get(), nullptr); rc < 0)
    return ffmpeg_failure(rc);
  if (auto ok = st->drain_video(); !ok) return std::unexpected(ok.error());
  std::optional<AudioTrackSummary> summary;
  if (st->audio.present()) {
    auto done = st->audio.finish(st->out.get());
    if (!done) return std::unexpected(done.error());
    summary = *done;
  }
  AVFormatContext* oc = st->out.get();
  if (const int rc = av_write_trailer(oc); rc < 0) return ffmpeg_failure(rc);
  if (oc->pb && !(oc->oformat->flags & AVFMT_NOFILE)) {
    // A write error held in the buffer (a full disk, a size limit) shows only here.
    if (const int rc = avio_closep(&oc->pb); rc < 0) return ffmpeg_failure(rc);
  }
  if (st->file)
    if (auto ok = st->file->commit(); !ok) return std::unexpected(ok.error());
  return summary;
}

}  // namespace qm_engine::encode
