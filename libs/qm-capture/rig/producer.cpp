// A video source node for the capture tests: plays pictures from a file (made by ffmpeg) at a
// fixed rate, wrapping at the end, and logs when each picture was handed out.
//
//   qm_capture_rig_producer <frames> <width> <height> <fps> <log file> [camera [<format>]]
//
// With "camera" the node is a camera ("qm-test-camera", role Camera, "Test camera") instead of
// the screen cast's node. The format is the pictures' as the file holds them and the node offers
// them: "bgrx" (raw BGRx, the default), "yuy2" (raw YUYV 4:2:2), "nv12" or "i420" (raw 4:2:0,
// the planes of a picture one after another) or "mjpg" (JPEG pictures one after another, as
// ffmpeg's mjpeg muxer writes them).
// Prints "node <id>" on standard output once the node exists. Each log line is
// "<hand-out count> <CLOCK_MONOTONIC nanoseconds> <picture of the file>".
//
// While the file "<log file>.hold" names a picture of the file, that picture is handed out in
// place of the next one, again and again, until the file is gone; then the pictures go on from
// where they stopped. The tests hold a picture on screen this way, so what the recorder took
// at a moment doesn't hang on the stream's latency.
#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/param/buffers.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Producer {
  pw_main_loop* loop = nullptr;
  pw_stream* stream = nullptr;
  spa_hook listener{};
  spa_source* timer = nullptr;
  std::vector<unsigned char> frames;
  std::vector<std::pair<std::size_t, std::size_t>> pictures;  // offset and size of each
  std::uint32_t format = SPA_VIDEO_FORMAT_BGRx;
  bool jpeg = false;
  std::uint32_t stride = 0;       // of a row, 0 for JPEG
  std::size_t buffer_size = 0;    // the largest picture
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t fps = 30;
  std::size_t frame_count = 0;
  std::uint64_t index = 0;     // pictures handed out
  std::uint64_t position = 0;  // the next picture of the file, when none is held
  std::string hold_path;
  std::FILE* log = nullptr;
  std::uint64_t periods = 0;  // of the timer since the stream began, pictures handed out or not
  std::FILE* periods_log = nullptr;
  bool announced = false;
};

