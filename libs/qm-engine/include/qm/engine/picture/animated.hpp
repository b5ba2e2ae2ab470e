// Pictures that change over time: animated GIF and PNG files read through FFmpeg, their frame
// timing, and the engine's shared cache of their decoded frames, so that every layer and every
// output frame showing the same animation at the same size shares one decoded copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qm/engine/picture/picture.hpp"

namespace qm_engine::animated {

struct AnimatedInfo {
  std::uint64_t duration = 0;  // µs, one pass through all frames
  std::uint32_t frame_count = 0;
  std::uint32_t width = 0, height = 0;
  bool has_alpha = false;
  // All its frames at full size would pass the cache's limit for one picture; they are then
  // decoded smaller.
  bool large = false;
  std::vector<std::int64_t> starts;  // µs from the first frame, one per frame, ascending
  bool operator==(const AnimatedInfo&) const = default;
};

// The animation in a file: nothing for a file that isn't a picture format that can animate, a
// picture of one frame, or one that can't be read. Answers are kept per path, size and
// modification time, so a replaced file is looked at again.
std::shared_ptr<const AnimatedInfo> probe(const std::string& path);

// The frame showing at `t` µs into one pass (times before 0 show the first frame, times past the
// end the last).
std::size_t frame_index_at(const AnimatedInfo& info, std::int64_t t);

}  // namespace qm_engine::animated

namespace qm_engine {

// True when the file's picture changes from frame to frame (an animated picture or a video),
// false for a still or a file that can't be read. Kept per path, size and modification time.
bool picture_changes_over_time(const std::string& path);

}  // namespace qm_engine

namespace qm_engine::picture_cache {

// Every frame of one animation at one size; repeated frames share their pixels.
struct Frames {
  std::vector<std::shared_ptr<const sprite::Picture>> frames;  // one per frame of the probe
  std::uint32_t width = 0, height = 0;
  std::size_t bytes = 0;  // of the distinct pictures
};

// The frames of the animated picture at `path`, the longer side reduced to at most
// max(size, 16) (and further when all frames would pass the limit for one picture); decoded on
// first use and shared with every later caller until evicted. Nothing for a file that isn't an
// animation or fails to decode; a failure is tried again only once the file changes.
std::shared_ptr<const Frames> frames(const std::string& path, std::uint32_t size);

// One frame of it, or nothing.
std::shared_ptr<const sprite::Picture> frame(const std::string& path, std::uint32_t size,
                                             std::size_t index);

// The cache's bounds: all entries together, and one picture's frames. The least recently used
// entries leave first; an entry in use by a caller stays alive with that caller.
inline constexpr std::size_t kDefaultBudget = std::size_t{512} << 20;
inline constexpr std::size_t kPictureLimit = std::size_t{128} << 20;
void set_budget(std::size_t bytes);
std::size_t held_bytes();
std::size_t held_entries();
void clear();

}  // namespace qm_engine::picture_cache
