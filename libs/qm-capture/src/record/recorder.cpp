/*
 * Records a screen, a window or a camera as pieces: a VP9 video, optional microphone and system
 * sound files and a log of input events. Stream callbacks just keep the latest picture and gather
 * samples; one writer thread turns that picture into as many frames as the clock asks for. A pause
 * ends the piece and a resume begins another, except in single-file mode, which CameraRecorder
 * uses: there the file is held open and the paused time is taken off its clock. segment_mutex
 * guards the pieces and is taken before frame_mutex or sample_mutex, never after them.
 */
#include "qm/capture/recorder.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <utility>
#include <nlohmann/json.hpp>
#include <thread>

#include <fmt/format.h>

#include "portal/screencast.hpp"
#include "pw/audio_stream.hpp"
#include "pw/video_stream.hpp"
#include "qm/capture/capture.hpp"
#include "qm/engine/encode/sound_file.hpp"
#include "qm/engine/encode/video_encoder.hpp"
#include "qm/engine/thread_name.hpp"
#include "record/camera_picture.hpp"
#include "record/picture.hpp"

namespace qm_capture {

namespace fs = std::filesystem;
namespace encode = qm_engine::encode;

namespace {

// Steady time, so a change of the system's clock doesn't stretch or shrink a piece.
std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::uint64_t unix_ms() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

// The sidecar's path: the piece's path with its extension replaced by "input.json".
fs::path sidecar_path(const fs::path& piece) {
  fs::path p = piece;
  p.replace_extension("input.json");
  return p;
}

// Writes beside the target and renames over it, so a reader finds either the previous whole log or
// the new one. The inner block closes the stream before the rename.
bool write_sidecar(const fs::path& path, const InputLog& log) {
  const fs::path part = fs::path(path).concat(".part");
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << to_json(log).dump();
    // Output is buffered, so a full disk may first show here; the older sidecar is then left as it
    // was.
    if (!out.flush()) return false;
  }
  std::error_code ec;
  fs::rename(part, path, ec);
  return !ec;
}

// One piece from begin_segment() to end_segment(). It first waits with start_ns at -1 and no
// files, because the encoder needs the size of a real picture. A failed piece stays in place,
// skipped by catch_up(), until something ends it.
struct Segment {
  std::uint32_t number = 1;
  fs::path video_path;
  fs::path mic_path;
  fs::path system_path;
  std::optional<encode::VideoEncoder> video;
  std::optional<encode::SoundFileWriter> mic;
  std::optional<encode::SoundFileWriter> system;
  std::uint64_t system_samples = 0;
  std::optional<record::Layout> layout;
  InputLog log;
  bool log_changed = false;
  bool failed = false;
  // The click of each button (left, right, middle) pressed and not yet released.
  std::array<std::optional<std::size_t>, 3> down;
  std::int64_t start_ns = -1;  // the first picture's time: the piece's clock starts there
  std::uint64_t start_unix_ms = 0;  // the same moment, milliseconds since the Unix epoch
  std::int64_t held_ns = 0;         // time a camera's file waited through pauses
  std::int64_t sidecar_ns = 0;
  std::uint64_t frames = 0;

  // A point in the source's pixels as shares of the recorded part, as the log holds positions.
  std::pair<double, double> share_of(double x, double y) const {
    // With a recorded part at x 100 and 1920 wide, x 1060 becomes 0.5. Points outside the part are
    // not clamped and come out below 0 or above 1.
    const Area& r = log.rect;
    return {r.width > 0 ? (x - r.x) / r.width : 0, r.height > 0 ? (y - r.y) / r.height : 0};
  }
};

}  // namespace

struct Recorder::State {
  RecordOptions options;
  fs::path folder;
  std::string stem;
  LevelSink level;
  // A camera's one file, kept through pauses: a pause holds it and the resume goes on in it.
  std::optional<fs::path> single_file;
  bool held = false;
  std::int64_t held_since_ns = 0;
  // The writer's: the latest camera picture in four-byte pixels and the picture it came from.
  record::CameraPictures pictures;
  // Its bytes lie in the buffer of `pictures`, so it holds until the next conversion there.
  pw::VideoFrame last_converted;
  // Equal to frame_serial while last_converted is up to date; 0 matches no picture, since serials
  // begin at 1.
  std::uint64_t converted_serial = 0;

