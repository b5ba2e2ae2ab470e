// The code-layer frame cache: readers of frames videos (six at most), 24 decoded frames, and the
// look-ahead jobs that two worker threads run. A reader's own lock is always taken before the
// cache's; the reader list's lock is never held while decoding.
#include "qm/engine/code/code_frame_cache.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <stop_token>
#include <thread>

#include "qm/engine/code/code_cache.hpp"
#include "qm/engine/code/code_video.hpp"
#include "qm/engine/code/frame_holds.hpp"
#include "qm/engine/code/live_frames.hpp"
#include "qm/engine/decode/video_decoder.hpp"
#include "qm/engine/thread_name.hpp"

namespace qm_engine::code {

namespace fs = std::filesystem;

// One video with its decoding state. When the file couldn't be opened, decoder stays empty and
// decode gives nothing. decode moves the decoder, next and ended, so callers hold lock around it;
// fps and holds are set before the reader is shared and are read without it.
struct FramesReader {
  fs::path path;
  std::optional<decode::VideoDecoder> decoder;
  decode::CodecFrame decoded;
  decode::CodecFrameConverter converter;
  decode::DecodedFrame planes;  // the decoded frame in the engine's own layout, reused
  std::uint32_t fps = 30;
  FrameHolds holds;  // set once, when opened
  std::uint32_t next = 0;  // the index of the frame the decoder gives next
  bool ended = false;
  std::mutex lock;

  // Also clears ended, so a reader that ran to the end of the video can serve earlier frames
  // again.
  void rewind() {
    decoder->seek_before(0);
    next = 0;
    ended = false;
  }