std::int64_t monotonic_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void on_state(void* data, pw_stream_state, pw_stream_state state, const char* error) {
  auto* p = static_cast<Producer*>(data);
  if (state == PW_STREAM_STATE_ERROR) {
    std::fprintf(stderr, "producer: %s\n", error ? error : "stream error");
    pw_main_loop_quit(p->loop);
    return;
  }
  if (!p->announced && (state == PW_STREAM_STATE_PAUSED || state == PW_STREAM_STATE_STREAMING)) {
    p->announced = true;
    std::printf("node %u\n", pw_stream_get_node_id(p->stream));
    std::fflush(stdout);
  }
  if (state == PW_STREAM_STATE_STREAMING) {
    timespec first{0, 1};
    timespec every{0, static_cast<long>(1'000'000'000 / p->fps)};
    pw_loop_update_timer(pw_main_loop_get_loop(p->loop), p->timer, &first, &every, false);
  } else {
    pw_loop_update_timer(pw_main_loop_get_loop(p->loop), p->timer, nullptr, nullptr, false);
  }
}

void on_param(void* data, std::uint32_t id, const spa_pod* param) {
  auto* p = static_cast<Producer*>(data);
  if (!param || id != SPA_PARAM_Format) return;
  std::uint8_t buffer[256];
  spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
  const spa_pod* params[1];
  params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
      SPA_POD_CHOICE_RANGE_Int(4, 2, 8), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
      SPA_PARAM_BUFFERS_size, SPA_POD_Int(static_cast<int>(p->buffer_size)),
      SPA_PARAM_BUFFERS_stride, SPA_POD_Int(static_cast<int>(p->stride)),
      SPA_PARAM_BUFFERS_dataType,
      SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
  pw_stream_update_params(p->stream, params, 1);
}

// The picture the hold file names, if it names one of the file's.
std::optional<std::size_t> held_picture(const Producer& p) {
  std::ifstream in(p.hold_path);
  std::size_t picture = 0;
  if (in >> picture && picture < p.frame_count) return picture;
  return std::nullopt;
}

void on_timer(void* data, std::uint64_t expirations) {
  auto* p = static_cast<Producer*>(data);
  p->periods += expirations;
  std::fprintf(p->periods_log, "%llu\n", static_cast<unsigned long long>(p->periods));
  std::fflush(p->periods_log);
  pw_buffer* b = pw_stream_dequeue_buffer(p->stream);
  if (!b) return;
  spa_buffer* buf = b->buffer;
  spa_data& d = buf->datas[0];
  const auto held = held_picture(*p);
  const std::size_t picture = held ? *held : static_cast<std::size_t>(p->position % p->frame_count);
  const auto [at, size] = p->pictures[picture];
  if (d.data && d.maxsize >= size) {
    std::memcpy(d.data, p->frames.data() + at, size);
    d.chunk->offset = 0;
    d.chunk->size = static_cast<std::uint32_t>(size);
    d.chunk->stride = static_cast<std::int32_t>(p->stride);
    std::fprintf(p->log, "%llu %lld %zu\n", static_cast<unsigned long long>(p->index),
                 static_cast<long long>(monotonic_ns()), picture);
    std::fflush(p->log);
    ++p->index;
    if (!held) ++p->position;
  }
  pw_stream_queue_buffer(p->stream, b);
}

void on_signal(void* data, int) { pw_main_loop_quit(static_cast<Producer*>(data)->loop); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 && !((argc == 7 || argc == 8) && std::strcmp(argv[6], "camera") == 0)) {
    std::fprintf(stderr,
                 "usage: %s frames width height fps log [camera [bgrx|yuy2|nv12|i420|mjpg]]\n",
                 argv[0]);
    return 2;
  }
  const bool camera = argc >= 7;
  const std::string format = argc == 8 ? argv[7] : "bgrx";
  Producer p;
  {
    std::ifstream in(argv[1], std::ios::binary);
    p.frames.assign(std::istreambuf_iterator<char>(in), {});
  }
  p.width = static_cast<std::uint32_t>(std::atoi(argv[2]));
  p.height = static_cast<std::uint32_t>(std::atoi(argv[3]));
  p.fps = static_cast<std::uint32_t>(std::atoi(argv[4]));
  std::size_t size = static_cast<std::size_t>(p.width) * p.height * 4;
  p.stride = p.width * 4;
  if (format == "yuy2") {
    p.format = SPA_VIDEO_FORMAT_YUY2;
    size = static_cast<std::size_t>(p.width) * p.height * 2;
    p.stride = p.width * 2;
  } else if (format == "nv12") {
    p.format = SPA_VIDEO_FORMAT_NV12;
    size = static_cast<std::size_t>(p.width) * p.height * 3 / 2;
    p.stride = p.width;
  } else if (format == "i420") {
    p.format = SPA_VIDEO_FORMAT_I420;
    size = static_cast<std::size_t>(p.width) * p.height * 3 / 2;
    p.stride = p.width;
  } else if (format == "mjpg") {
    p.jpeg = true;
    p.stride = 0;
  } else if (format != "bgrx") {
    std::fprintf(stderr, "producer: no format %s\n", format.c_str());
    return 2;
  }
  if (p.jpeg) {
    // Each picture runs from its start marker (FF D8) to its end marker (FF D9).
    std::size_t begin = 0;
    for (std::size_t i = 0; i + 1 < p.frames.size(); ++i)
      if (p.frames[i] == 0xFF && p.frames[i + 1] == 0xD9) {
        p.pictures.emplace_back(begin, i + 2 - begin);
        begin = i + 2;
      }
  } else if (size > 0) {
    for (std::size_t at = 0; at + size <= p.frames.size(); at += size)
      p.pictures.emplace_back(at, size);
  }
  for (const auto& [at, n] : p.pictures) p.buffer_size = std::max(p.buffer_size, n);
  if (p.pictures.empty() || p.fps == 0) {
    std::fprintf(stderr, "producer: no pictures in %s\n", argv[1]);
    return 2;
  }
  p.frame_count = p.pictures.size();
  p.log = std::fopen(argv[5], "w");
  p.hold_path = std::string(argv[5]) + ".hold";
  p.periods_log = std::fopen((std::string(argv[5]) + ".periods").c_str(), "w");
  if (!p.periods_log) return 2;
  if (!p.log) return 2;

  pw_init(&argc, &argv);
  p.loop = pw_main_loop_new(nullptr);
  pw_loop* loop = pw_main_loop_get_loop(p.loop);
  pw_loop_add_signal(loop, SIGINT, on_signal, &p);
  pw_loop_add_signal(loop, SIGTERM, on_signal, &p);
  p.timer = pw_loop_add_timer(loop, on_timer, &p);

  static const pw_stream_events events = [] {
    pw_stream_events e{};
    e.version = PW_VERSION_STREAM_EVENTS;
    e.state_changed = on_state;
    e.param_changed = on_param;
    return e;
  }();
  p.stream = pw_stream_new_simple(
      loop, camera ? "qm-test-camera" : "qm-test-screen",
      camera ? pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_NODE_NAME,
                                 "qm-test-camera", PW_KEY_MEDIA_ROLE, "Camera",
                                 PW_KEY_NODE_DESCRIPTION, "Test camera", nullptr)
             : pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_NODE_NAME,
                                 "qm-test-screen", nullptr),
      &events, &p);
  std::uint8_t buffer[512];
  spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
  const spa_rectangle size_rect = SPA_RECTANGLE(p.width, p.height);
  const spa_fraction rate = SPA_FRACTION(p.fps, 1);
  const spa_pod* params[1];
  params[0] =
      p.jpeg
          ? static_cast<const spa_pod*>(spa_pod_builder_add_object(
                &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
                SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
                SPA_POD_Id(SPA_MEDIA_SUBTYPE_mjpg), SPA_FORMAT_VIDEO_size,
                SPA_POD_Rectangle(&size_rect), SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate)))
          : static_cast<const spa_pod*>(spa_pod_builder_add_object(
                &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
                SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
                SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format, SPA_POD_Id(p.format),
                SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size_rect), SPA_FORMAT_VIDEO_framerate,
                SPA_POD_Fraction(&rate)));
  pw_stream_connect(
      p.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
      static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
  pw_main_loop_run(p.loop);
  pw_stream_destroy(p.stream);
  pw_main_loop_destroy(p.loop);
  std::fclose(p.log);
  std::fclose(p.periods_log);
  pw_deinit();
  return 0;
}