  // Each stream below is declared after its connection, so it is destroyed before the connection
  // it needs.
  std::unique_ptr<portal::ScreenCast> cast;
  std::unique_ptr<pw::Connection> video_connection;
  std::unique_ptr<pw::Connection> sound_connection;
  std::unique_ptr<pw::VideoStream> video;
  std::unique_ptr<pw::AudioStream> sound;
  std::unique_ptr<pw::Connection> system_connection;
  std::unique_ptr<pw::AudioStream> system_sound;

  // The latest picture, copied out of the stream's buffer.
  std::mutex frame_mutex;
  std::vector<std::uint8_t> frame_bytes;
  pw::VideoFrame frame_shape;
  // Goes up with each arriving picture; 0 means none has come yet.
  std::uint64_t frame_serial = 0;

  std::mutex sample_mutex;
  std::vector<float> samples;
  std::vector<float> system_samples;  // under sample_mutex
  // True from the moment a piece's clock starts until the piece ends; the sound callbacks drop
  // what arrives outside that time.
  std::atomic<bool> collecting{false};

  mutable std::mutex segment_mutex;
  std::optional<Segment> running;
  std::vector<RecordedPiece> finished;
  std::uint64_t finished_us = 0;
  // A number is used up even when its piece yields no picture, so the numbers of the finished
  // pieces can have gaps.
  std::uint32_t next_number = 1;
  bool paused = false;

  // Declared last and so destroyed first: the jthread stops and joins its thread while the members
  // that tick() uses still exist.
  std::jthread writer;

  // Computed from the whole count rather than by adding up rounded frame times: 100 frames at 30 a
  // second are 3,333,333 microseconds. A rate of 0 counts as 1.
  std::uint64_t frame_us(std::uint64_t frames) const {
    return frames * 1'000'000ull / std::max<std::uint32_t>(options.fps, 1);
  }

  fs::path piece_path(const std::string& prefix, std::uint32_t n) const {
    return folder / fmt::format("{}-{}.mp4", prefix, n);
  }

  // Needs segment_mutex held. It just names the files; catch_up() opens them when a picture is
  // there.
  void begin_segment() {
    Segment s;
    s.number = next_number++;
    s.video_path = single_file ? *single_file : piece_path(stem, s.number);
    s.mic_path = piece_path("mic", s.number);
    s.system_path = piece_path("system", s.number);
    running.emplace(std::move(s));
    collecting.store(false);
  }

  // Opens the piece's files at its first picture.
  bool open_segment(Segment& s, std::uint32_t width, std::uint32_t height) {
    // Only the video decides the result. A sound file that can't be opened is reported and the
    // piece goes on without it.
    encode::VideoEncoderSettings settings;
    settings.path = s.video_path.string();
    settings.width = width;
    settings.height = height;
    settings.fps = std::max<std::uint32_t>(options.fps, 1);
    settings.codec = encode::VideoCodec::Vp9;
    settings.constant_quality = true;
    settings.quality = 80;
    settings.fragmented = true;
    auto video = encode::VideoEncoder::open(settings);
    if (!video) {
      std::fprintf(stderr, "[capture] %s: %s\n", settings.path.c_str(),
                   encode::to_text(video.error()).c_str());
      return false;
    }
    s.video.emplace(std::move(*video));
    // The stream is null when the microphone couldn't be opened at the start, and then no file is
    // made for it.
    if (options.microphone && sound) {
      auto mic = encode::SoundFileWriter::open(s.mic_path.string());
      if (mic)
        s.mic.emplace(std::move(*mic));
      else
        std::fprintf(stderr, "[capture] microphone file: %s\n",
                     encode::to_text(mic.error()).c_str());
    }
    if (options.system_audio && system_sound) {
      auto system = encode::SoundFileWriter::open(s.system_path.string());
      if (system)
        s.system.emplace(std::move(*system));
      else
        std::fprintf(stderr, "[capture] system sound file: %s\n",
                     encode::to_text(system.error()).c_str());
    }
    // The crop in source pixels, not the output size: pointer positions arrive in source pixels
    // and share_of() divides by this.
    s.log.rect = {static_cast<double>(s.layout->crop.x), static_cast<double>(s.layout->crop.y),
                  static_cast<double>(s.layout->crop.width),
                  static_cast<double>(s.layout->crop.height)};
    return true;
  }

