/*
 * Receives pictures from a PipeWire node, either a screen cast given by id or a camera given by
 * name, and passes them to a sink. Both ways of opening meet in one private `open`, which offers
 * the formats the callbacks can handle. The server's choice arrives in the format callback and is
 * stored; the process callback then checks each buffer against it, describes it as a frame and
 * calls the sink. Buffers that arrive without a usable format, or are too short for it, are
 * dropped. Planar pictures are first packed into a buffer that is reused from frame to frame.
 */
#include "pw/video_stream.hpp"

#include <pipewire/pipewire.h>
#include <spa/debug/types.h>
#include <spa/param/video/format-utils.h>
#include <spa/param/video/type-info.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

namespace qm_capture::pw {

// The format fields and `planes` are used by callbacks on the loop thread and so need no lock of
// their own. `broken` is atomic because other threads may ask for it at any time.
struct VideoStream::State {
  Connection* connection = nullptr;
  pw_stream* stream = nullptr;
  spa_hook listener{};
  FrameSink sink;
  spa_video_info_raw format{};
  PictureKind kind = PictureKind::four_byte;
  bool have_format = false;
  std::atomic<bool> broken{false};
  std::vector<std::uint8_t> planes;  // a planar picture's planes, put one after another
};

namespace {

void on_state_changed(void* data, pw_stream_state, pw_stream_state state, const char*) {
  auto* st = static_cast<VideoStream::State*>(data);
  // Being disconnected counts as broken just like an error. The flag isn't cleared again, so a
  // broken stream has to be replaced by a new one.
  if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED)
    st->broken.store(true);
}

void on_param_changed(void* data, std::uint32_t id, const spa_pod* param) {
  auto* st = static_cast<VideoStream::State*>(data);
  // A null parameter means the format was withdrawn; the last one is then kept.
  if (!param || id != SPA_PARAM_Format) return;
  std::uint32_t media_type = 0;
  std::uint32_t media_subtype = 0;
  if (spa_format_parse(param, &media_type, &media_subtype) < 0) return;
  if (media_type != SPA_MEDIA_TYPE_video) return;
  // Cleared before the parsing, so that a format that can't be used makes on_process drop pictures
  // instead of reading them with the old layout.
  st->have_format = false;
  if (media_subtype == SPA_MEDIA_SUBTYPE_mjpg) {
    spa_video_info_mjpg info{};
    if (spa_format_video_mjpg_parse(param, &info) < 0) return;
    // Compressed pictures have no pixel format, so all but the size is reset to zero.
    st->format = {};
    st->format.size = info.size;
    st->kind = PictureKind::mjpg;
    st->have_format = true;
    return;
  }
  if (media_subtype != SPA_MEDIA_SUBTYPE_raw) return;
  spa_video_info_raw info{};
  if (spa_format_video_raw_parse(param, &info) < 0) return;
  // Sorts the formats by memory layout. Variants with alpha count as plain four-byte pixels;
  // whether red or blue comes first is worked out from `format` for each frame.
  switch (info.format) {
    case SPA_VIDEO_FORMAT_BGRx:
    case SPA_VIDEO_FORMAT_RGBx:
    case SPA_VIDEO_FORMAT_BGRA:
    case SPA_VIDEO_FORMAT_RGBA:
      st->kind = PictureKind::four_byte;
      break;
    case SPA_VIDEO_FORMAT_YUY2:
      st->kind = PictureKind::yuy2;
      break;
    case SPA_VIDEO_FORMAT_NV12:
      st->kind = PictureKind::nv12;
      break;
    case SPA_VIDEO_FORMAT_I420:
      st->kind = PictureKind::i420;
      break;
    default:
      return;
  }
  st->format = info;
  st->have_format = true;
}

// One plane of a planar picture: `rows` rows of `row` bytes, `stride` apart.
bool copy_plane(const std::uint8_t* from, std::size_t available, std::size_t stride,
                std::size_t row, std::size_t rows, std::vector<std::uint8_t>& to) {
  // With no rows, `rows - 1` below would wrap around to a huge number.
  if (rows == 0) return true;
  // A stride shorter than the row would make rows overlap. The last row needs only its own bytes,
  // not a full stride: 1080 rows of 1920 bytes at stride 2048 need 2048 * 1079 + 1920 = 2211712
  // bytes.
  if (stride < row || available < stride * (rows - 1) + row) return false;
  for (std::size_t y = 0; y < rows; ++y)
    to.insert(to.end(), from + y * stride, from + y * stride + row);
  return true;
}

// The planes of an NV12 or I420 picture one after another without gaps, from one data block
// holding them in turn or from one data block a plane.
bool gather_planes(VideoStream::State& st, const spa_buffer& buf, std::uint32_t width,
                   std::uint32_t height) {
  // Chroma has half the resolution, rounded up so that an odd last column or row keeps its colour:
  // 641 x 481 gives 321 x 241.
  const std::size_t cw = (width + 1) / 2;
  const std::size_t ch = (height + 1) / 2;
  struct Plane {
    std::size_t row, rows;
  };
  const bool nv12 = st.kind == PictureKind::nv12;
  // NV12 has its two chroma channels interleaved in one plane, I420 has a plane for each. At 1920
  // x 1080 that is 540 rows of 1920 bytes for NV12, and twice 540 rows of 960 for I420. The third
  // entry isn't used for NV12.
  const Plane planes[3] = {{width, height}, {nv12 ? cw * 2 : cw, ch}, {cw, ch}};
  const std::size_t count = nv12 ? 2 : 3;
  // Clearing keeps the memory, so pictures of the same size need no new allocation.
  st.planes.clear();
  if (buf.n_datas >= count) {
    for (std::size_t i = 0; i < count; ++i) {
      const spa_data& d = buf.datas[i];
      if (!d.data || !d.chunk || (d.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED)) return false;
      // Offsets count modulo the block's size: 5000 in a block of 4096 means 904. The `max` avoids
      // a division by zero for an empty block, which then fails in copy_plane because no bytes are
      // available.
      const std::uint32_t offset = d.chunk->offset % std::max<std::uint32_t>(d.maxsize, 1);
      const std::size_t size = std::min(d.chunk->size, d.maxsize - offset);
      // A stride of zero or below is read as rows without padding.
      const std::size_t stride =
          d.chunk->stride > 0 ? static_cast<std::size_t>(d.chunk->stride) : planes[i].row;
      if (!copy_plane(static_cast<const std::uint8_t*>(d.data) + offset, size, stride,
                      planes[i].row, planes[i].rows, st.planes))
        return false;
    }
    return true;
  }
  // One block for the whole picture. Its pointers and its corrupted flag were checked by
  // on_process before the call, so they aren't checked again here.
  const spa_data& d = buf.datas[0];
  const std::uint32_t offset = d.chunk->offset % std::max<std::uint32_t>(d.maxsize, 1);
  const std::size_t size = std::min(d.chunk->size, d.maxsize - offset);
  const std::size_t stride =
      d.chunk->stride > 0 ? static_cast<std::size_t>(d.chunk->stride) : width;
  // In one block the chroma rows are as long as the luma rows (NV12), or half as long (I420).
  const std::size_t strides[3] = {stride, nv12 ? stride : stride / 2, stride / 2};
  const auto* base = static_cast<const std::uint8_t*>(d.data) + offset;
  // Where the next plane starts, counted from the picture's first byte. For I420 with 1080 rows at
  // stride 2048 the planes start at 0, 2211840 and 2764800.
  std::size_t at = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // The first test must come before `size - at`, which would wrap if the planes so far reach
    // past the data.
    if (at > size ||
        !copy_plane(base + at, size - at, strides[i], planes[i].row, planes[i].rows, st.planes))
      return false;
    at += strides[i] * planes[i].rows;
  }
  return true;
}

