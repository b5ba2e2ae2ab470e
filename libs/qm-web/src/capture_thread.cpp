#include "qm/web/capture_thread.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "qm/engine/code/code_cache.hpp"
#include "qm/engine/code/code_frames.hpp"
#include "qm/engine/code/code_video.hpp"
#include "qm/engine/code/frame_holds.hpp"
#include "qm/engine/encode/webm_join.hpp"
#include "qm/engine/encode/webm_alpha.hpp"
#include "screen_videos.hpp"

namespace qm_web {

namespace fs = std::filesystem;

struct CaptureThread::State {
  std::promise<std::optional<std::string>> ready;
  std::optional<std::string> unavailable;
  GMainLoop* loop = nullptr;
  std::jthread thread;
};

namespace {

template <typename F>
void on_main(F f) {
  auto* task = new F(std::move(f));
  g_main_context_invoke_full(
      g_main_context_default(), G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        (*static_cast<F*>(p))();
        return G_SOURCE_REMOVE;
      },
      task, [](gpointer p) { delete static_cast<F*>(p); });
}

}  // namespace

CaptureThread::CaptureThread() : state_(std::make_shared<State>()) {
  auto future = state_->ready.get_future();
  state_->thread = std::jthread([s = state_.get()] {
    if (!gtk_init_check(nullptr, nullptr)) {
      s->ready.set_value("code layers need a display (Wayland or X11) to render on Linux");
      return;
    }
    GMainContext* context = g_main_context_default();
    g_main_context_acquire(context);
    s->loop = g_main_loop_new(context, FALSE);
    s->ready.set_value(std::nullopt);
    g_main_loop_run(s->loop);
    g_main_loop_unref(s->loop);
    g_main_context_release(context);
  });
  state_->unavailable = future.get();
}

CaptureThread::~CaptureThread() {
  if (state_->loop) {
    GMainLoop* loop = state_->loop;
    on_main([loop] { g_main_loop_quit(loop); });
  }
}

std::optional<std::string> CaptureThread::unavailable() const { return state_->unavailable; }

std::expected<void, std::string> CaptureThread::render(PageRender request, double limit_seconds) {
  if (state_->unavailable) return std::unexpected(*state_->unavailable);
  auto outcome = std::make_shared<std::promise<std::expected<void, std::string>>>();
  auto future = outcome->get_future();
  auto stop = std::make_shared<std::promise<std::function<void(std::string)>>>();
  auto stopper = stop->get_future();
  auto job = std::make_shared<PageRender>(std::move(request));
  on_main([job, outcome, stop] {
    stop->set_value(render_page(
        std::move(*job), nullptr,
        [outcome](std::expected<void, std::string> r) { outcome->set_value(std::move(r)); }));
  });
  const auto limit = std::chrono::duration<double>(limit_seconds);
  if (future.wait_for(limit) == std::future_status::timeout) {
    auto cancel = std::make_shared<std::function<void(std::string)>>(stopper.get());
    on_main([cancel] { (*cancel)("a code layer took too long to render"); });
  }
  return future.get();
}

std::function<void(std::string)> CaptureThread::start(PageRender request, RenderDone done) {
  if (state_->unavailable) {
    done(std::unexpected(*state_->unavailable));
    return [](std::string) {};
  }
  // The render's own stop, set on the toolkit's thread before any stop posted after it runs.
  auto stopper = std::make_shared<std::function<void(std::string)>>();
  auto job = std::make_shared<PageRender>(std::move(request));
  on_main([job, stopper, done = std::move(done)]() mutable {
    *stopper = render_page(std::move(*job), nullptr, std::move(done));
  });
  return [stopper](std::string reason) {
    on_main([stopper, reason = std::move(reason)]() mutable {
      if (*stopper) (*stopper)(std::move(reason));
    });
  };
}

CaptureThread& capture_thread() {
  // Lives until the process ends: the toolkit's thread is never torn down under a running page.
  static CaptureThread* thread = new CaptureThread();
  return *thread;
}

namespace {

// What one run's sink saw of its frames, for the layer's holds: whether each repeats the one
// before it, and the run's first and last pictures, to compare across the seams of the runs.
struct RunPictures {
  std::vector<bool> repeats;
  std::vector<std::uint8_t> first, last;
};

struct LayerPictures {
  std::mutex lock;
  std::vector<std::shared_ptr<RunPictures>> runs;