  void drain_samples(Segment& s) {
    std::vector<float> take;
    std::vector<float> played;
    {
      // Swapping keeps the lock short, so the sound callbacks never wait for a file write. Both
      // buffers are emptied even when there is no writer for them, or they would grow for the
      // whole piece.
      std::lock_guard lock(sample_mutex);
      take.swap(samples);
      played.swap(system_samples);
    }
    if (s.system && !played.empty()) {
      if (auto ok = s.system->write(played); !ok) {
        std::fprintf(stderr, "[capture] system sound: %s\n", encode::to_text(ok.error()).c_str());
        s.system.reset();
      } else {
        s.system_samples += played.size();
      }
    }
    if (!s.mic || take.empty()) return;
    if (auto ok = s.mic->write(take); !ok) {
      std::fprintf(stderr, "[capture] microphone: %s\n", encode::to_text(ok.error()).c_str());
      // After a failed write the writer is dropped, so end_segment() reports the piece without a
      // microphone file while the video goes on.
      s.mic.reset();
    }
  }

  // One tick of the writer: brings the running piece up to the present.
  void tick() {
    std::lock_guard lock(segment_mutex);
    catch_up();
  }

  // A piece that has begun is brought up to the moment it ends (segment lock held), however
  // late the writer's last round came on a busy machine.
  void catch_up_before_end() {
    if (running && running->start_ns >= 0) catch_up();
  }

  // Writes the pictures due by now into the running piece (segment lock held).
  void catch_up() {
    if (!running || running->failed || held) return;
    Segment& s = *running;
    pw::VideoFrame shape;
    std::vector<std::uint8_t> bytes;
    std::uint64_t serial = 0;
    {
      std::lock_guard frame_lock(frame_mutex);
      // No picture yet: the piece keeps waiting and its clock doesn't start.
      if (frame_serial == 0) return;
      serial = frame_serial;
      shape = frame_shape;
      // The copy is skipped when this camera picture was converted in an earlier round;
      // last_converted then stands in for it below.
      if (shape.kind == pw::PictureKind::four_byte || serial != converted_serial)
        bytes = frame_bytes;
    }
    // The stored shape carries no bytes of its own; it is pointed at the local copy, which
    // outlives its use in this call.
    shape.bytes = bytes;
    // A camera's YUV and JPEG pictures in four-byte pixels, each converted once.
    if (shape.kind != pw::PictureKind::four_byte) {
      if (serial != converted_serial) {
        const auto converted = pictures.four_byte(shape);
        // converted_serial stays as it was, so the next round tries again. Frames missed meanwhile
        // are made up from the next readable picture, because `due` follows the clock.
        if (!converted) return;
        last_converted = *converted;
        converted_serial = serial;
      }
      shape = last_converted;
    }
    std::int64_t now = now_ns();
    if (s.start_ns < 0) {
      s.layout = record::layout_for(shape.width, shape.height, options.area, options.max_width);
      // With start_ns still -1, a later picture of another size can start the piece.
      if (!s.layout) return;
      if (!open_segment(s, s.layout->width, s.layout->height)) {
        s.failed = true;
        return;
      }
      // Opening the encoder can take a while: the piece's clock starts once it is open.
      now = now_ns();
      s.start_ns = now;
      s.start_unix_ms = unix_ms();
      s.sidecar_ns = now;
      {
        // A sound callback that passed its `collecting` check just before the previous piece ended
        // may have added samples since. They are cleared before collecting begins, so the sound
        // starts with the piece's clock.
        std::lock_guard sample_lock(sample_mutex);
        samples.clear();
        system_samples.clear();
      }
      collecting.store(true);
    }
    // The source may change size during a piece, as a window does, while the encoder's size is
    // fixed. The crop is taken anew from this picture and scaled to the first layout's size.
    auto layout = record::layout_for(shape.width, shape.height, options.area, options.max_width);
    if (!layout) return;
    layout->width = s.layout->width;
    layout->height = s.layout->height;
    record::Nv12 picture;
    record::to_nv12(shape, *layout, picture);
    // Both planes have `width` bytes a row: a chroma row is width / 2 pairs of two bytes.
    const encode::Nv12Picture nv12{picture.width, picture.height, picture.luma,
                                   picture.width, picture.chroma, picture.width};
    const std::uint64_t fps = std::max<std::uint32_t>(options.fps, 1);
    // The frame at time 0 counts, hence the + 1: at 30 a second, 100 ms into the piece gives 3 + 1
    // = 4 frames due.
    const std::uint64_t due =
        static_cast<std::uint64_t>(now - s.start_ns - s.held_ns) * fps / 1'000'000'000ull + 1;
    // A still source or a late round repeats the latest picture until the count is right, which
    // keeps the video's length equal to the elapsed time; a round that comes early writes nothing.
    while (s.frames < due) {
      if (auto ok = s.video->write_frame(nv12); !ok) {
        std::fprintf(stderr, "[capture] %s: %s\n", s.video_path.c_str(),
                     encode::to_text(ok.error()).c_str());
        s.failed = true;
        return;
      }
      ++s.frames;
    }
    drain_samples(s);
    // The log is saved at most once a second and only after a change, so a recording cut short
    // still leaves most of its input beside the video.
    if (s.log_changed && now - s.sidecar_ns >= 1'000'000'000) {
      write_sidecar(sidecar_path(s.video_path), s.log);
      s.log_changed = false;
      s.sidecar_ns = now;
    }
  }