// Runs on the loop thread, since `open` doesn't ask for realtime processing, so a slow sink holds
// up everything else on this connection. The frame's bytes lie in the PipeWire buffer or in
// `planes` and are good only during the sink's call.
void on_process(void* data) {
  auto* st = static_cast<VideoStream::State*>(data);
  pw_buffer* b = pw_stream_dequeue_buffer(st->stream);
  if (!b) return;
  spa_buffer* buf = b->buffer;
  if (st->have_format && buf->n_datas > 0 && buf->datas[0].data && buf->datas[0].chunk) {
    const spa_data& d = buf->datas[0];
    const std::uint32_t offset = d.chunk->offset % std::max<std::uint32_t>(d.maxsize, 1);
    const std::uint32_t size = std::min(d.chunk->size, d.maxsize - offset);
    VideoFrame frame;
    frame.width = st->format.size.width;
    frame.height = st->format.size.height;
    frame.kind = st->kind;
    // Matters for the packed formats only. A YUY2 picture 1920 wide without a given stride gets
    // 3840 bytes a row.
    const std::uint32_t pixel_bytes = st->kind == PictureKind::yuy2 ? 2 : 4;
    frame.stride = d.chunk->stride > 0 ? static_cast<std::uint32_t>(d.chunk->stride)
                                       : frame.width * pixel_bytes;
    frame.order =
        (st->format.format == SPA_VIDEO_FORMAT_RGBx || st->format.format == SPA_VIDEO_FORMAT_RGBA)
            ? PixelOrder::rgbx
            : PixelOrder::bgrx;
    const auto* base = static_cast<const std::uint8_t*>(d.data) + offset;
    const bool corrupted = (d.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED) != 0;
    bool whole = frame.width > 0 && frame.height > 0 && !corrupted;
    switch (st->kind) {
      case PictureKind::four_byte:
      case PictureKind::yuy2:
        // The last row may end without padding: 1920 x 1080 four-byte pixels at stride 7936 need
        // 7936 * 1079 + 7680 = 8570624 bytes. `whole` is tested first, so a height of zero doesn't
        // reach the subtraction.
        whole = whole && size >= static_cast<std::size_t>(frame.stride) * (frame.height - 1) +
                                     static_cast<std::size_t>(frame.width) * pixel_bytes;
        frame.bytes = std::span<const std::uint8_t>(base, size);
        break;
      case PictureKind::nv12:
      case PictureKind::i420:
        whole = whole && gather_planes(*st, *buf, frame.width, frame.height);
        // The planes were packed, so the source's stride no longer applies. This is the luma
        // stride; for an odd width, NV12's chroma rows are one byte longer.
        frame.stride = frame.width;
        frame.bytes = st->planes;
        break;
      case PictureKind::mjpg:
        // The length of a compressed picture can't be worked out from its size in pixels, so any
        // non-empty chunk is passed on for the decoder to judge.
        whole = whole && size > 0;
        frame.stride = 0;
        frame.bytes = std::span<const std::uint8_t>(base, size);
        break;
    }
    if (whole) st->sink(frame);
  }
  // Reached for dropped pictures as well; a buffer that isn't returned is lost to the stream.
  pw_stream_queue_buffer(st->stream, b);
}