  // Frame `index`, decoding forward from where the decoder stands (from the start when it has
  // gone past it).
  std::optional<Frame> decode(std::uint32_t index) {
    if (!decoder) return std::nullopt;
    // next is already one past the last frame given, so asking for that same frame again rewinds
    // too.
    if (index < next) rewind();
    while (!ended) {
      auto got = decoder->next_codec_frame(decoded);
      // A decoding error is treated like the end of the video: later frames give nothing until a
      // rewind.
      if (!got || !*got) {
        ended = true;
        break;
      }
      // Counts each decoded frame, wanted or not, and converts only the wanted one. With next at 3
      // and index 5, frames 3 and 4 are decoded and dropped, 5 is converted, and next ends at 6.
      if (next++ != index) continue;
      if (!converter.convert(decoded, planes)) return std::nullopt;
      return code_video::frame_to_rgba(planes);
    }
    return std::nullopt;
  }
};

std::uint32_t frames_reader_fps(const FramesReader& reader) { return reader.fps; }
std::uint32_t frames_reader_shown(const FramesReader& reader, std::uint32_t index) {
  return reader.holds.shown(index);
}

namespace {

// Doesn't return null: a video that fails to open gives a reader without a decoder, at 30 fps,
// which is kept in the list like the others.
std::shared_ptr<FramesReader> open_frames(const fs::path& video) {
  auto r = std::make_shared<FramesReader>();
  r->path = video;
  auto decoder = decode::VideoDecoder::open(video.string(), false,
                                            decode::ReadOptions::picture_source(true, 1));
  if (!decoder) return r;
  const int num = decoder->nominal_rate_num(), den = decoder->nominal_rate_den();
  // A rate of 30000/1001 rounds to 30. Rates under one half would round to 0, which later
  // divisions by fps can't take, so the least is 1.
  if (num >= 1 && den >= 1)
    r->fps = std::max<std::uint32_t>(std::uint32_t(std::lround(double(num) / den)), 1);
  r->decoder.emplace(std::move(*decoder));
  r->holds = FrameHolds::read(video);
  return r;
}

// Whether `path` lies inside `folder`, compared component by component.
bool inside(const fs::path& path, const fs::path& folder) {
  // Normalising is purely textual: ".." parts are resolved before comparing, but the disk isn't
  // consulted.
  const fs::path p = path.lexically_normal(), f = folder.lexically_normal();
  auto a = p.begin(), b = f.begin();
  for (; b != f.end(); ++a, ++b) {
    if (b->empty()) continue;  // a trailing separator
    if (a == p.end() || *a != *b) return false;
  }
  // The path must go on past the folder's own components.
  return a != p.end();
}

// Accepts a decimal number only when it takes up the whole text and fits 32 bits: "12a", "-1",
// "4294967296" and an empty text give nothing.
std::optional<std::uint32_t> whole(std::string_view text) {
  std::uint32_t n = 0;
  if (text.empty()) return std::nullopt;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

}  // namespace

// Splits at the last '#', so one in a folder name stays in the path: "/c/a#b/frames.webm#7" gives
// "/c/a#b/frames.webm" and 7. Keys that don't name a frames.webm, such as the paths of PNG
// pictures, give nothing.
std::optional<std::pair<std::string, std::uint32_t>> split_frames_key(std::string_view key) {
  const std::size_t hash = key.rfind('#');
  if (hash == std::string_view::npos) return std::nullopt;
  const std::string_view video = key.substr(0, hash);
  if (!video.ends_with("frames.webm")) return std::nullopt;
  std::string_view index = key.substr(hash + 1);
  // from_chars doesn't accept a leading plus sign, so it is dropped first.
  if (index.starts_with('+')) index.remove_prefix(1);
  const auto n = whole(index);
  if (!n) return std::nullopt;
  return std::pair{std::string(video), *n};
}

std::string frames_key(std::string_view video, std::uint32_t index) {
  return std::string(video) + "#" + std::to_string(index);
}

CodeFrames::CodeFrames(std::function<bool(FrameJob)> queue) : queue_(std::move(queue)) {}

// The list runs from least to most recently used: a hit moves to the back and the front is dropped
// when the list is full. A dropped reader lives on while a caller holds it. Opening happens under
// the list's lock, so two threads asking for one video share a single reader.
std::shared_ptr<FramesReader> CodeFrames::reader(const fs::path& video) {
  std::lock_guard guard(readers_lock_);
  for (auto it = readers_.begin(); it != readers_.end(); ++it) {
    if (it->first != video) continue;
    readers_.splice(readers_.end(), readers_, it);
    return readers_.back().second;
  }
  // Opening reads only the file's head; the decoder stays idle until a frame is asked for.
  auto opened = open_frames(video);
  if (readers_.size() >= kReaders) readers_.pop_front();
  readers_.emplace_back(video, opened);
  return opened;
}

// Only looks: it neither opens the video nor changes which reader is dropped next.
std::shared_ptr<FramesReader> CodeFrames::open_reader(const fs::path& video) {
  std::lock_guard guard(readers_lock_);
  for (const auto& [path, reader] : readers_)
    if (path == video) return reader;
  return nullptr;
}

// With the reader gone from the list, the next call to reader opens the file anew. The two locks
// are taken one after the other, never nested.
void CodeFrames::forget(const fs::path& path) {
  {
    std::lock_guard guard(readers_lock_);
    readers_.remove_if([&](const auto& r) { return r.first == path; });
  }
  std::lock_guard guard(frames_lock_);
  last_shown_.remove_if([&](const LastShown& l) { return l.video == path.string(); });
}

std::shared_ptr<const Frame> CodeFrames::shown_again(std::string_view video, std::uint32_t index,
                                                     std::uint32_t size) {
  std::lock_guard guard(frames_lock_);
  for (const LastShown& l : last_shown_)
    if (l.video == video && l.index == index && l.size == size) return l.picture;
  return nullptr;
}

void CodeFrames::remember_shown(std::string_view video, std::uint32_t index, std::uint32_t size,
                                std::shared_ptr<const Frame> picture) {
  std::lock_guard guard(frames_lock_);
  // Keeps one picture for each pair of video and size, the latest. A layer shown at two sizes has
  // two entries, and a new index replaces only the one of its own size.
  last_shown_.remove_if([&](const LastShown& l) { return l.video == video && l.size == size; });
  last_shown_.push_back(LastShown{std::string(video), index, size, std::move(picture)});
  while (last_shown_.size() > kReaders) last_shown_.pop_front();
}

std::size_t CodeFrames::readers_open() {
  std::lock_guard guard(readers_lock_);
  return readers_.size();
}

// The caller holds frames_lock_. frames_ and order_ carry the same keys, which is why take removes
// from both. Replacing a frame leaves its place in order_ alone, so frames are dropped by when
// they were first inserted.
void CodeFrames::insert(const std::string& key, Frame frame) {
  pending_.erase(key);
  if (auto it = frames_.find(key); it != frames_.end()) {
    it->second = std::move(frame);
    return;
  }
  frames_.emplace(key, std::move(frame));
  order_.push_back(key);
  while (order_.size() > kFrames) {
    frames_.erase(order_.front());
    order_.pop_front();
  }
}

// Moves the frame out instead of copying its pixels, so a second take of the same key finds
// nothing unless it was inserted again.
std::optional<Frame> CodeFrames::take(std::string_view key) {
  std::lock_guard guard(frames_lock_);
  const auto it = frames_.find(key);
  if (it == frames_.end()) return std::nullopt;
  Frame out = std::move(it->second);
  frames_.erase(it);
  order_.remove_if([&](const std::string& k) { return k == key; });
  return out;
}

std::optional<Frame> CodeFrames::frame(std::string_view key) {
  const auto split = split_frames_key(key);
  if (!split) return std::nullopt;
  const auto r = reader(split->first);
  std::lock_guard guard(r->lock);
  // Looked up only once the reader's lock is held: a look-ahead job may have decoded this very
  // frame during the wait, and decoding it again would mean a rewind.
  if (auto cached = take(key)) return cached;
  return r->decode(split->second);
}

// Takes either a frames key or the path of a numbered PNG, and ignores paths outside the cache.
// queue_ is called with frames_lock_ held, so it must only store the job: running it on the spot
// would take that lock again.
void CodeFrames::look_ahead(std::string_view key, const fs::path& cache) {
  const auto split = split_frames_key(key);
  const fs::path path(split ? std::string_view(split->first) : key);
  if (!inside(path, cache)) return;
  if (!split && path.extension() != ".png") return;
  // Frames that show an earlier frame's picture again are never decoded ahead.
  const auto open = split ? open_reader(split->first) : nullptr;
  const auto own = [&](std::uint64_t i) {
    // Without an open reader the holds aren't known, so each frame counts as its own.
    return !open || open->holds.shown(std::uint32_t(i)) == i;
  };
  std::lock_guard guard(frames_lock_);
  const auto known = [&](const std::string& k) {
    return frames_.contains(k) || pending_.contains(k);
  };
  if (split) {
    const std::uint64_t n = split->second;
    // Finds the first coming frame that is neither cached nor pending and queues one job from
    // there to the end of the window. If kAhead were 4, with n at 10 and 11 pending, the job would
    // cover 12 to 14. The 64-bit counter can't wrap at UINT32_MAX.
    for (std::uint64_t i = n + 1; i <= n + kAhead && i <= UINT32_MAX; ++i) {
      const std::string k = frames_key(split->first, std::uint32_t(i));
      if (!own(i) || known(k)) continue;
      const std::uint32_t last = std::uint32_t(std::min<std::uint64_t>(n + kAhead, UINT32_MAX));
      if (!queue_(FramesJob{split->first, std::uint32_t(i), last})) return;
      // Marked only after the job was accepted. frames_lock_ is still held, so a worker that
      // starts at once can't clear a key before it has been added.
      for (std::uint64_t j = i; j <= last; ++j)
        if (own(j)) pending_.insert(frames_key(split->first, std::uint32_t(j)));
      return;
    }
    return;
  }
  const auto n = whole(path.stem().string());
  // The loop below counts in 32 bits, so numbers that would wrap are turned away here.
  if (!n || *n > UINT32_MAX - kAhead) return;
  for (std::uint32_t l = *n + 1; l <= *n + kAhead; ++l) {
    std::string name = std::to_string(l);
    // Names are padded to five digits: 7 becomes "00007", and longer numbers stay as they are.
    if (name.size() < 5) name.insert(0, 5 - name.size(), '0');
    const std::string next = (path.parent_path() / (name + ".png")).string();
    std::error_code ec;
    // A picture that isn't on disk yet is left unmarked, so a later call can still queue it.
    if (known(next) || !fs::exists(next, ec)) continue;
    if (queue_(PictureJob{next})) pending_.insert(next);
  }
}

// Holds the reader's lock over the whole range, so the frames come out in one forward pass without
// another caller moving the decoder in between.
void CodeFrames::fill(const std::string& video, std::uint32_t first, std::uint32_t last) {
  const auto r = reader(video);
  std::lock_guard guard(r->lock);
  for (std::uint64_t i = first; i <= last; ++i) {
    const std::string key = frames_key(video, std::uint32_t(i));
    bool have = r->holds.shown(std::uint32_t(i)) != i;  // a held frame is its run's first
    if (!have) {
      // This lock ends with its block, before decoding, so other threads can use the cached frames
      // meanwhile.
      std::lock_guard cache(frames_lock_);
      have = frames_.contains(key);
    }
    std::optional<Frame> got = have ? std::nullopt : r->decode(std::uint32_t(i));
    std::lock_guard cache(frames_lock_);
    // Each key leaves pending_ here whether or not a frame was decoded; one left behind would keep
    // look_ahead from queueing that frame again.
    if (got)
      insert(key, std::move(*got));
    else
      pending_.erase(key);
  }
}

void CodeFrames::run(const FrameJob& job) {
  if (const auto* f = std::get_if<FramesJob>(&job)) {
    fill(f->video, f->first, f->last);
    return;
  }
  const auto& path = std::get<PictureJob>(job).path;
  // Loaded before the lock is taken, so reading the file doesn't hold up the cache.
  auto got = load_code_png(path);
  std::lock_guard cache(frames_lock_);
  if (got)
    insert(path, std::move(*got));
  else
    pending_.erase(path);
}

bool CodeFrames::cached(std::string_view key) {
  std::lock_guard guard(frames_lock_);
  return frames_.contains(key);
}

bool CodeFrames::pending(std::string_view key) {
  std::lock_guard guard(frames_lock_);
  return pending_.contains(key);
}

namespace {

// The program's frames and the two threads that run its jobs; the threads are stopped and
// joined before the frames go.
class Program {
 public:
  // The threads start in the constructor's body, when the lock, the queue and the frames they use
  // are already built.
  Program() {
    for (int i = 0; i < 2; ++i)
      workers_.emplace_back([this, i](std::stop_token stop) {
        qm_engine::name_this_thread("qm-code-frames-" + std::to_string(i));
        work(stop);
      });
  }
  CodeFrames frames{[this](FrameJob job) { return push(std::move(job)); }};