  // Ends the running piece (segment lock held).
  void end_segment() {
    // Cleared before the last drain, so that samples arriving from now on stay out of this piece.
    collecting.store(false);
    if (!running) return;
    Segment s = std::move(*running);
    running.reset();
    if (s.start_ns >= 0 && !s.failed) drain_samples(s);
    // Frames already written decide whether the piece is kept. An encoder that fails midway or at
    // its finish is reported, but the piece still counts.
    bool ok = s.video.has_value() && s.frames > 0;
    if (s.video) {
      auto done = std::move(*s.video).finish();
      s.video.reset();
      if (!done) {
        std::fprintf(stderr, "[capture] %s: %s\n", s.video_path.c_str(),
                     encode::to_text(done.error()).c_str());
      }
    }
    bool with_mic = false;
    if (s.mic) {
      auto done = std::move(*s.mic).finish();
      s.mic.reset();
      with_mic = done.has_value();
    }
    bool with_system = false;
    if (s.system) {
      auto done = std::move(*s.system).finish();
      s.system.reset();
      // A system sound file that opened but received no samples doesn't count and is removed
      // below.
      with_system = done.has_value() && s.system_samples > 0;
    }
    std::error_code ec;
    // Nothing played: no file of silence-to-be. Only this recorder's own files: a camera's
    // recorder shares the folder with the screen's.
    if (!with_system && options.system_audio) fs::remove(s.system_path, ec);
    // A piece without a frame leaves no video or microphone file and is not listed among the
    // finished ones.
    if (!ok) {
      fs::remove(s.video_path, ec);
      if (options.microphone) fs::remove(s.mic_path, ec);
      return;
    }
    // Taken from the frames written, not from the clock, so it matches the video and what
    // recorded_us() shows.
    const std::uint64_t duration = frame_us(s.frames);
    // A button still down when the piece ends is let go at its end.
    for (const auto& click : s.down)
      if (click) s.log.clicks[*click].release_us = std::max(s.log.clicks[*click].t_us, duration);
    const fs::path sidecar = sidecar_path(s.video_path);
    // A sidecar that can't be written doesn't cost the piece: it is listed without input.
    const bool with_input = !single_file && write_sidecar(sidecar, s.log);
    finished_us += duration;
    finished.push_back(RecordedPiece{s.video_path,
                                     with_input ? std::optional(sidecar) : std::nullopt,
                                     with_mic ? std::optional(s.mic_path) : std::nullopt, duration,
                                     with_system ? std::optional(s.system_path) : std::nullopt});
  }

  // Microseconds since the piece's first picture, with segment_mutex held. None before that
  // picture and between pieces, which is how the input methods drop events that belong to no
  // video.
  std::optional<std::uint64_t> piece_time() const {
    if (!running || running->start_ns < 0) return std::nullopt;
    return static_cast<std::uint64_t>(
        std::max<std::int64_t>(now_ns() - running->start_ns - running->held_ns, 0) / 1000);
  }
};

namespace {

// A camera of the sound and video server: "camera:<node name>", recorded straight from its node.
constexpr std::string_view kCamera = "camera:";

std::expected<portal::SourceKind, CaptureError> source_kind(const std::string& id) {
  // The kind given for a camera is a filler: start_into() uses the kind just for a screen cast. A
  // bare "camera:" with no name ends as SourceGone.
  if (id.starts_with(kCamera) && id.size() > kCamera.size()) return portal::SourceKind::monitor;
  if (id.starts_with("display:")) return portal::SourceKind::monitor;
  if (id.starts_with("window:")) return portal::SourceKind::window;
  if (id.starts_with("device:")) return std::unexpected(CaptureError{Unsupported{}});
  return std::unexpected(CaptureError{SourceGone{}});
}

}  // namespace