  // Whether each of the layer's frames repeats the one before it.
  std::vector<bool> repeats() {
    std::scoped_lock guard(lock);
    std::vector<bool> all;
    for (std::size_t k = 0; k < runs.size(); ++k) {
      if (!runs[k]) return {};
      const RunPictures& run = *runs[k];
      const std::size_t seam = all.size();
      all.insert(all.end(), run.repeats.begin(), run.repeats.end());
      if (k > 0 && seam < all.size() && runs[k - 1])
        all[seam] = !run.first.empty() && run.first == runs[k - 1]->last;
    }
    return all;
  }
};

std::uint32_t even(std::uint32_t side) { return (side + 1) & ~1u; }

bool is_even_rgba(const PixelLayout& layout, std::uint32_t width, std::uint32_t height) {
  return layout == PixelLayout{std::size_t(width) * 4, true, false, false} &&
         even(width) == width && even(height) == height;
}

// A captured frame as straight, top-down RGBA of even sides (clear pixels taking the visible
// colour of their 2 × 2 block), the last column or row repeated where a side is odd.
std::expected<std::vector<std::uint8_t>, std::string> even_rgba(
    std::span<const std::uint8_t> pixels, const PixelLayout& layout, std::uint32_t width,
    std::uint32_t height) {
  auto rgba = qm_engine::code_video::block_rgba(pixels, layout, width, height);
  if (rgba.empty()) return std::unexpected(std::string("the frame is smaller than its size"));
  const std::uint32_t ew = even(width), eh = even(height);
  if (ew == width && eh == height) return rgba;
  std::vector<std::uint8_t> padded(std::size_t(ew) * eh * 4);
  for (std::uint32_t y = 0; y < eh; ++y)
    for (std::uint32_t x = 0; x < ew; ++x) {
      const std::size_t from =
          (std::size_t(std::min(y, height - 1)) * width + std::min(x, width - 1)) * 4;
      std::copy_n(rgba.data() + from, 4, padded.data() + (std::size_t(y) * ew + x) * 4);
    }
  return padded;
}

// Encodes captured frames as the layer's see-through video; odd sizes repeat their last column
// or row, since the video's planes need even sides. Each picture waits for the next frame: one
// that the next repeats is encoded as a key frame, and the frames that repeat it are its packet
// again, not pictures encoded anew.
class WebmSink final : public FrameSink {
 public:
  WebmSink(qm_engine::encode::alpha::AlphaVideoWriter writer, std::uint32_t width,
           std::uint32_t height, std::shared_ptr<RunPictures> seen, bool keep_first)
      : writer_(std::move(writer)),
        width_(width),
        height_(height),
        seen_(std::move(seen)),
        keep_first_(keep_first) {}

  std::expected<void, std::string> frame(std::span<const std::uint8_t> pixels,
                                         const PixelLayout& layout) override {
    // Straight, top-down RGBA rows of even sides are taken as they are.
    if (is_even_rgba(layout, width_, height_) && pixels.size() >= std::size_t(width_) * 4 * height_)
      return take(pixels.first(std::size_t(width_) * 4 * height_));
    auto rgba = even_rgba(pixels, layout, width_, height_);
    if (!rgba) return std::unexpected(std::move(rgba.error()));
    return take(*rgba);
  }

  std::expected<void, std::string> finish() override {
    if (waiting_)
      if (auto wrote = said(writer_.write_rgba_frame(seen_->last)); !wrote) return wrote;
    auto done = std::move(writer_).finish();
    if (!done) return std::unexpected(qm_engine::encode::to_text(done.error()));
    return {};
  }

 private:
  static std::expected<void, std::string> said(
      std::expected<void, qm_engine::encode::EncoderError> wrote) {
    if (!wrote) return std::unexpected(qm_engine::encode::to_text(wrote.error()));
    return {};
  }

  // The picture before this one is written once it is known whether this one repeats it.
  std::expected<void, std::string> take(std::span<const std::uint8_t> picture) {
    RunPictures& seen = *seen_;
    const bool again = !seen.repeats.empty() && std::ranges::equal(picture, seen.last);
    seen.repeats.push_back(again);
    if (again) {
      // The first repeat: the picture before it is written as held, then repeated.
      if (waiting_)
        if (auto wrote = said(writer_.write_held_rgba_frame(seen.last)); !wrote) return wrote;
      waiting_ = false;
      return said(writer_.repeat_frame());
    }
    if (waiting_)
      if (auto wrote = said(writer_.write_rgba_frame(seen.last)); !wrote) return wrote;
    seen.last.assign(picture.begin(), picture.end());
    if (seen.repeats.size() == 1 && keep_first_) seen.first = seen.last;
    waiting_ = true;
    return {};
  }