const pw_stream_events& stream_events() {
  static const pw_stream_events events = [] {
    pw_stream_events e{};
    e.version = PW_VERSION_STREAM_EVENTS;
    e.state_changed = on_state_changed;
    e.param_changed = on_param_changed;
    e.process = on_process;
    return e;
  }();
  return events;
}

}  // namespace

std::expected<std::unique_ptr<VideoStream>, std::string> VideoStream::open(Connection& connection,
                                                                           std::uint32_t node_id,
                                                                           FrameSink sink) {
  // Screen casts are offered the four-byte formats only.
  return open(connection, node_id, std::to_string(node_id), false, std::move(sink));
}

std::expected<std::unique_ptr<VideoStream>, std::string> VideoStream::open_named(
    Connection& connection, const std::string& node_name, FrameSink sink) {
  // No id is known here, so the name in the target property does the choosing. `true` adds the
  // camera formats.
  return open(connection, PW_ID_ANY, node_name, true, std::move(sink));
}

std::expected<std::unique_ptr<VideoStream>, std::string> VideoStream::open(
    Connection& connection, std::uint32_t node_id, const std::string& target, bool camera,
    FrameSink sink) {
  auto st = std::make_unique<State>();
  st->connection = &connection;
  st->sink = std::move(sink);
  Connection::Lock lock(connection);
  pw_properties* props = pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                           "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr);
  pw_properties_set(props, PW_KEY_TARGET_OBJECT, target.c_str());
  st->stream = pw_stream_new(connection.core(), "qm-screen", props);
  if (!st->stream) return std::unexpected(std::string("the screen stream could not be made"));
  pw_stream_add_listener(st->stream, &st->listener, &stream_events(), st.get());

  // Holds up to two format descriptions, one behind the other, and must stay in scope until
  // pw_stream_connect has returned.
  std::uint8_t buffer[2048];
  spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
  const spa_rectangle min_size = SPA_RECTANGLE(1, 1);
  const spa_rectangle def_size = SPA_RECTANGLE(1920, 1080);
  const spa_rectangle max_size = SPA_RECTANGLE(8192, 8192);
  // A rate of 0/1 stands for a variable one, so sources that send a picture only when something
  // changes can match.
  const spa_fraction min_rate = SPA_FRACTION(0, 1);
  const spa_fraction def_rate = SPA_FRACTION(30, 1);
  const spa_fraction max_rate = SPA_FRACTION(1000, 1);
  // In the enum choices below the first value is the default and is then listed again among the
  // alternatives. The counts include it: 8 is the default plus seven formats, 5 the default plus
  // four. A format added here also needs a case in on_param_changed, or its pictures are dropped.
  const spa_pod* params[2];
  std::uint32_t n_params = 1;
  // Four-byte pixels first: they need no conversion.
  params[0] = camera ? static_cast<const spa_pod*>(spa_pod_builder_add_object(
                           &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
                           SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
                           SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
                           SPA_POD_CHOICE_ENUM_Id(8, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx,
                                                  SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_BGRA,
                                                  SPA_VIDEO_FORMAT_RGBA, SPA_VIDEO_FORMAT_YUY2,
                                                  SPA_VIDEO_FORMAT_NV12, SPA_VIDEO_FORMAT_I420),
                           SPA_FORMAT_VIDEO_size,
                           SPA_POD_CHOICE_RANGE_Rectangle(&def_size, &min_size, &max_size),
                           SPA_FORMAT_VIDEO_framerate,
                           SPA_POD_CHOICE_RANGE_Fraction(&def_rate, &min_rate, &max_rate)))
                     : static_cast<const spa_pod*>(spa_pod_builder_add_object(
                           &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
                           SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
                           SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
                           SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx,
                                                  SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_BGRA,
                                                  SPA_VIDEO_FORMAT_RGBA),
                           SPA_FORMAT_VIDEO_size,
                           SPA_POD_CHOICE_RANGE_Rectangle(&def_size, &min_size, &max_size),
                           SPA_FORMAT_VIDEO_framerate,
                           SPA_POD_CHOICE_RANGE_Fraction(&def_rate, &min_rate, &max_rate)));
  // Offered second, so raw pictures are preferred and compressed ones are for cameras that can't
  // deliver raw at a fitting size or rate.
  if (camera) {
    params[n_params++] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
        SPA_POD_Id(SPA_MEDIA_SUBTYPE_mjpg), SPA_FORMAT_VIDEO_size,
        SPA_POD_CHOICE_RANGE_Rectangle(&def_size, &min_size, &max_size), SPA_FORMAT_VIDEO_framerate,
        SPA_POD_CHOICE_RANGE_Fraction(&def_rate, &min_rate, &max_rate)));
  }
  const int rc = pw_stream_connect(
      st->stream, PW_DIRECTION_INPUT, node_id,
      static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params,
      n_params);
  if (rc < 0)
    return std::unexpected(std::string("the screen stream did not connect: ") + std::strerror(-rc));
  return std::unique_ptr<VideoStream>(new VideoStream(std::move(st)));
}

VideoStream::VideoStream(std::unique_ptr<State> state) : state_(std::move(state)) {}

VideoStream::~VideoStream() {
  // The callbacks run with this lock held, so once it is taken none is in the middle of using the
  // state, and after the hook is removed none starts. The connection must still exist at this
  // point.
  Connection::Lock lock(*state_->connection);
  spa_hook_remove(&state_->listener);
  pw_stream_destroy(state_->stream);
}

// Needs no loop lock, so it can be polled from any thread.
bool VideoStream::broken() const { return state_->broken.load(); }

}  // namespace qm_capture::pw