std::expected<std::unique_ptr<Recorder>, CaptureError> Recorder::start(const RecordOptions& options,
                                                                       const fs::path& folder,
                                                                       const std::string& stem,
                                                                       LevelSink mic_level) {
  return start_into(options, folder, stem, std::move(mic_level), std::nullopt);
}

std::expected<std::unique_ptr<Recorder>, CaptureError> Recorder::start_into(
    const RecordOptions& options, const fs::path& folder, const std::string& stem,
    LevelSink mic_level, std::optional<fs::path> single_file) {
  auto kind = source_kind(options.source);
  if (!kind) return std::unexpected(kind.error());
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec)
    return std::unexpected(system_failure(fmt::format("{}: {}", folder.string(), ec.message())));

  auto st = std::make_unique<State>();
  st->options = options;
  st->folder = folder;
  st->stem = stem;
  st->level = std::move(mic_level);
  st->single_file = std::move(single_file);

  const bool camera = options.source.starts_with(kCamera);
  if (camera) {
    // Only a camera the server has: a name it doesn't know would wait for one forever.
    const auto cameras = pw::camera_nodes();
    const std::string name = options.source.substr(kCamera.size());
    if (std::none_of(cameras.begin(), cameras.end(),
                     [&](const pw::AudioNode& n) { return n.name == name; }))
      return std::unexpected(CaptureError{SourceGone{}});
  } else {
    auto cast = portal::ScreenCast::start(*kind, options.shows_cursor);
    if (!cast) return std::unexpected(cast.error());
    st->cast = std::move(*cast);
  }
  // A screen cast must be reached through the descriptor its portal session hands out; a camera
  // has no such session.
  auto connection = camera ? pw::Connection::open(-1, "qm-capture-camera")
                           : pw::Connection::open(st->cast->take_fd(), "qm-capture-screen");
  if (!connection) return std::unexpected(system_failure(connection.error()));
  st->video_connection = std::move(*connection);
  // The callbacks and the writer keep this plain pointer. It stays right when the unique_ptr moves
  // into the Recorder, because the State itself doesn't move.
  State* raw = st.get();
  const auto picture = [raw](const pw::VideoFrame& f) {
    // Runs on the connection's loop thread. The bytes are copied, and the span cleared, because
    // they belong to the stream; a newer picture replaces one that the writer hasn't used yet.
    std::lock_guard lock(raw->frame_mutex);
    raw->frame_shape = f;
    raw->frame_bytes.assign(f.bytes.begin(), f.bytes.end());
    raw->frame_shape.bytes = {};
    ++raw->frame_serial;
  };
  auto video =
      camera ? pw::VideoStream::open_named(*st->video_connection,
                                           options.source.substr(kCamera.size()), picture)
             : pw::VideoStream::open(*st->video_connection, st->cast->stream().node_id, picture);
  if (!video) return std::unexpected(system_failure(video.error()));
  st->video = std::move(*video);

  // Sound is optional from here on: a microphone or system stream that fails to open is reported
  // and the recording starts without it.
  if (options.microphone) {
    auto sound = pw::Connection::open(-1, "qm-capture-mic");
    if (sound) {
      st->sound_connection = std::move(*sound);
      auto stream = pw::AudioStream::open(
          *st->sound_connection, options.microphone_device, [raw](std::span<const float> s) {
            // The level is reported before the `collecting` check, so a meter keeps moving while
            // paused or before the first picture.
            float peak = 0.0f;
            for (const float v : s) peak = std::max(peak, std::fabs(v));
            if (raw->level) raw->level(peak);
            if (!raw->collecting.load()) return;
            std::lock_guard lock(raw->sample_mutex);
            raw->samples.insert(raw->samples.end(), s.begin(), s.end());
          });
      if (stream)
        st->sound = std::move(*stream);
      else
        std::fprintf(stderr, "[capture] microphone: %s\n", stream.error().c_str());
    } else {
      std::fprintf(stderr, "[capture] microphone: %s\n", sound.error().c_str());
    }
  }

  if (options.system_audio) {
    auto sound = pw::Connection::open(-1, "qm-capture-system");
    if (sound) {
      st->system_connection = std::move(*sound);
      auto stream = pw::AudioStream::open(
          *st->system_connection, std::nullopt,
          [raw](std::span<const float> s) {
            if (!raw->collecting.load()) return;
            std::lock_guard lock(raw->sample_mutex);
            raw->system_samples.insert(raw->system_samples.end(), s.begin(), s.end());
          },
          true);
      if (stream)
        st->system_sound = std::move(*stream);
      else
        std::fprintf(stderr, "[capture] system sound: %s\n", stream.error().c_str());
    } else {
      std::fprintf(stderr, "[capture] system sound: %s\n", sound.error().c_str());
    }
  }

  {
    std::lock_guard lock(st->segment_mutex);
    st->begin_segment();
  }
  st->writer = std::jthread([raw](std::stop_token stop) {
    qm_engine::name_this_thread("qm-capture");
    const auto period =
        std::chrono::nanoseconds(1'000'000'000 / std::max<std::uint32_t>(raw->options.fps, 1));
    auto next = std::chrono::steady_clock::now();
    while (!stop.stop_requested()) {
      // Two rounds a frame period, about 16.7 ms apart at 30 a second. Sleeping until fixed points
      // keeps the time spent in tick() from adding up.
      next += period / 2;
      std::this_thread::sleep_until(next);
      raw->tick();
    }
  });
  return std::unique_ptr<Recorder>(new Recorder(std::move(st)));
}