  qm_engine::encode::alpha::AlphaVideoWriter writer_;
  std::uint32_t width_, height_;
  std::shared_ptr<RunPictures> seen_;
  bool keep_first_;
  bool waiting_ = false;  // `seen_->last` is still to be written
};

// One run of the layer's video encoded on a thread of its own, so that the frames' hand-over to
// the export (and with it the page's lanes) never waits on the encoder: a moving picture's
// encode, or the flush of a run's last frames as the next run begins. At most `kQueued` pictures
// wait; frames that repeat the one before them share its picture and wait beside it freely.
class RunEncoder {
 public:
  explicit RunEncoder(std::unique_ptr<FrameSink> sink)
      : sink_(std::move(sink)), thread_([this] { work(); }) {}

  // A run left before its end is let go unfinished.
  ~RunEncoder() {
    {
      std::scoped_lock guard(lock_);
      closed_ = true;
      queue_.clear();
      pictures_ = 0;
    }
    wake_.notify_all();
  }

  // Queues a frame: a straight, top-down RGBA picture of even sides.
  void frame(std::shared_ptr<const qm_engine::code::Frame> picture) {
    Item item{std::move(picture), true};
    std::unique_lock guard(lock_);
    item.counted = queue_.empty() || queue_.back().picture != item.picture;
    if (item.counted) room_.wait(guard, [&] { return pictures_ < kQueued || error_; });
    if (error_) return;
    pictures_ += item.counted ? 1 : 0;
    queue_.push_back(std::move(item));
    wake_.notify_all();
  }

  // The first frame the encoder refused, as soon as it is known.
  std::optional<std::string> error() {
    std::scoped_lock guard(lock_);
    return error_;
  }

  // Once every queued frame is encoded and the run's video is finished.
  std::expected<void, std::string> finish() {
    {
      std::scoped_lock guard(lock_);
      closed_ = finishing_ = true;
    }
    wake_.notify_all();
    thread_.join();
    if (error_) return std::unexpected(*error_);
    return {};
  }

 private:
  static constexpr std::size_t kQueued = 16;

  struct Item {
    std::shared_ptr<const qm_engine::code::Frame> picture;
    bool counted;  // a picture of its own, not the one queued before it again
  };

  void work() {
    for (;;) {
      Item item;
      {
        std::unique_lock guard(lock_);
        wake_.wait(guard, [&] { return !queue_.empty() || closed_; });
        if (queue_.empty()) break;
        item = std::move(queue_.front());
        queue_.pop_front();
        pictures_ -= item.counted ? 1 : 0;
      }
      room_.notify_all();
      const qm_engine::code::Frame& picture = *item.picture;
      if (auto wrote = sink_->frame(
              picture.pixels, PixelLayout{std::size_t(picture.width) * 4, true, false, false});
          !wrote)
        return fail(std::move(wrote.error()));
    }
    bool finish = false;
    {
      std::scoped_lock guard(lock_);
      finish = finishing_;
    }
    if (finish)
      if (auto done = sink_->finish(); !done) fail(std::move(done.error()));
  }

  void fail(std::string text) {
    {
      std::scoped_lock guard(lock_);
      if (!error_) error_ = std::move(text);
      queue_.clear();
      pictures_ = 0;
    }
    room_.notify_all();
  }

  std::unique_ptr<FrameSink> sink_;
  std::mutex lock_;
  std::condition_variable wake_, room_;
  std::deque<Item> queue_;
  std::size_t pictures_ = 0;  // the queued items that count toward `kQueued`
  bool closed_ = false, finishing_ = false;
  std::optional<std::string> error_;
  std::jthread thread_;
};

// A layer drawn beside an export: each frame, in index order, goes first to the layer's live
// frames (as straight RGBA of even sides, the same picture again for a frame that repeats the
// one before it), then into the run of the layer's video it belongs to. The runs are split as a
// render drawing them side by side splits them, so the video is the same either way.
class LiveSink final : public FrameSink {
 public:
  LiveSink(PageRender::RunSinks run_sinks, PageRender::Join join,
           std::shared_ptr<qm_engine::code::LiveFrames> live, std::uint32_t width,
           std::uint32_t height, std::uint32_t frames, std::uint32_t runs)
      : run_sinks_(std::move(run_sinks)),
        join_(std::move(join)),
        live_(std::move(live)),
        width_(width),
        height_(height),
        frames_(frames),
        runs_(std::max(runs, 1u)) {}

