#include "qm/engine/export/cover.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "encode/pending_file.hpp"
#include "qm/engine/encode/error.hpp"

namespace qm_engine::export_ {
namespace {

namespace fs = std::filesystem;

struct InputClose {
  void operator()(AVFormatContext* c) const noexcept { avformat_close_input(&c); }
};
struct OutputFree {
  void operator()(AVFormatContext* oc) const noexcept {
    if (oc->pb) avio_closep(&oc->pb);
    avformat_free_context(oc);
  }
};
struct PacketFree {
  void operator()(AVPacket* p) const noexcept { av_packet_free(&p); }
};

std::unexpected<CoverError> ffmpeg(int code) { return std::unexpected<CoverError>(CoverFfmpeg{code}); }

std::unexpected<CoverError> file_system(const encode::EncoderError& e) {
  return std::unexpected<CoverError>(CoverFileSystem{encode::to_text(e)});
}

std::string lower_extension(const std::string& path) {
  std::string ext = fs::path(path).extension().native();
  if (!ext.empty()) ext.erase(0, 1);
  for (char& c : ext) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return ext;
}

}  // namespace

std::string to_text(const CoverError& error) {
  if (const auto* f = std::get_if<CoverFfmpeg>(&error)) return "ffmpeg: " + encode::ffmpeg_error_text(f->code);
  if (const auto* s = std::get_if<CoverFileSystem>(&error)) return s->text;
  return "cover: " + std::get<CoverOther>(error).text;
}

std::string cover_file_path(const std::string& export_path) {
  const fs::path p(export_path);
  return (p.parent_path() / (p.stem().native() + " cover.jpg")).native();
}

std::expected<void, CoverError> attach_cover_to_mp4(const std::string& export_path,
                                                    std::span<const std::uint8_t> jpeg,
                                                    std::uint32_t width, std::uint32_t height) {
  if (jpeg.empty()) return std::unexpected<CoverError>(CoverOther{"the picture is empty"});
  AVFormatContext* raw_in = nullptr;
  if (const int rc = avformat_open_input(&raw_in, export_path.c_str(), nullptr, nullptr); rc < 0)
    return ffmpeg(rc);
  std::unique_ptr<AVFormatContext, InputClose> in(raw_in);
  if (const int rc = avformat_find_stream_info(in.get(), nullptr); rc < 0) return ffmpeg(rc);

  auto pending = encode::PendingFile::create(export_path);
  if (!pending) return file_system(pending.error());
  AVFormatContext* raw_out = nullptr;
  if (const int rc = avformat_alloc_output_context2(&raw_out, nullptr, "mp4", pending->temp_path().c_str());
      rc < 0 || !raw_out)
    return ffmpeg(rc < 0 ? rc : AVERROR_UNKNOWN);
  std::unique_ptr<AVFormatContext, OutputFree> out(raw_out);

  std::vector<int> map(in->nb_streams, -1);
  for (unsigned i = 0; i < in->nb_streams; ++i) {
    AVStream* s = avformat_new_stream(out.get(), nullptr);
    if (!s) return ffmpeg(AVERROR(ENOMEM));
    if (const int rc = avcodec_parameters_copy(s->codecpar, in->streams[i]->codecpar); rc < 0) return ffmpeg(rc);
    s->codecpar->codec_tag = 0;
    s->time_base = in->streams[i]->time_base;
    av_dict_copy(&s->metadata, in->streams[i]->metadata, 0);
    map[i] = s->index;
  }
  AVStream* cover = avformat_new_stream(out.get(), nullptr);
  if (!cover) return ffmpeg(AVERROR(ENOMEM));
  cover->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
  cover->codecpar->codec_id = AV_CODEC_ID_MJPEG;
  cover->codecpar->width = static_cast<int>(width);
  cover->codecpar->height = static_cast<int>(height);
  cover->disposition = AV_DISPOSITION_ATTACHED_PIC;
  av_dict_copy(&out->metadata, in->metadata, 0);

  if (const int rc = avio_open(&out->pb, pending->temp_path().c_str(), AVIO_FLAG_WRITE); rc < 0) return ffmpeg(rc);
  AVDictionary* options = nullptr;
  av_dict_set(&options, "movflags", "+faststart", 0);
  const int header = avformat_write_header(out.get(), &options);
  av_dict_free(&options);
  if (header < 0) return ffmpeg(header);

  std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  if (!packet) return ffmpeg(AVERROR(ENOMEM));
  if (const int rc = av_new_packet(packet.get(), static_cast<int>(jpeg.size())); rc < 0) return ffmpeg(rc);
  std::copy(jpeg.begin(), jpeg.end(), packet->data);
  packet->stream_index = cover->index;
  packet->flags |= AV_PKT_FLAG_KEY;
  if (const int rc = av_interleaved_write_frame(out.get(), packet.get()); rc < 0) return ffmpeg(rc);

  while (true) {
    const int rc = av_read_frame(in.get(), packet.get());
    if (rc == AVERROR_EOF) break;
    if (rc < 0) return ffmpeg(rc);
    const int from = packet->stream_index;
    if (from < 0 || static_cast<unsigned>(from) >= map.size()) {
      av_packet_unref(packet.get());
      continue;
    }
    av_packet_rescale_ts(packet.get(), in->streams[from]->time_base, out->streams[map[from]]->time_base);
    packet->pos = -1;
    packet->stream_index = map[from];
    if (const int w = av_interleaved_write_frame(out.get(), packet.get()); w < 0) return ffmpeg(w);
  }
  if (const int rc = av_write_trailer(out.get()); rc < 0) return ffmpeg(rc);
  if (const int rc = avio_closep(&out->pb); rc < 0) return ffmpeg(rc);
  in.reset();
  if (auto done = pending->commit(); !done) return file_system(done.error());
  return {};
}

std::optional<std::string> place_cover(const std::string& export_path,
                                       std::span<const std::uint8_t> jpeg, std::uint32_t width,
                                       std::uint32_t height) {
  const std::string cover = cover_file_path(export_path);
  {
    auto pending = encode::PendingFile::create(cover);
    if (!pending) {
      std::fprintf(stderr, "[export] cover: %s\n", encode::to_text(pending.error()).c_str());
      return std::nullopt;
    }
    std::ofstream file(pending->temp_path(), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
    file.close();
    if (!file) {
      std::fprintf(stderr, "[export] cover: could not write %s\n", cover.c_str());
      return std::nullopt;
    }
    if (auto done = pending->commit(); !done) {
      std::fprintf(stderr, "[export] cover: %s\n", encode::to_text(done.error()).c_str());
      return std::nullopt;
    }
  }
  const std::string ext = lower_extension(export_path);
  if (ext == "mp4" || ext == "mov" || ext == "m4v") {
    if (auto attached = attach_cover_to_mp4(export_path, jpeg, width & ~1u, height & ~1u); !attached)
      std::fprintf(stderr, "[export] embedding the cover: %s\n", to_text(attached.error()).c_str());
  }
  return cover;
}

}  // namespace qm_engine::export_
