#include "qm/engine/code/live_frames.hpp"

#include <algorithm>
#include <vector>

#include "qm/engine/encode/webm_alpha.hpp"

namespace qm_engine::code {

namespace fs = std::filesystem;

// Each count is at least 1, so `frames_ - 1` in wait can't wrap.
LiveFrames::LiveFrames(std::uint32_t frames, std::uint32_t fps, fs::path video,
                       std::uint32_t sharing, std::uint32_t ahead)
    : frames_(std::max<std::uint32_t>(frames, 1)),
      fps_(std::max<std::uint32_t>(fps, 1)),
      sharing_(std::max<std::uint32_t>(sharing, 1)),
      ahead_(std::max<std::uint32_t>(ahead, 1)),
      video_(std::move(video)) {}

// Frames are numbered by the order of calls. A repeat carries the number of the frame it shows:
// after frame 5, repeats 6 and 7 both carry 5. False tells the capture to stop.
bool LiveFrames::put(std::shared_ptr<const Frame> picture, bool repeats) {
  std::unique_lock guard(lock_);
  const std::uint32_t index = next_++;
  const std::uint32_t shown = repeats && index > 0 ? last_shown_ : index;
  last_shown_ = shown;
  // Holds the capture back so that few pictures are kept: with ahead_ 4 and wanted_ 10, frame 13
  // goes in and 14 waits until 11 is wanted.
  changed_.wait(guard, [&] { return free_ || stopped_ || index < wanted_ + ahead_; });
  if (stopped_) return false;
  // A frame the reader has already skipped is dropped, and so is every frame once running free.
  if (!free_ && index >= wanted_) {
    kept_.insert_or_assign(index, Entry{std::move(picture), shown});
    changed_.notify_all();
  }
  return true;
}

void LiveFrames::end(std::optional<std::string> failure) {
  std::scoped_lock guard(lock_);
  // The first end counts; a later one can't replace its failure.
  if (ended_) return;
  ended_ = true;
  failure_ = std::move(failure);
  changed_.notify_all();
}

std::optional<LiveFrames::Got> LiveFrames::wait(std::uint32_t index) {
  std::unique_lock guard(lock_);
  index = std::min(index, frames_ - 1);
  // The frame a repeat stands for, asked for again after it.
  if (last_got_ && last_got_->shown == index && last_got_->picture) return last_got_;
  if (!free_ && index < wanted_) {
    // Asked for out of order (a looping layer's second pass, a second clip of the same page):
    // the capture runs free, and the frames come from the finished video.
    free_ = true;
    kept_.clear();
    changed_.notify_all();
  }
  if (!free_) {
    // Moving the window forward drops the frames before it and may let a waiting put go on.
    wanted_ = index;
    kept_.erase(kept_.begin(), kept_.lower_bound(index));
    changed_.notify_all();
  }
  // Running free, nothing is kept any more, so this lasts until the capture ends or is stopped.
  changed_.wait(guard, [&] { return stopped_ || ended_ || kept_.contains(index); });
  if (stopped_) return std::nullopt;
  // Looked up before the failure, so a frame drawn before the capture failed is still given.
  if (const auto it = kept_.find(index); it != kept_.end()) {
    last_got_ = Got{it->second.picture, it->second.shown, std::nullopt};
    return last_got_;
  }
  // Without a failure, a capture that ended short of this frame also has nothing to give, unless
  // it ran free and the video can be read.
  if (failure_ || !free_) return std::nullopt;
  return Got{nullptr, index, video_};
}

void LiveFrames::release() {
  std::scoped_lock guard(lock_);
  free_ = true;
  kept_.clear();
  last_got_.reset();
  changed_.notify_all();
}

void LiveFrames::stop() {
  std::scoped_lock guard(lock_);
  stopped_ = true;
  changed_.notify_all();
}

// stop doesn't satisfy this wait: only a call to end does, so the capture must still report its
// end after being stopped.
void LiveFrames::wait_end() {
  std::unique_lock guard(lock_);
  changed_.wait(guard, [&] { return ended_; });
}

bool LiveFrames::ended() const {
  std::scoped_lock guard(lock_);
  return ended_;
}

std::optional<std::string> LiveFrames::failure() const {
  std::scoped_lock guard(lock_);
  return failure_;
}

namespace {

struct Live {
  std::string key;
  fs::path stand_in;
  std::shared_ptr<LiveFrames> frames;
};

struct Registry {
  std::mutex lock;
  std::vector<Live> layers;
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

void register_live_frames(const std::string& key, const fs::path& stand_in,
                          std::shared_ptr<LiveFrames> frames) {
  Registry& r = registry();
  std::scoped_lock guard(r.lock);
  // A key has one entry at most; registering it again replaces the older one.
  std::erase_if(r.layers, [&](const Live& l) { return l.key == key; });
  r.layers.push_back(Live{key, stand_in, std::move(frames)});
}

void unregister_live_frames(const std::string& key) {
  Registry& r = registry();
  std::scoped_lock guard(r.lock);
  std::erase_if(r.layers, [&](const Live& l) { return l.key == key; });
}

std::optional<fs::path> live_frames_path(const std::string& key) {
  Registry& r = registry();
  std::scoped_lock guard(r.lock);
  for (const Live& l : r.layers)
    if (l.key == key) return l.stand_in;
  return std::nullopt;
}

std::shared_ptr<LiveFrames> live_frames_at(const fs::path& stand_in) {
  Registry& r = registry();
  std::scoped_lock guard(r.lock);
  for (const Live& l : r.layers)
    if (l.stand_in == stand_in) return l.frames;
  return nullptr;
}

bool write_live_stand_in(const fs::path& path) {
  // Two see-through frames: the probe takes a file of one frame for a still picture.
  constexpr std::uint32_t side = 16;
  auto writer = encode::alpha::AlphaVideoWriter::open(path.string(), side, side, 30, true);
  if (!writer) return false;
  const std::vector<std::uint8_t> clear(std::size_t(side) * side * 4, 0);
  for (int i = 0; i < 2; ++i)
    if (!writer->write_rgba_frame(clear)) return false;
  return std::move(*writer).finish().has_value();
}

}  // namespace qm_engine::code