Recorder::Recorder(std::unique_ptr<State> state) : state_(std::move(state)) {}

Recorder::~Recorder() {
  if (!state_) return;
  // Assigning an empty jthread stops and joins the writer. This must come before the lock: tick()
  // takes segment_mutex, and joining while holding it would never end.
  state_->writer = std::jthread();
  std::lock_guard lock(state_->segment_mutex);
  state_->end_segment();
}

std::expected<void, CaptureError> Recorder::pause() {
  State& st = *state_;
  std::lock_guard lock(st.segment_mutex);
  if (st.paused) return {};
  if (st.single_file) {
    // The piece stays running; catch_up() sees `held` and writes no frames.
    st.held = true;
    st.held_since_ns = now_ns();
  } else {
    st.catch_up_before_end();
    st.end_segment();
  }
  st.paused = true;
  return {};
}

std::expected<void, CaptureError> Recorder::resume() {
  State& st = *state_;
  std::lock_guard lock(st.segment_mutex);
  if (!st.paused) return {};
  // Refused with the recorder still paused, so the finished pieces can still be fetched with
  // stop().
  if (st.video && st.video->broken()) return std::unexpected(CaptureError{SourceGone{}});
  if (st.single_file) {
    // The pause is taken off the piece's clock: held from 5 s to 8 s, a file is at 7 s when 10 s
    // have passed. Before the first picture there is no clock to correct.
    if (st.running && st.running->start_ns >= 0) st.running->held_ns += now_ns() - st.held_since_ns;
    st.held = false;
  } else {
    st.begin_segment();
  }
  st.paused = false;
  return {};
}

std::uint64_t Recorder::recorded_us() const {
  const State& st = *state_;
  std::lock_guard lock(st.segment_mutex);
  // Counts frames written, so the figure stands still during a pause and never runs ahead of the
  // video.
  std::uint64_t total = st.finished_us;
  if (st.running && st.running->start_ns >= 0) total += st.frame_us(st.running->frames);
  return total;
}

std::expected<std::vector<RecordedPiece>, CaptureError> Recorder::stop() {
  State& st = *state_;
  st.writer = std::jthread();
  std::vector<RecordedPiece> pieces;
  {
    std::lock_guard lock(st.segment_mutex);
    // Adds the frames due up to this moment. A held camera file gets none, since catch_up()
    // returns at once while it is held.
    st.catch_up_before_end();
    st.end_segment();
    pieces = st.finished;
  }
  // Streams go before the connections they were opened on.
  st.sound.reset();
  st.sound_connection.reset();
  st.video.reset();
  st.video_connection.reset();
  st.cast.reset();
  return pieces;
}

void Recorder::pointer_moved(double x, double y) {
  State& st = *state_;
  std::lock_guard lock(st.segment_mutex);
  if (auto t = st.piece_time()) {
    const auto [sx, sy] = st.running->share_of(x, y);
    st.running->log.moves.push_back({*t, sx, sy});
    st.running->log_changed = true;
  }
}