  std::expected<void, std::string> frame(std::span<const std::uint8_t> pixels,
                                         const PixelLayout& layout) override {
    auto rgba = even_rgba(pixels, layout, width_, height_);
    if (!rgba) return std::unexpected(std::move(rgba.error()));
    const bool repeats = last_ && last_->pixels == *rgba;
    if (!repeats)
      last_ = std::make_shared<const qm_engine::code::Frame>(
          qm_engine::code::Frame{std::move(*rgba), even(width_), even(height_)});
    return hand_over(repeats);
  }

  // Straight, top-down RGBA of even sides is the picture itself: its buffer is shared by the
  // export and the run's encoder, and goes back to its pool once both let it go.
  std::expected<void, std::string> keep_frame(PooledBytes& pixels,
                                              const PixelLayout& layout) override {
    if (!is_even_rgba(layout, width_, height_) ||
        pixels.bytes().size() != std::size_t(width_) * 4 * height_ || !pixels.pool())
      return frame(pixels.bytes(), layout);
    const bool repeats = last_ && last_->pixels == pixels.bytes();
    if (!repeats)
      last_ = std::shared_ptr<qm_engine::code::Frame>(
          new qm_engine::code::Frame{std::move(pixels.bytes()), width_, height_},
          [pool = pixels.pool()](qm_engine::code::Frame* frame) {
            pool->give_back(std::move(frame->pixels));
            delete frame;
          });
    return hand_over(repeats);
  }

  std::expected<void, std::string> finish() override {
    // A render stopped before its end leaves its runs unjoined.
    if (next_ < frames_)
      return std::unexpected(std::string("the layer ended before its last frame"));
    if (sink_) ending_.push_back(std::move(sink_));
    std::optional<std::string> error;
    for (auto& run : ending_)
      if (auto done = run->finish(); !done && !error) error = std::move(done.error());
    ending_.clear();
    if (error) return std::unexpected(std::move(*error));
    return join_(run_);
  }

 private:
  // `last_` is the frame's picture.
  std::expected<void, std::string> hand_over(bool repeats) {
    if (!live_->put(last_, repeats)) return std::unexpected(std::string("the export stopped"));
    const std::uint32_t index = next_++;
    // A run that has had its last frame finishes on its own thread while the next one begins.
    while (index >= run_end(run_)) {
      if (sink_) ending_.push_back(std::move(sink_));
      ++run_;
    }
    for (auto& run : ending_)
      if (auto e = run->error()) return std::unexpected(std::move(*e));
    if (!sink_) {
      const std::uint32_t first = run_end(run_ - 1);
      auto made = run_sinks_(run_ - 1, first, run_end(run_) - first);
      if (!made) return std::unexpected(std::move(made.error()));
      sink_ = std::make_unique<RunEncoder>(std::move(*made));
    }
    if (auto e = sink_->error()) return std::unexpected(std::move(*e));
    sink_->frame(last_);  // the run's video is made from the same straight picture
    return {};
  }

  // The frame after the last of run `run` - 1 (run 0 ends at frame 0).
  std::uint32_t run_end(std::uint32_t run) const {
    return std::uint32_t(std::uint64_t(frames_) * std::min(run, runs_) / runs_);
  }

  PageRender::RunSinks run_sinks_;
  PageRender::Join join_;
  std::shared_ptr<qm_engine::code::LiveFrames> live_;
  std::uint32_t width_, height_, frames_, runs_;
  std::uint32_t next_ = 0;
  std::uint32_t run_ = 0;  // the number of runs begun; the current run is `run_` - 1
  std::unique_ptr<RunEncoder> sink_;
  std::vector<std::unique_ptr<RunEncoder>> ending_;  // runs that have had their last frame
  std::shared_ptr<const qm_engine::code::Frame> last_;
};

class CapturedCodePages final : public qm_engine::code::CodePageRenderer {
 public:
  std::optional<std::string> unavailable() const override { return capture_thread().unavailable(); }

  std::expected<void, std::string> render(const qm_core::logic::CodeRender& job,
                                          const fs::path& folder) override {
    auto request = code_layer_request(job, folder);
    if (!request) return std::unexpected(request.error());
    return capture_thread().render(std::move(*request));
  }

  std::function<void(std::string)> start(const qm_core::logic::CodeRender& job,
                                         const fs::path& folder,
                                         std::shared_ptr<qm_engine::code::LiveFrames> frames,
                                         RenderDone done) override {
    return start_live_code_layer(job, folder, std::move(frames), std::move(done));
  }
};

// The see-through video of one lane's run of frames.
fs::path run_video(const fs::path& folder, std::uint32_t run) {
  return folder / ("frames-" + std::to_string(run) + ".webm");
}

}  // namespace