 private:
  bool push(FrameJob job) {
    {
      std::lock_guard guard(lock_);
      // A refused job makes look_ahead leave its frames unmarked.
      if (closed_) return false;
      jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
  }
  void work(std::stop_token stop) {
    while (true) {
      FrameJob job;
      {
        std::unique_lock guard(lock_);
        // Returns false only when a stop was asked for and no job is left, so jobs already queued
        // are still run. closed_ then turns away new ones, which nobody might pick up.
        if (!wake_.wait(guard, stop, [&] { return !jobs_.empty(); })) {
          closed_ = true;
          return;
        }
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      // Run without lock_, so the other worker can fetch jobs and callers can add them.
      frames.run(job);
    }
  }

  std::mutex lock_;
  std::condition_variable_any wake_;
  std::deque<FrameJob> jobs_;
  bool closed_ = false;
  std::vector<std::jthread> workers_;  // last: stopped and joined first
};

}  // namespace

// The threads start at the first call and are joined when the static is destroyed at exit.
CodeFrames& code_frames() {
  static Program program;
  return program.frames;
}

std::shared_ptr<FramesReader> code_frames_reader(const fs::path& video) {
  return code_frames().reader(video);
}
void forget_code_frames(const fs::path& path) { code_frames().forget(path); }
std::optional<Frame> take_code_frame(std::string_view key) { return code_frames().take(key); }
std::optional<Frame> code_frame(std::string_view key) { return code_frames().frame(key); }
void look_ahead_code_frames(std::string_view key) {
  if (const auto cache = code_cache_dir()) code_frames().look_ahead(key, *cache);
}
void fill_code_frames(const fs::path& video, std::uint32_t first, std::uint32_t last) {
  code_frames().fill(video.string(), first, last);
}

namespace {

// The index of the frame shown at `t_us` of a layer at `fps`.
std::uint32_t frame_at(std::int64_t t_us, std::uint32_t fps) {
  // Negative times give frame 0, and 1.5 s at 30 fps gives 45. The result is capped before the
  // cast, since a double too large for 32 bits can't be converted.
  const double at = std::floor(double(std::max<std::int64_t>(t_us, 0)) * fps / 1e6);
  return std::uint32_t(std::min(at, double(UINT32_MAX)));
}

}  // namespace

// Gives back t_us when its frame has a picture of its own, else the middle of the earlier frame
// that is shown. If frame 12 at 30 fps repeats frame 10, the answer is 21 * 500000 / 30 = 350000,
// well inside frame 10.
std::int64_t held_code_frame_time(const fs::path& video, std::int64_t t_us) {
  // A layer still being drawn: its frame is waited for here, before the picture is asked for.
  if (const auto live = live_frames_at(video)) {
    const std::uint32_t index = frame_at(t_us, live->fps());
    const auto got = live->wait(index);
    if (!got) return t_us;
    // The wait may name a video instead of a picture; the same time is then looked up in that
    // video.
    if (got->video) return held_code_frame_time(*got->video, t_us);
    return got->shown == index ? t_us : (std::int64_t(got->shown) * 2 + 1) * 500'000 / live->fps();
  }
  const auto reader = code_frames().reader(video);
  if (reader->holds.empty() || t_us < 0) return t_us;
  const std::int64_t fps = reader->fps;
  const std::int64_t index = t_us * fps / 1'000'000;
  if (index > std::int64_t(UINT32_MAX)) return t_us;
  const std::int64_t shown = reader->holds.shown(std::uint32_t(index));
  return shown == index ? t_us : (shown * 2 + 1) * 500'000 / fps;
}

std::optional<Frame> load_code_png(const fs::path& path) {
  return sprite::load_png_file(path.string());
}

// Tries the cheapest source first: live frames, the picture last shown, a frame decoded ahead,
// then decoding now. Null means the path isn't a frames.webm inside the cache or no frame could be
// had.
std::shared_ptr<const sprite::Picture> code_layer_picture(const std::string& path,
                                                          std::int64_t t_us, std::uint32_t size) {
  if (!path.ends_with("frames.webm")) return nullptr;
  const auto cache = code_cache_dir();
  if (!cache || !inside(path, *cache)) return nullptr;
  CodeFrames& all = code_frames();
  // A layer still being drawn hands its frames over as they are captured.
  if (const auto live = live_frames_at(path)) {
    const std::uint32_t index = frame_at(t_us, live->fps());
    const auto got = live->wait(index);
    if (!got) return nullptr;
    if (got->video) return code_layer_picture(got->video->string(), t_us, size);
    // Sizes under 16 count as 16 here, and a picture within the limit is shared as it is, without
    // a copy.
    if (std::max(got->picture->width, got->picture->height) <= std::max<std::uint32_t>(size, 16))
      return got->picture;
    if (auto again = all.shown_again(path, got->shown, size)) return again;
    auto fitted = std::make_shared<const sprite::Picture>(sprite::fit_picture(*got->picture, size));
    all.remember_shown(path, got->shown, size, fitted);
    return fitted;
  }
  const auto reader = all.reader(path);
  // A frame that repeats the one before it is the picture already made for its run's first.
  const std::uint32_t index =
      frames_reader_shown(*reader, frame_at(t_us, frames_reader_fps(*reader)));
  if (auto again = all.shown_again(path, index, size)) return again;
  const std::string key = frames_key(path, index);
  all.look_ahead(key, *cache);
  // Tried without the reader's lock, so a finished frame needn't wait for a job that is still
  // decoding later ones.
  auto got = all.take(key);
  if (!got) got = all.frame(key);
  if (!got) return nullptr;
  if (std::max(got->width, got->height) > std::max<std::uint32_t>(size, 16))
    *got = sprite::fit_picture(std::move(*got), size);
  auto picture = std::make_shared<const sprite::Picture>(std::move(*got));
  // take and frame hand the frame over for good, so this entry is what serves the next request for
  // the same picture.
  all.remember_shown(path, index, size, picture);
  return picture;
}

}  // namespace qm_engine::code
