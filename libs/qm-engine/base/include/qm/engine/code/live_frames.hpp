// A code layer's frames while its page is still being drawn: the capture hands each frame over
// as it is made, and an export that started at once takes them in time order, waiting on the
// one it draws. The capture runs at most a few frames ahead of the frame last asked for, so
// memory stays bounded; frames behind it are let go.
//
// While a layer is live its clip draws from a stand-in file: `code_frames_file` answers it, and
// `code_layer_picture` and `held_code_frame_time` take the frames from here instead of a video.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "qm/engine/code/code_frame_cache.hpp"

namespace qm_engine::code {

class LiveFrames {
 public:
  static constexpr std::uint32_t kAhead = 12;

  // A layer of `frames` frames at `fps`; `video` is where its finished video will be.
  // `sharing`: how many layers are drawn at the same time, sharing the capture's lanes.
  LiveFrames(std::uint32_t frames, std::uint32_t fps, std::filesystem::path video,
             std::uint32_t sharing = 1, std::uint32_t ahead = kAhead);

  // The capture's side, on one thread. Hands over the next frame (the first is frame 0);
  // `repeats`: it shows the same picture as the frame before it. Waits while the frame is
  // `ahead` frames past the one last asked for; false once the layer was stopped.
  bool put(std::shared_ptr<const Frame> picture, bool repeats);
  // The render ended: with its failure, or none when its video is complete.
  void end(std::optional<std::string> failure);

  struct Got {
    std::shared_ptr<const Frame> picture;  // none: see `video`
    std::uint32_t shown = 0;               // the first frame of the run of equal frames it is in
    // Set when the frame had already been let go (it was asked for out of order): the layer's
    // finished video, to read it from.
    std::optional<std::filesystem::path> video;
  };
  // The reader's side. Waits for frame `index` (clamped to the last); none when the layer ended
  // without it or was stopped.
  std::optional<Got> wait(std::uint32_t index);

  // From now on the capture never waits and nothing more is kept: frames are read from the
  // finished video.
  void release();
  // Ends the waits on both sides: `put` answers false, `wait` none.
  void stop();
  // Waits until `end`, or `stop`.
  void wait_end();

  bool ended() const;
  // The failure `end` was given.
  std::optional<std::string> failure() const;
  std::uint32_t fps() const { return fps_; }
  std::uint32_t frames() const { return frames_; }
  std::uint32_t sharing() const { return sharing_; }

 private:
  struct Entry {
    std::shared_ptr<const Frame> picture;
    std::uint32_t shown = 0;
  };

  const std::uint32_t frames_, fps_, sharing_, ahead_;
  const std::filesystem::path video_;
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::map<std::uint32_t, Entry> kept_;
  std::uint32_t next_ = 0;    // the index the next `put` gets
  std::uint32_t wanted_ = 0;  // the highest index asked for
  std::uint32_t last_shown_ = 0;  // the run of the frame last put
  std::optional<Got> last_got_;
  bool free_ = false, stopped_ = false, ended_ = false;
  std::optional<std::string> failure_;
};

// The stand-in path a live layer's clip draws from, while it is registered. A stand-in file is
// a tiny video of its own, so that the drawing takes the layer for a picture that changes over
// time.
void register_live_frames(const std::string& key, const std::filesystem::path& stand_in,
                          std::shared_ptr<LiveFrames> frames);
void unregister_live_frames(const std::string& key);
std::optional<std::filesystem::path> live_frames_path(const std::string& key);
std::shared_ptr<LiveFrames> live_frames_at(const std::filesystem::path& stand_in);
// Writes the stand-in video at `path` (its folder exists).
bool write_live_stand_in(const std::filesystem::path& path);

}  // namespace qm_engine::code
