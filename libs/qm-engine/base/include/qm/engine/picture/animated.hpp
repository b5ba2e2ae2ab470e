// Pictures that change over time: animated GIF and PNG files read through FFmpeg and animated
// WebP through the WebP library, their frame timing, the videos large ones are read through,
// and the cache of decoded pictures (one per caches' owner: a renderer's frames share it), so
// that every layer and every output frame showing the same animation at the same size shares
// one decoded copy; with it the still pictures kept at their own size and the frames of video
// files shown as pictures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm/engine/picture/picture.hpp"

namespace qm_engine::animated {

struct AnimatedInfo {
  std::uint64_t duration = 0;  // µs, one pass through all frames
  std::uint32_t frame_count = 0;
  std::uint32_t width = 0, height = 0;
  bool has_alpha = false;
  // The video decoder reads it from a video it was turned into (see `video_path`): a GIF of
  // more than 600 frames or more than 1280 x 720 canvas pixels, every animated PNG and WebP.
  bool large = false;
  std::vector<std::int64_t> starts;  // µs from the first frame, one per frame, ascending
  bool operator==(const AnimatedInfo&) const = default;
};

// The animation in a file: nothing for a file that isn't a picture format that can animate, a
// picture of one frame, or one that can't be read. Answers are kept per path, size and
// modification time, so a replaced file is looked at again.
std::shared_ptr<const AnimatedInfo> probe(const std::string& path);

// Why a file in a picture format that can animate is refused as an animation (a canvas larger
// than 2560 x 1440, more than 20000 frames, or over 5 minutes a pass), before any frame is
// decoded; nothing for an animation that may be used or a file that isn't one.
std::optional<std::string> refusal(const std::string& path);

// The frame showing at `t` µs into one pass (times before 0 show the first frame, times past the
// end the last).
std::size_t frame_index_at(const AnimatedInfo& info, std::int64_t t);

// What the caller of a conversion can do while it runs: stop it (checked after every frame of
// the picture) and hear how many of the picture's frames are done.
struct ConvertControl {
  std::function<bool()> stop{};
  std::function<void(std::uint32_t done, std::uint32_t total)> progress{};
};
// The error of a conversion its caller stopped; nothing of the video is left behind.
inline constexpr std::string_view kConversionStopped = "the conversion was stopped";

// The video an animation is turned into: a VP9 WebM with its transparency, in the folder
// "animated" of the cache folder, named for the file's path, size and modification time, so a
// changed file is turned again and an unchanged one never is. Made on first request (callers
// asking at once wait for one conversion) and then reused. Every frame is kept, shown for its
// own delay to within half a frame of the video's rate. An error says why it can't be made;
// an unfinished video never takes the video's name.
std::expected<std::string, std::string> video_path(const std::string& path,
                                                   const ConvertControl& control = {});

// Where that video goes; nothing for a file whose size and time can't be read.
std::optional<std::filesystem::path> video_target(const std::string& path);

// The path the video decoder opens for a file: the video made of a large animation (a name
// ending in gif, png, apng or webp, any case), else, or when it can't be made, the file itself.
std::string decode_path(const std::string& path);

// The folder the videos go in; empty puts back the one under the cache folder.
void set_video_folder(std::filesystem::path folder);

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

// A still picture file at its own size, read once per file version and kept with the frames
// above. Nothing for "qm:" pictures, animations, videos, files that can't be read and pictures
// larger than the limit for one picture.
std::shared_ptr<const sprite::Picture> still(const std::string& path);

// Called before a picture is looked up for drawing: what the caches hold of older versions of
// the file is let go at once.
void prepare(const std::string& path);

// The frame of a video file showing at `t` µs from its first frame (earlier times show the
// first frame, times past the end the last), the longer side reduced to at most max(size, 16).
// A few files stay open, so frames asked for in playing order are each decoded once. Nothing
// when the file holds no video that decodes.
std::shared_ptr<const sprite::Picture> video_frame(const std::string& path, std::uint32_t size,
                                                   std::int64_t t);
// How many pictures the video readers have decoded, for tests.
std::uint64_t video_frames_decoded();

// The cache's bounds: all entries together, and one picture's frames. The least recently used
// entries leave first; an entry in use by a caller stays alive with that caller.
inline constexpr std::size_t kDefaultBudget = std::size_t{512} << 20;
inline constexpr std::size_t kPictureLimit = sprite::kMostPicturePixels * 4;
void set_budget(std::size_t bytes);
std::size_t held_bytes();
std::size_t held_entries();
void clear();

}  // namespace qm_engine::picture_cache