void Recorder::clicked(double x, double y, Button button) {
  State& st = *state_;
  std::lock_guard lock(st.segment_mutex);
  if (auto t = st.piece_time()) {
    const auto [sx, sy] = st.running->share_of(x, y);
    Segment& s = *st.running;
    // Release starts out equal to the press; released() or the end of the piece moves it later.
    s.log.clicks.push_back({*t, *t, sx, sy, button});
    // An index rather than a pointer, because the list may move its clicks as it grows.
    s.down[static_cast<std::size_t>(button)] = s.log.clicks.size() - 1;
    s.log_changed = true;
  }
}

void Recorder::released(Button button) {
  State& st = *state_;
  std::lock_guard lock(st.segment_mutex);
  if (auto t = st.piece_time()) {
    Segment& s = *st.running;
    auto& down = s.down[static_cast<std::size_t>(button)];
    // The button went down before this piece began, so there is no click here to finish.
    if (!down) return;
    Click& click = s.log.clicks[*down];
    click.release_us = std::max(*t, click.t_us);
    down.reset();
    s.log_changed = true;
  }
}

void Recorder::key_pressed(std::uint16_t code, Held held) {
  State& st = *state_;
  std::lock_guard lock(st.segment_mutex);
  if (auto t = st.piece_time()) {
    // Some keys give no chip; the log is then unchanged.
    if (auto chip = key_chip(code, held, *t)) {
      st.running->log.keys.push_back(std::move(*chip));
      st.running->log_changed = true;
    }
  }
}

// "cam.mp4" becomes "cam.take.mp4" in the same folder, so the rename in stop() stays on one file
// system.
fs::path camera_take_path(const fs::path& camera_file) {
  fs::path take = camera_file;
  return take.replace_extension("take.mp4");
}

std::expected<std::unique_ptr<CameraRecorder>, std::string> CameraRecorder::start(
    std::string_view device, const fs::path& file) {
  const auto found = cameras();
  // An empty name or "default" takes the first camera; with no cameras, begin() equals end() and
  // the same error follows.
  const auto chosen = device.empty() || device == "default"
                          ? found.begin()
                          : std::find_if(found.begin(), found.end(),
                                         [&](const AudioInput& c) { return c.id == device; });
  if (chosen == found.end()) return std::unexpected(std::string("no camera is connected"));
  RecordOptions options;
  options.source = chosen->id;
  options.system_audio = false;
  options.microphone = false;
  const fs::path take = camera_take_path(file);
  std::error_code ec;
  // Clears away a take that an earlier recording left behind.
  fs::remove(take, ec);
  // `take` as the single file decides the video's path, so the stem passed here doesn't name it.
  auto recorder = Recorder::start_into(options, file.parent_path(), take.stem().string(), {}, take);
  if (!recorder) return std::unexpected(to_text(recorder.error()));
  return std::unique_ptr<CameraRecorder>(new CameraRecorder(std::move(*recorder), file));
}

CameraRecorder::CameraRecorder(std::unique_ptr<Recorder> recorder, fs::path file)
    : recorder_(std::move(recorder)), file_(std::move(file)) {}

CameraRecorder::~CameraRecorder() = default;

std::expected<void, std::string> CameraRecorder::pause(bool paused) {
  auto done = paused ? recorder_->pause() : recorder_->resume();
  if (!done) return std::unexpected(to_text(done.error()));
  return {};
}

std::uint64_t CameraRecorder::recorded_us() const { return recorder_->recorded_us(); }

std::expected<CameraTake, std::string> CameraRecorder::stop() {
  std::uint64_t started = 0;
  {
    // Read before stop(), which ends the running piece and its start time with it. Pauses don't
    // split a single file, so this is still the piece that holds the first picture.
    const Recorder::State& st = *recorder_->state_;
    std::lock_guard lock(st.segment_mutex);
    if (st.running) started = st.running->start_unix_ms;
  }
  auto pieces = recorder_->stop();
  if (!pieces) return std::unexpected(to_text(pieces.error()));
  if (pieces->empty()) return std::unexpected(std::string("the camera sent no picture"));
  // The final name appears once the take is finished; until then `file_` is untouched.
  std::error_code ec;
  fs::rename(pieces->front().path, file_, ec);
  if (ec) return std::unexpected(fmt::format("{}: {}", file_.string(), ec.message()));
  return CameraTake{file_, started};
}

}  // namespace qm_capture
