// Frames of video files kept by file and source time, for pools that draw the same moments again
// and again (the design review measures words over footage at the same moments each time it
// runs): a moment asked for again is answered from here instead of being decoded afresh.
//
// A frame holds while its file is the one it was decoded from, as the system describes it
// (device, inode, size, modification and change times); once the file is written again or
// replaced, every frame of its path goes. A clip that reads other moments of the file (moved,
// trimmed, retimed) asks for other times, which are decoded. Beyond the byte budget the frames
// used least recently go first. One keeper may serve several pools, from any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qm/engine/decode/decoded_frame.hpp"

namespace qm_engine::decode::pool {

// What tells one version of a file from another; none when the path can't be looked at.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> file_stamp(const std::string& path);

class KeptFrames {
 public:
  explicit KeptFrames(std::size_t byte_budget);
  KeptFrames(const KeptFrames&) = delete;
  KeptFrames& operator=(const KeptFrames&) = delete;

  // Drops the path's frames when they were kept from another version of the file; true when
  // there were any.
  bool forget_if_changed(const std::string& path, const FileStamp& stamp);
  // The frame kept for the path's time t, from the version `stamp` describes.
  std::optional<DecodedFrame> find(const std::string& path, const FileStamp& stamp, std::int64_t t);
  // Keeps `frame` as the one of the path at t (a share of its planes, not a copy).
  void keep(const std::string& path, const FileStamp& stamp, std::int64_t t,
            const DecodedFrame& frame);

  // The frame rate of the version `stamp` describes, for a pool that answers from kept frames
  // without a decoder of the file to tell it.
  void keep_rate(const std::string& path, const FileStamp& stamp, double frames_per_second);
  std::optional<double> rate(const std::string& path) const;

  std::size_t frames() const;
  std::size_t bytes() const;
  std::size_t byte_budget() const { return budget_; }

 private:
  using Key = std::pair<std::string, std::int64_t>;
  struct Entry {
    DecodedFrame frame;
    std::list<Key>::iterator use;
  };
  void drop_path(const std::string& path);

  mutable std::mutex mutex_;
  std::size_t budget_;
  std::size_t bytes_ = 0;
  std::map<Key, Entry> entries_;
  std::map<std::string, FileStamp> stamps_;
  std::map<std::string, double> rates_;
  std::list<Key> uses_;  // most recent first
};

// A moment of a video file that frames about to be drawn will show.
struct FileMoment {
  std::string path;
  std::int64_t time_us = 0;
  bool operator==(const FileMoment&) const = default;
};

// Decodes into `kept` the frames of the moments it doesn't hold yet, each the frame a pool
// answers for its time, on up to `readers` threads at once: the moments of a file are shared out
// among decoders of their own by the stretch between key frames they fall in, and each decoder
// reads its moments from the key frame before them (see `frames_showing_at`). Animated pictures
// and what isn't a regular file are left to the pools, as are moments beyond half the keeper's
// budget. Waits for the readers up to `limit`; those still reading then go on by themselves and
// keep what they decode. A moment whose frame can't be had is left to be decoded where it is
// asked for. How many frames were kept.
std::size_t keep_ahead(const std::shared_ptr<KeptFrames>& kept, std::vector<FileMoment> moments,
                       unsigned readers, std::chrono::milliseconds limit);

// The processors this process may run on.
unsigned usable_processors();

}  // namespace qm_engine::decode::pool
