// Decoded code-layer frames ahead of the drawing: a few open readers of the layers' frame videos,
// a small cache of decoded frames, and a look-ahead that decodes the next frames on two worker
// threads before they are asked for, so drawing a code layer doesn't wait on its decoder.
//
// Frames are named by keys: "<folder>/frames.webm#<index>" for a frame of a frames video, or the
// path of a numbered PNG frame ("00012.png"). Every failure is "no frame": the caller then loads
// the frame its ordinary way.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "qm/engine/picture/picture.hpp"

namespace qm_engine::code {

// Straight RGBA, width x height x 4 bytes.
using Frame = sprite::Picture;

// The video path and frame index of a frames-video key ("...frames.webm#12", a "+" allowed
// after the "#"), or none.
std::optional<std::pair<std::string, std::uint32_t>> split_frames_key(std::string_view key);
std::string frames_key(std::string_view video, std::uint32_t index);

// One open frames video. Its own lock guards the decoder, whose position moves as it decodes.
struct FramesReader;
std::uint32_t frames_reader_fps(const FramesReader& reader);
// The frame whose picture frame `index` shows (see frame_holds.hpp).
std::uint32_t frames_reader_shown(const FramesReader& reader, std::uint32_t index);

struct FramesJob {
  std::string video;
  std::uint32_t first = 0, last = 0;
  bool operator==(const FramesJob&) const = default;
};
struct PictureJob {
  std::string path;
  bool operator==(const PictureJob&) const = default;
};
using FrameJob = std::variant<FramesJob, PictureJob>;

// The readers, the decoded frames and the look-ahead. The program has one (`code_frames()`);
// tests make their own with a queue of their choice.
class CodeFrames {
 public:
  static constexpr std::size_t kReaders = 6;
  static constexpr std::size_t kFrames = 24;
  static constexpr std::uint32_t kAhead = 6;

  // `queue` hands a job to a worker without waiting; false when no worker is left.
  explicit CodeFrames(std::function<bool(FrameJob)> queue);

  // The shared reader of a frames video, opened on first use (a file that doesn't open still
  // gets one, which yields nothing); at most six stay open, the least recently used closing.
  std::shared_ptr<FramesReader> reader(const std::filesystem::path& video);
  void forget(const std::filesystem::path& path);
  std::size_t readers_open();

  // The picture last made of frame `index` of a video at a size, while it is the last one made
  // of that video at that size (six are kept).
  std::shared_ptr<const Frame> shown_again(std::string_view video, std::uint32_t index,
                                           std::uint32_t size);
  void remember_shown(std::string_view video, std::uint32_t index, std::uint32_t size,
                      std::shared_ptr<const Frame> picture);

  std::optional<Frame> take(std::string_view key);
  // A frames-video frame: the cached one, else decoded now.
  std::optional<Frame> frame(std::string_view key);
  // Queues the decoding of the six frames after `key`, when it names a frame inside `cache`.
  void look_ahead(std::string_view key, const std::filesystem::path& cache);

  // The jobs' bodies.
  void fill(const std::string& video, std::uint32_t first, std::uint32_t last);
  void run(const FrameJob& job);

  bool cached(std::string_view key);
  bool pending(std::string_view key);

 private:
  void insert(const std::string& key, Frame frame);  // with the cache's lock held
  std::shared_ptr<FramesReader> open_reader(
      const std::filesystem::path& video);  // none unless open

  struct LastShown {
    std::string video;
    std::uint32_t index = 0, size = 0;
    std::shared_ptr<const Frame> picture;
  };

  std::function<bool(FrameJob)> queue_;
  std::mutex readers_lock_;
  std::list<std::pair<std::filesystem::path, std::shared_ptr<FramesReader>>>
      readers_;  // oldest first
  std::mutex frames_lock_;  // the cache and the pending set
  std::map<std::string, Frame, std::less<>> frames_;
  std::list<std::string> order_;  // insertion order of `frames_`
  std::set<std::string, std::less<>> pending_;
  std::list<LastShown> last_shown_;  // oldest first
};

// The program's frames, with its two worker threads (started on first use, joined at exit).
CodeFrames& code_frames();

std::shared_ptr<FramesReader> code_frames_reader(const std::filesystem::path& video);
void forget_code_frames(const std::filesystem::path& path);
std::optional<Frame> take_code_frame(std::string_view key);
std::optional<Frame> code_frame(std::string_view key);
void look_ahead_code_frames(std::string_view key);
void fill_code_frames(const std::filesystem::path& video, std::uint32_t first, std::uint32_t last);
// The time (as `code_frame_time` gives it, the middle of a frame) of the first frame of the run
// of repeated frames the frame at `t_us` belongs to; `t_us` itself for a frame of its own.
std::int64_t held_code_frame_time(const std::filesystem::path& video, std::int64_t t_us);
// A PNG frame as RGBA (palette and grey expanded, 16-bit channels reduced), at most 64 MiB decoded.
std::optional<Frame> load_code_png(const std::filesystem::path& path);

// For the sprite pass: the frame of a code layer's frames video (inside the code cache folder)
// at `t_us`, looked ahead and taken from the cache when it is there, no larger than `size` on
// its longer side; none for any other picture, or when the frame can't be had this way.
std::shared_ptr<const sprite::Picture> code_layer_picture(const std::string& path,
                                                          std::int64_t t_us, std::uint32_t size);

}  // namespace qm_engine::code
