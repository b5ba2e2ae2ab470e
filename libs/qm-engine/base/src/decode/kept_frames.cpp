/*
 * Keeps decoded frames by path and time within a byte budget, dropping the least recently used
 * first. Each path has one stamp of its file, and a lookup succeeds only under that same stamp, so
 * frames of a replaced file are not returned. The entries, the use list, the stamps, the rates and
 * the byte count change together under one mutex.
 */
#include "qm/engine/decode/kept_frames.hpp"

#include <sys/stat.h>

namespace qm_engine::decode::pool {

std::optional<FileStamp> file_stamp(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  const auto ns = [](const timespec& t) {
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
  };
  return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                   static_cast<std::int64_t>(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
}

KeptFrames::KeptFrames(std::size_t byte_budget) : budget_(byte_budget) {}

// The caller must hold the mutex. Keys sort by path and then time, so the smallest possible time
// finds the path's first entry and the rest follow it.
void KeptFrames::drop_path(const std::string& path) {
  for (auto it = entries_.lower_bound({path, INT64_MIN});
       it != entries_.end() && it->first.first == path;) {
    bytes_ -= it->second.frame.bytes().size();
    uses_.erase(it->second.use);
    it = entries_.erase(it);
  }
  stamps_.erase(path);
  rates_.erase(path);
}

bool KeptFrames::forget_if_changed(const std::string& path, const FileStamp& stamp) {
  const std::scoped_lock lock(mutex_);
  const auto it = stamps_.find(path);
  // An unknown path counts as unchanged, as there is nothing to drop.
  if (it == stamps_.end() || it->second == stamp) return false;
  drop_path(path);
  return true;
}

std::optional<DecodedFrame> KeptFrames::find(const std::string& path, const FileStamp& stamp,
                                             std::int64_t t) {
  const std::scoped_lock lock(mutex_);
  const auto known = stamps_.find(path);
  if (known == stamps_.end() || known->second != stamp) return std::nullopt;
  const auto it = entries_.find({path, t});
  if (it == entries_.end()) return std::nullopt;
  // Splicing moves the node to the front without invalidating the iterator that the entry keeps to
  // it.
  uses_.splice(uses_.begin(), uses_, it->second.use);
  return it->second.frame;
}

void KeptFrames::keep(const std::string& path, const FileStamp& stamp, std::int64_t t,
                      const DecodedFrame& frame) {
  const std::size_t size = frame.bytes().size();
  // A frame larger than the whole budget would push out everything and still not fit.
  if (frame.empty() || size > budget_) return;
  const std::scoped_lock lock(mutex_);
  if (const auto known = stamps_.find(path); known != stamps_.end() && known->second != stamp)
    drop_path(path);
  stamps_.insert_or_assign(path, stamp);
  const Key key{path, t};
  if (const auto it = entries_.find(key); it != entries_.end()) {
    // A frame kept again for the same time replaces the old one, whose bytes must come off first
    // or they would count twice.
    bytes_ -= it->second.frame.bytes().size();
    uses_.erase(it->second.use);
    entries_.erase(it);
  }
  uses_.push_front(key);
  entries_.emplace(key, Entry{frame, uses_.begin()});
  bytes_ += size;
  // With a budget of 100, a third frame of 40 makes 120, so the oldest goes and 80 remain. The new
  // frame stands at the front and fits by itself, so it survives.
  while (bytes_ > budget_ && !uses_.empty()) {
    const auto oldest = entries_.find(uses_.back());
    bytes_ -= oldest->second.frame.bytes().size();
    // Copied because erasing the entry destroys the key it comes from.
    const std::string gone = oldest->first.first;
    entries_.erase(oldest);
    uses_.pop_back();
    // A path with no frame left needs no stamp.
    const auto next = entries_.lower_bound({gone, INT64_MIN});
    if (next == entries_.end() || next->first.first != gone) {
      stamps_.erase(gone);
      rates_.erase(gone);
    }
  }
}

void KeptFrames::keep_rate(const std::string& path, const FileStamp& stamp,
                           double frames_per_second) {
  const std::scoped_lock lock(mutex_);
  const auto known = stamps_.find(path);
  if (known == stamps_.end() || known->second != stamp) return;  // kept with the frames only
  rates_.insert_or_assign(path, frames_per_second);
}

// Takes no stamp: the rate belongs to the file as it was when its frames were kept.
std::optional<double> KeptFrames::rate(const std::string& path) const {
  const std::scoped_lock lock(mutex_);
  const auto it = rates_.find(path);
  if (it == rates_.end()) return std::nullopt;
  return it->second;
}

std::size_t KeptFrames::frames() const {
  const std::scoped_lock lock(mutex_);
  return entries_.size();
}

std::size_t KeptFrames::bytes() const {
  const std::scoped_lock lock(mutex_);
  return bytes_;
}

}  // namespace qm_engine::decode::pool
