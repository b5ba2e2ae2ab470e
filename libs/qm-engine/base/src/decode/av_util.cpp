#include "decode/av_util.hpp"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <cstring>
#include <mutex>

namespace qm_engine::decode::av {

std::string error_text(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  if (av_strerror(code, buf, sizeof buf) < 0) return "error " + std::to_string(code);
  return buf;
}

// Containers of one file's own media. Playlists and lists of other files (HLS, DASH, concat,
// ffconcat, image sequences' globs, tee, lavfi...) are missing on purpose: a file handed to us
// must never make the demuxer open another path or address.
constexpr const char* media_demuxers =
    "mov,matroska,webm,avi,flv,mpegts,mpeg,mpegvideo,m4v,h264,hevc,mjpeg,ivf,asf,mxf,dv,ogg,"
    "mp3,aac,ac3,eac3,flac,wav,w64,aiff,caf,au,wv,ape,tta,amr,dts,truehd,mlp,gif,apng,"
    "image2,png_pipe,jpeg_pipe,webp_pipe,gif_pipe,bmp_pipe,tiff_pipe,qoi_pipe,pam_pipe,"
    "pgm_pipe,ppm_pipe,pbm_pipe,jpegls_pipe,j2k_pipe,exr_pipe,dpx_pipe,psd_pipe,svg_pipe,"
    "yuv4mpegpipe";

AVDictionary* local_file_options() {
  AVDictionary* options = nullptr;
  av_dict_set(&options, "format_whitelist", media_demuxers, 0);
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  return options;
}

int open_local_file(AVFormatContext** context, const std::string& path) {
  AVDictionary* options = local_file_options();
  // "file:" in front: a path that starts like another protocol's address ("concat:",
  // "subfile,") is still only this file.
  const std::string address = path.starts_with("file:") ? path : "file:" + path;
  const int error = avformat_open_input(context, address.c_str(), nullptr, &options);
  av_dict_free(&options);
  return error;
}

Input open_input(const std::string& path, int& error) {
  static std::once_flag quiet;
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });
  AVFormatContext* raw = nullptr;
  error = open_local_file(&raw, path);
  if (error < 0) return nullptr;
  Input in(raw);
  error = avformat_find_stream_info(in.get(), nullptr);
  if (error < 0) return nullptr;
  return in;
}

namespace {

Codec open_with(const AVCodec* codec, const AVStream* stream, int threads) {
  if (!codec) return nullptr;
  Codec ctx(avcodec_alloc_context3(codec));
  if (!ctx) return nullptr;
  if (avcodec_parameters_to_context(ctx.get(), stream->codecpar) < 0) return nullptr;
  ctx->thread_count = threads;
  if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return nullptr;
  return ctx;
}

}  // namespace

Codec open_stream_decoder(const AVStream* stream, int threads) {
  return open_with(avcodec_find_decoder(stream->codecpar->codec_id), stream, threads);
}

bool alpha_capable(AVPixelFormat fmt) {
  if (fmt == AV_PIX_FMT_PAL8) return true;
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(fmt);
  if (!d) return false;
  return d->nb_components == 4 || std::strncmp(d->name, "ya", 2) == 0;
}

bool alpha_tagged(const AVStream* stream) {
  for (const char* key : {"alpha_mode", "ALPHA_MODE"}) {
    const AVDictionaryEntry* e = av_dict_get(stream->metadata, key, nullptr, AV_DICT_MATCH_CASE);
    if (e && e->value && std::strcmp(e->value, "1") == 0) return true;
  }
  return false;
}

}  // namespace qm_engine::decode::av
