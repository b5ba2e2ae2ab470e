#include "qm/web/capture_thread.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "qm/engine/code/code_cache.hpp"
#include "qm/engine/code/code_frames.hpp"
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
    stop->set_value(render_page(std::move(*job), nullptr, [outcome](std::expected<void, std::string> r) {
      outcome->set_value(std::move(r));
    }));
  });
  const auto limit = std::chrono::duration<double>(limit_seconds);
  if (future.wait_for(limit) == std::future_status::timeout) {
    auto cancel = std::make_shared<std::function<void(std::string)>>(stopper.get());
    on_main([cancel] { (*cancel)("a code layer took too long to render"); });
  }
  return future.get();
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

// Encodes captured frames as the layer's see-through video; odd sizes repeat their last column
// or row, since the video's planes need even sides. Each picture waits for the next frame: one
// that the next repeats is encoded as a key frame, and the frames that repeat it are its packet
// again, not pictures encoded anew.
class WebmSink final : public FrameSink {
 public:
  WebmSink(qm_engine::encode::alpha::AlphaVideoWriter writer, std::uint32_t width, std::uint32_t height,
           std::shared_ptr<RunPictures> seen, bool keep_first)
      : writer_(std::move(writer)), width_(width), height_(height), seen_(std::move(seen)), keep_first_(keep_first) {}

  std::expected<void, std::string> frame(std::span<const std::uint8_t> pixels, const PixelLayout& layout) override {
    const std::uint32_t ew = (width_ + 1) & ~1u, eh = (height_ + 1) & ~1u;
    // Straight, top-down RGBA rows of even sides are taken as they are.
    if (layout == PixelLayout{std::size_t(width_) * 4, true, false, false} && ew == width_ && eh == height_ &&
        pixels.size() >= std::size_t(width_) * 4 * height_)
      return take(pixels.first(std::size_t(width_) * 4 * height_));
    auto rgba = qm_engine::code::straight_rgba(pixels, layout, width_, height_);
    if (rgba.empty()) return std::unexpected(std::string("the frame is smaller than its size"));
    if (ew != width_ || eh != height_) {
      std::vector<std::uint8_t> even(std::size_t(ew) * eh * 4);
      for (std::uint32_t y = 0; y < eh; ++y)
        for (std::uint32_t x = 0; x < ew; ++x) {
          const std::size_t from = (std::size_t(std::min(y, height_ - 1)) * width_ + std::min(x, width_ - 1)) * 4;
          std::copy_n(rgba.data() + from, 4, even.data() + (std::size_t(y) * ew + x) * 4);
        }
      rgba = std::move(even);
    }
    return take(rgba);
  }

  std::expected<void, std::string> finish() override {
    if (waiting_)
      if (auto wrote = said(writer_.write_rgba_frame(seen_->last)); !wrote) return wrote;
    auto done = std::move(writer_).finish();
    if (!done) return std::unexpected(qm_engine::encode::to_text(done.error()));
    return {};
  }

 private:
  static std::expected<void, std::string> said(std::expected<void, qm_engine::encode::EncoderError> wrote) {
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

class CapturedCodePages final : public qm_engine::code::CodePageRenderer {
 public:
  std::optional<std::string> unavailable() const override { return capture_thread().unavailable(); }

  std::expected<void, std::string> render(const qm_core::logic::CodeRender& job, const fs::path& folder) override {
    auto request = code_layer_request(job, folder);
    if (!request) return std::unexpected(request.error());
    return capture_thread().render(std::move(*request));
  }
};

// The see-through video of one lane's run of frames.
fs::path run_video(const fs::path& folder, std::uint32_t run) {
  return folder / ("frames-" + std::to_string(run) + ".webm");
}

}  // namespace

std::string code_page_with_screens(const qm_core::logic::CodeRender& job, const fs::path& folder) {
  const auto code = qm_engine::code::code_cache_dir();
  return with_screen_videos(job.page, folder, code ? *code / "pictures" : folder.parent_path() / "pictures", job.fps,
                            job.frames);
}

std::expected<PageRender, std::string> code_layer_request(const qm_core::logic::CodeRender& job,
                                                          const fs::path& folder, ScreenVideos screens) {
  if (job.width == 0 || job.height == 0) return std::unexpected(std::string("the layer has no size"));
  PageRender request;
  request.html = screens == ScreenVideos::ready ? job.page : code_page_with_screens(job, folder);
  request.folder = folder;
  // Each lane draws and encodes its own run of the layer's frames; the runs are then put one
  // after another as the layer's video.
  auto pictures = std::make_shared<LayerPictures>();
  request.run_sinks = [folder, pictures, w = job.width, h = job.height, fps = std::max(job.fps, 1u)](
                          std::uint32_t run, std::uint32_t, std::uint32_t)
      -> std::expected<std::unique_ptr<FrameSink>, std::string> {
    const std::uint32_t ew = (w + 1) & ~1u, eh = (h + 1) & ~1u;
    auto writer = qm_engine::encode::alpha::AlphaVideoWriter::open(run_video(folder, run).string(), ew, eh, fps, true);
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
    if (holds.empty() || !holds.write(folder / "frames.webm")) fs::remove(qm_engine::code::holds_file(folder / "frames.webm"), ec);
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

void install_code_page_renderer() {
  qm_engine::code::set_code_page_renderer(std::make_shared<CapturedCodePages>());
}

}  // namespace qm_web