std::string code_page_with_screens(const qm_core::logic::CodeRender& job, const fs::path& folder) {
  const auto code = qm_engine::code::code_cache_dir();
  return with_screen_videos(job.page, folder,
                            code ? *code / "pictures" : folder.parent_path() / "pictures", job.fps,
                            job.frames);
}

std::expected<PageRender, std::string> code_layer_request(const qm_core::logic::CodeRender& job,
                                                          const fs::path& folder,
                                                          ScreenVideos screens) {
  if (job.width == 0 || job.height == 0)
    return std::unexpected(std::string("the layer has no size"));
  PageRender request;
  request.html = screens == ScreenVideos::ready ? job.page : code_page_with_screens(job, folder);
  request.folder = folder;
  // Each lane draws and encodes its own run of the layer's frames; the runs are then put one
  // after another as the layer's video.
  auto pictures = std::make_shared<LayerPictures>();
  request.run_sinks = [folder, pictures, w = job.width, h = job.height,
                       fps = std::max(job.fps, 1u)](
                          std::uint32_t run, std::uint32_t,
                          std::uint32_t) -> std::expected<std::unique_ptr<FrameSink>, std::string> {
    const std::uint32_t ew = (w + 1) & ~1u, eh = (h + 1) & ~1u;
    auto writer = qm_engine::encode::alpha::AlphaVideoWriter::open(run_video(folder, run).string(),
                                                                   ew, eh, fps, true);
    if (!writer) return std::unexpected(qm_engine::encode::to_text(writer.error()));
    auto seen = std::make_shared<RunPictures>();
    {
      std::scoped_lock guard(pictures->lock);
      if (pictures->runs.size() <= run) pictures->runs.resize(run + 1);
      pictures->runs[run] = seen;
    }
    return std::make_unique<WebmSink>(std::move(*writer), w, h, std::move(seen), run > 0);
  };
  // The frames that repeat the one before them are noted beside the video; a layer whose note
  // can't be written is only drawn frame by frame.
  const auto write_holds = [folder, pictures] {
    const auto holds = qm_engine::code::FrameHolds::of_repeats(pictures->repeats());
    std::error_code ec;
    if (holds.empty() || !holds.write(folder / "frames.webm"))
      fs::remove(qm_engine::code::holds_file(folder / "frames.webm"), ec);
    std::scoped_lock guard(pictures->lock);
    pictures->runs.clear();
  };
  request.join = [folder, write_holds](std::uint32_t runs) -> std::expected<void, std::string> {
    write_holds();
    std::vector<fs::path> parts;
    for (std::uint32_t i = 0; i < runs; ++i) parts.push_back(run_video(folder, i));
    std::error_code ec;
    if (runs == 1) {
      fs::rename(parts[0], folder / "frames.webm", ec);
      if (ec) return std::unexpected(ec.message());
      return {};
    }
    auto joined = qm_engine::encode::alpha::join_videos(parts, folder / "frames.webm");
    for (const auto& part : parts) fs::remove(part, ec);
    return joined;
  };
  request.width = job.width;
  request.height = job.height;
  request.fps = job.fps;
  request.frames = job.frames;
  return request;
}

std::expected<PageRender, std::string> live_code_layer_request(
    const qm_core::logic::CodeRender& job, const fs::path& folder,
    std::shared_ptr<qm_engine::code::LiveFrames> live) {
  auto request = code_layer_request(job, folder);
  if (!request) return request;
  // The video's runs are those of a render drawing them side by side; the lanes are shared
  // with the other layers drawn at the same time.
  const std::uint32_t runs = lane_count(std::getenv("QM_WEB_LANES"), job.frames);
  request->lanes = std::max(1u, runs / std::max(1u, live->sharing()));
  request->sink =
      std::make_unique<LiveSink>(std::move(request->run_sinks), std::move(request->join),
                                 std::move(live), job.width, job.height, job.frames, runs);
  request->run_sinks = nullptr;
  request->join = nullptr;
  return request;
}

std::function<void(std::string)> start_live_code_layer(
    const qm_core::logic::CodeRender& job, const fs::path& folder,
    std::shared_ptr<qm_engine::code::LiveFrames> live,
    qm_engine::code::CodePageRenderer::RenderDone done) {
  auto request = live_code_layer_request(job, folder, std::move(live));
  if (!request) {
    done(std::unexpected(std::move(request.error())));
    return [](std::string) {};
  }
  return capture_thread().start(std::move(*request), std::move(done));
}

void install_code_page_renderer() {
  qm_engine::code::set_code_page_renderer(std::make_shared<CapturedCodePages>());
}

}  // namespace qm_web
