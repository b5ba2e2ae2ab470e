// The render of one page: lanes (off-screen web views, each in a web process of its own) take
// every lanes'th frame, seek the page, and hand the picture (a canvas read back by the page, or
// a snapshot) to one writer thread that passes frames in index order to the sink or to PNG files.
// Everything but the writer runs in main-loop callbacks on the GTK main thread.
#include "qm/web/page_capture.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include <fmt/core.h>

#include "page_memory.hpp"
#include "page_scheme.hpp"
#include "png_frame.hpp"

namespace qm_web {

namespace fs = std::filesystem;

std::uint32_t lane_count(const char* variable, std::uint32_t frames) {
  std::uint32_t lanes = 3;
  if (variable && *variable) {
    std::string_view text(variable);
    if (text.front() == '+') text.remove_prefix(1);
    std::uint64_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (!text.empty() && ec == std::errc{} && end == text.data() + text.size())
      lanes = std::uint32_t(std::clamp<std::uint64_t>(n, 1, 8));
    else if (!text.empty() && ec == std::errc::result_out_of_range)
      lanes = 8;
  }
  const std::uint32_t per_30 = std::max<std::uint32_t>(1, (frames + 29) / 30);
  return std::min(lanes, per_30);
}

std::string seconds_text(double t) {
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, t);
  return ec == std::errc{} ? std::string(buffer, end) : std::string("0");
}

namespace {

// A captured frame: bytes the page sent, or the snapshot's own surface read in place.
struct Frame {
  PooledBytes posted;                // a canvas frame, exactly the frame's bytes
  std::vector<std::uint8_t> pixels;  // a snapshot's, copied
  std::shared_ptr<cairo_surface_t> surface;
  std::span<const std::uint8_t> bytes;  // into `posted`, `pixels` or `surface`
  PixelLayout layout;

  static Frame sent(PooledBytes posted, PixelLayout layout) {
    Frame f;
    f.posted = std::move(posted);
    f.bytes = f.posted.bytes();
    f.layout = layout;
    return f;
  }

  static Frame owning(std::vector<std::uint8_t> pixels, PixelLayout layout) {
    Frame f;
    f.pixels = std::move(pixels);
    f.bytes = f.pixels;
    f.layout = layout;
    return f;
  }
};

// The writer's side: an unbounded channel of (index, frame), and what it tells the main thread.
struct Writer {
  std::mutex lock;
  std::condition_variable wake;
  std::deque<std::pair<std::uint32_t, Frame>> queue;
  bool closed = false;
  std::uint32_t first = 0;  // the index of the first frame it writes
  std::atomic<std::uint32_t> handled{0};
  std::atomic<bool> finished{false};
  std::mutex error_lock;
  std::optional<std::string> error;

  void store_error(std::string text) {
    std::scoped_lock guard(error_lock);
    if (!error) error = std::move(text);
  }
  std::optional<std::string> take_error() {
    std::scoped_lock guard(error_lock);
    auto e = std::move(error);
    error.reset();
    return e;
  }
  bool send(std::uint32_t index, Frame f) {
    std::scoped_lock guard(lock);
    if (closed) return false;
    queue.emplace_back(index, std::move(f));
    wake.notify_one();
    return true;
  }
  void close() {
    std::scoped_lock guard(lock);
    closed = true;
    wake.notify_one();
  }
};

void write_frames(Writer& w, fs::path folder, std::unique_ptr<FrameSink> sink, std::uint32_t width,
                  std::uint32_t height) {
  std::map<std::uint32_t, Frame> waiting;
  std::uint32_t next = w.first;
  bool failed = false;
  for (;;) {
    std::pair<std::uint32_t, Frame> item;
    {
      std::unique_lock guard(w.lock);
      w.wake.wait(guard, [&] { return !w.queue.empty() || w.closed; });
      if (w.queue.empty()) break;
      item = std::move(w.queue.front());
      w.queue.pop_front();
    }
    waiting.insert_or_assign(item.first, std::move(item.second));
    for (auto it = waiting.find(next); it != waiting.end(); it = waiting.find(next)) {
      Frame f = std::move(it->second);
      waiting.erase(it);
      if (!failed) {
        auto wrote = !sink ? write_png_frame(folder, next, f.bytes, f.layout, width, height)
                     : f.posted.bytes().empty() ? sink->frame(f.bytes, f.layout)
                                                : sink->keep_frame(f.posted, f.layout);
        if (!wrote) {
          w.store_error(fmt::format("frame {}: {}", next, wrote.error()));
          failed = true;
        }
      }
      ++next;
      w.handled.fetch_add(1);
    }
  }
  if (sink && !failed)
    if (auto f = sink->finish(); !f) w.store_error(f.error());
  w.finished.store(true);
}

struct Lane;

struct Render {
  PageRender request;
  RenderProgress progress;
  std::optional<RenderDone> done;
  std::vector<std::unique_ptr<Lane>> lanes;
  // One writer for all lanes, or with `request.run_sinks` one for each lane's run of frames.
  std::vector<std::shared_ptr<Writer>> writers;
  std::vector<std::jthread> writer_threads;
  bool runs = false;
  bool sender = true;
  bool grab = false;
  bool trace = false;
  std::uint32_t next_frame = 0;
  std::shared_ptr<PageFolders> folders;
  std::shared_ptr<FramePool> pool;  // the lanes' canvas frames
  guint memory_watch = 0;  // looks at the lanes' web processes

  ~Render();
};

struct Lane {
  Render* render = nullptr;
  std::uint32_t index = 0;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::shared_ptr<FrameCell> cell;
  std::shared_ptr<Writer> writer;
  std::uint32_t end = 0;   // the frame after its last
  std::uint32_t step = 1;  // from one of its frames to its next
  std::uint32_t frame_index = 0;
  std::uint32_t next_own = 0;  // the next frame this lane captures: its index, then every lanes'th
  std::uint32_t stepped = 0;  // the frames its page has been stepped through, in order
  bool exhausted = false;
  guint deadline = 0;  // the frame's time limit
  double frame_time = 0;
  bool busy = false;
  bool grabbing = false;  // the call under way grabs frame `frame_index`
  bool shown = false;  // the view is mapped, and its page paints itself
  // A lane whose web process crashed gets one fresh page; callbacks of an earlier page (their
  // `generation` behind the lane's) are let go.
  std::uint32_t generation = 0;
  bool restarted = false;
  std::vector<pid_t> processes;  // the web processes started for this lane's page
};

// The render lives as long as the main-loop callbacks that hold it.
using RenderRef = std::shared_ptr<Render>;

void finish_render(Render& r, std::optional<std::string> error);
void lane_step(const RenderRef& r, std::uint32_t lane);

void close_windows(Render& r) {
  if (r.memory_watch) {
    g_source_remove(r.memory_watch);
    r.memory_watch = 0;
  }
  for (auto& lane : r.lanes) {
    if (lane->deadline) {
      g_source_remove(lane->deadline);
      lane->deadline = 0;
    }
    if (lane->window) {
      gtk_widget_destroy(lane->window);
      lane->window = nullptr;
      lane->view = nullptr;
    }
  }
}

void close_writers(Render& r) {
  if (!r.sender) return;
  r.sender = false;
  for (auto& w : r.writers) w->close();
}

Render::~Render() {
  close_windows(*this);
  sender = true;
  close_writers(*this);
}

std::optional<std::string> writers_error(Render& r) {
  for (auto& w : r.writers)
    if (auto e = w->take_error()) return e;
  return std::nullopt;
}

void finish_render(Render& r, std::optional<std::string> error) {
  close_windows(r);
  close_writers(r);
  if (!r.done) return;
  RenderDone done = std::move(*r.done);
  r.done.reset();
  if (error)
    done(std::unexpected(std::move(*error)));
  else
    done({});
}

struct Pending {
  RenderRef render;
  std::uint32_t lane;
  std::uint32_t generation = 0;
};

// The lane a callback of page `generation` was meant for, while that page is still the lane's.
Lane* current_lane(Render& r, std::uint32_t lane, std::uint32_t generation) {
  if (lane >= r.lanes.size() || r.lanes[lane]->generation != generation) return nullptr;
  return r.lanes[lane].get();
}

// A page's failure ends the render a moment later: a web process that ended fails its calls
// first, and what ended it (its memory, or a crash that gives the lane a fresh page), told
// then, wins over the call's own error.
void fail_later(const RenderRef& r, const Lane& lane, std::string text) {
  auto* failed =
      new std::pair<Pending, std::string>(Pending{r, lane.index, lane.generation}, std::move(text));
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, 250,
      [](gpointer p) -> gboolean {
        auto* f = static_cast<std::pair<Pending, std::string>*>(p);
        Render& render = *f->first.render;
        if (current_lane(render, f->first.lane, f->first.generation))
          finish_render(render, std::move(f->second));
        return G_SOURCE_REMOVE;
      },
      failed, [](gpointer p) { delete static_cast<std::pair<Pending, std::string>*>(p); });
}

void later(const RenderRef& r, std::uint32_t lane) {
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, 5,
      [](gpointer p) -> gboolean {
        auto* pending = static_cast<Pending*>(p);
        lane_step(pending->render, pending->lane);
        return G_SOURCE_REMOVE;
      },
      new Pending{r, lane}, [](gpointer p) { delete static_cast<Pending*>(p); });
}

void deliver_frame(const RenderRef& r, Lane& lane, std::expected<Frame, std::string> result) {
  lane.busy = false;
  lane.grabbing = false;
  if (lane.deadline) {
    g_source_remove(lane.deadline);
    lane.deadline = 0;
  }
  if (!r->done) return;
  if (!result)
    return finish_render(*r, fmt::format("frame {}: {}", lane.frame_index, result.error()));
  if (!r->sender)
    return finish_render(*r, fmt::format("frame {}: the writer has stopped", lane.frame_index));
  if (!lane.writer->send(lane.frame_index, std::move(*result)))
    return finish_render(*r,
                         fmt::format("frame {}: sending on a closed channel", lane.frame_index));
  if (r->progress)
    r->progress(float(std::min(r->next_frame, r->request.frames)) /
                float(std::max(r->request.frames, 1u)));
  lane_step(r, lane.index);
}

// The snapshot's pixels: read in place when the surface has the frame's size and alpha, else
// copied with the last row and column repeated (a view may round its size by a pixel).
std::expected<Frame, std::string> snapshot_to_frame(cairo_surface_t* surface, std::uint32_t width,
                                                    std::uint32_t height) {
  std::shared_ptr<cairo_surface_t> held(cairo_surface_reference(surface), cairo_surface_destroy);
  if (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE)
    return std::unexpected("the snapshot isn't an image");
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    return std::unexpected(std::string(cairo_status_to_string(cairo_surface_status(surface))));
  cairo_surface_flush(surface);
  const int sw = cairo_image_surface_get_width(surface),
            sh = cairo_image_surface_get_height(surface);
  if (sw <= 0 || sh <= 0 || std::abs(sw - int(width)) > 1 || std::abs(sh - int(height)) > 1)
    return std::unexpected(
        fmt::format("the snapshot is {}\u00d7{}, not {}\u00d7{}", sw, sh, width, height));
  const cairo_format_t format = cairo_image_surface_get_format(surface);
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24)
    return std::unexpected("the snapshot isn't 8-bit RGBA");
  const unsigned char* data = cairo_image_surface_get_data(surface);
  if (!data) return std::unexpected("the snapshot's pixels can't be read");
  const int stride = cairo_image_surface_get_stride(surface);
  if (format == CAIRO_FORMAT_ARGB32 && sw == int(width) && sh == int(height)) {
    Frame f;
    f.bytes = std::span<const std::uint8_t>(
        data, std::size_t(stride) * (height - 1) + std::size_t(width) * 4);
    f.surface = std::move(held);
    f.layout = PixelLayout{std::size_t(stride), false, true, false};
    return f;
  }
  std::vector<std::uint8_t> pixels(std::size_t(width) * 4 * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    const unsigned char* row =
        data + std::size_t(std::min<int>(int(y), sh - 1)) * std::size_t(stride);
    for (std::uint32_t x = 0; x < width; ++x) {
      const unsigned char* px = row + std::size_t(std::min<int>(int(x), sw - 1)) * 4;
      std::uint8_t* to = pixels.data() + (std::size_t(y) * width + x) * 4;
      std::copy(px, px + 4, to);
      if (format == CAIRO_FORMAT_RGB24) to[3] = 255;
    }
  }
  return Frame::owning(std::move(pixels), PixelLayout{std::size_t(width) * 4, false, true, false});
}

void request_snapshot(const RenderRef& r, Lane& lane) {
  if (!r->done || !lane.view) return;
  webkit_web_view_get_snapshot(
      lane.view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_TRANSPARENT_BACKGROUND,
      nullptr,
      [](GObject* source, GAsyncResult* result, gpointer p) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(p));
        GError* error = nullptr;
        cairo_surface_t* surface =
            webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        Lane* lane = current_lane(*pending->render, pending->lane, pending->generation);
        if (!lane) {
          if (error) g_error_free(error);
          if (surface) cairo_surface_destroy(surface);
          return;
        }
        Render& render = *pending->render;
        if (error) {
          // A snapshot of a page whose process has gone fails like its script calls.
          std::string text = fmt::format("frame {}: {}", lane->frame_index, error->message);
          g_error_free(error);
          if (lane->deadline) {
            g_source_remove(lane->deadline);
            lane->deadline = 0;
          }
          return fail_later(pending->render, *lane, std::move(text));
        }
        auto frame = snapshot_to_frame(surface, render.request.width, render.request.height);
        cairo_surface_destroy(surface);
        deliver_frame(pending->render, *lane, std::move(frame));
      },
      new Pending{r, lane.index, lane.generation});
}

// A lane whose page needs snapshots maps its view from then on: whatever the snapshot paints
// is what a shown page paints.
void show_page(const RenderRef& r, Lane& lane) {
  lane.shown = true;
  if (r->trace)
    fmt::print(stderr, "qm-web: lane {}: the page is shown from frame {}\n", lane.index,
               lane.frame_index);
  gtk_widget_set_child_visible(GTK_WIDGET(lane.view), TRUE);
}

void on_script_done(const RenderRef& r, Lane& lane, JSCValue* value, GError* error) {
  if (!r->done) return;
  if (error) {
    // The lane stays busy: it takes no more steps on this page.
    if (lane.deadline) {
      g_source_remove(lane.deadline);
      lane.deadline = 0;
    }
    return fail_later(
        r, lane, fmt::format("the page failed at {:.2f} s: {}", lane.frame_time, error->message));
  }
  const bool posted = value && jsc_value_is_number(value) && jsc_value_to_int32(value) == 2;
  if (r->trace && value && jsc_value_is_string(value)) {
    char* why = jsc_value_to_string(value);
    fmt::print(stderr, "qm-web: lane {}: snapshot, {}\n", lane.index, why);
    g_free(why);
  }
  std::optional<PostedFrame> body = lane.cell->take();
  if (posted && body) {
    const std::size_t want = std::size_t(r->request.width) * 4 * r->request.height;
    if (body->sent != want || body->bytes.bytes().size() != want)
      return deliver_frame(r, lane,
                           std::unexpected(fmt::format("the canvas sent {} bytes", body->sent)));
    return deliver_frame(
        r, lane,
        Frame::sent(std::move(body->bytes), PixelLayout{std::size_t(r->request.width) * 4, true,
                                                        body->premultiplied, body->bottom_up}));
  }
  if (!lane.shown) show_page(r, lane);
  request_snapshot(r, lane);
}

gboolean frame_too_long(gpointer p) {
  auto* pending = static_cast<Pending*>(p);
  Render& r = *pending->render;
  if (pending->lane < r.lanes.size()) {
    Lane& lane = *r.lanes[pending->lane];
    lane.deadline = 0;
    // The outcome is this one, not the failed script call that ending the page process gives.
    std::optional<RenderDone> done = std::move(r.done);
    r.done.reset();
    if (lane.view) webkit_web_view_terminate_web_process(lane.view);
    finish_render(r, std::nullopt);
    if (done)
      (*done)(std::unexpected(fmt::format("the page took longer than {} s at {:.2f} s",
                                          r.request.frame_seconds, lane.frame_time)));
  }
  return G_SOURCE_REMOVE;
}

// A lane's web process above the render's limit ends the render, told in the page's terms.
void memory_exceeded(Render& r, Lane& lane, std::uint64_t bytes) {
  std::optional<RenderDone> done = std::move(r.done);
  r.done.reset();
  if (lane.view) webkit_web_view_terminate_web_process(lane.view);
  finish_render(r, std::nullopt);
  if (done)
    (*done)(std::unexpected(
        fmt::format("the page used more memory than it may ({} MB at {:.2f} s; its limit is {} MB)",
                    bytes >> 20, lane.frame_time, r.request.memory_mb)));
}

gboolean watch_memory(gpointer p) {
  auto render = static_cast<std::weak_ptr<Render>*>(p)->lock();
  if (!render || !render->done) {
    if (render) render->memory_watch = 0;
    return G_SOURCE_REMOVE;
  }
  const std::uint64_t limit = std::uint64_t(render->request.memory_mb) << 20;
  for (auto& lane : render->lanes)
    for (const pid_t process : lane->processes)
      if (const auto bytes = private_bytes_of(process); bytes && *bytes > limit) {
        render->memory_watch = 0;
        memory_exceeded(*render, *lane, *bytes);
        return G_SOURCE_REMOVE;
      }
  return G_SOURCE_CONTINUE;
}

// Runs `script` in the lane's page under the frame's time limit; `then` gets its outcome on
// the main thread, while the lane's view is still open.
using ScriptDone = std::function<void(const RenderRef&, Lane&, JSCValue*, GError*)>;
void run_in_page(const RenderRef& r, Lane& lane, const std::string& script, ScriptDone then) {
  const double limit = r->request.frame_seconds > 0 ? r->request.frame_seconds : 20;
  lane.deadline = g_timeout_add_full(G_PRIORITY_DEFAULT, guint(limit * 1000), frame_too_long,
                                     new Pending{r, lane.index},
                                     [](gpointer p) { delete static_cast<Pending*>(p); });
  struct Call {
    RenderRef render;
    std::uint32_t lane;
    std::uint32_t generation;
    ScriptDone then;
  };
  webkit_web_view_call_async_javascript_function(
      lane.view, script.c_str(), gssize(script.size()), nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer p) {
        std::unique_ptr<Call> call(static_cast<Call*>(p));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        Lane* lane = current_lane(*call->render, call->lane, call->generation);
        if (lane && lane->view) call->then(call->render, *lane, value, error);
        if (error) g_error_free(error);
        if (value) g_object_unref(value);
      },
      new Call{r, lane.index, lane.generation, std::move(then)});
}

// Steps a lane's page through up to eight frames' times it doesn't grab, on its way to its
// next frame, all at once when the page keeps nothing from one moment to the next.
void pass_frames(const RenderRef& r, Lane& lane, std::uint32_t until) {
  const double fps = double(std::max(r->request.fps, 1u));
  const std::uint32_t to = std::min(until, lane.stepped + 8);
  std::string times;
  for (std::uint32_t i = lane.stepped; i < to; ++i)
    times += (times.empty() ? "" : ",") + seconds_text(double(i) / fps);
  lane.frame_time = double(lane.stepped) / fps;
  lane.busy = true;
  const std::string script =
      "while (typeof window.__qmSeek !== 'function') await new Promise((r) => "
      "(window.__qmRealTimeout || setTimeout)(r, 10)); if (window.__qmTimeOnly()) return 4; for "
      "(const t of [" +
      times + "]) await window.__qmSeek(t); return 3;";
  run_in_page(r, lane, script,
              [to, until](const RenderRef& render, Lane& lane, JSCValue* value, GError* error) {
                if (error) return on_script_done(render, lane, value, error);
                lane.busy = false;
                if (lane.deadline) {
                  g_source_remove(lane.deadline);
                  lane.deadline = 0;
                }
                const bool kept_nothing =
                    value && jsc_value_is_number(value) && jsc_value_to_int32(value) == 4;
                lane.stepped = kept_nothing ? until : to;
                lane_step(render, lane.index);
              });
}

void lane_step(const RenderRef& r, std::uint32_t index) {
  Render& render = *r;
  if (index >= render.lanes.size()) return;
  Lane& lane = *render.lanes[index];
  for (;;) {
    if (!render.done || lane.busy) return;
    if (auto e = writers_error(render)) return finish_render(render, std::move(e));
    if (lane.exhausted) {
      for (auto& other : render.lanes)
        if (!other->exhausted) return;
      close_writers(render);
      for (auto& w : render.writers)
        if (!w->finished.load()) return later(r, index);
      if (auto e = writers_error(render)) return finish_render(render, std::move(e));
      if (render.runs && render.request.join)
        if (auto joined = render.request.join(std::uint32_t(render.writers.size())); !joined)
          return finish_render(render, joined.error());
      return finish_render(render, std::nullopt);
    }
    if (lane.next_own >= lane.end) {
      lane.exhausted = true;
      continue;
    }
    break;
  }
  if (!lane.view) return;
  const std::uint32_t window = std::max<std::uint32_t>(8, 2 * std::uint32_t(render.lanes.size()));
  if (webkit_web_view_is_loading(lane.view) ||
      lane.next_own >= lane.writer->first + lane.writer->handled.load() + window)
    return later(r, index);
  if (lane.stepped + 8 < lane.next_own) return pass_frames(r, lane, lane.next_own);

  const double fps = double(std::max(render.request.fps, 1u));
  lane.frame_index = lane.next_own;
  lane.next_own += lane.step;
  ++render.next_frame;
  lane.frame_time = double(lane.frame_index) / fps;
  lane.busy = true;
  lane.grabbing = true;
  // Each lane's page goes through every frame's time in order, as one page drawing them all
  // would, so that whatever the page keeps from one moment to the next is the same at the frames
  // it is grabbed at; a page that keeps nothing (see `__qmTimeOnly`) goes straight there.
  std::string passed;
  for (std::uint32_t i = lane.stepped; i < lane.frame_index; ++i)
    passed += (passed.empty() ? "" : ",") + seconds_text(double(i) / fps);
  lane.stepped = lane.frame_index + 1;
  std::string script =
      "while (typeof window.__qmSeek !== 'function') await new Promise((r) => "
      "(window.__qmRealTimeout || setTimeout)(r, 10)); ";
  if (!passed.empty())
    script +=
        "if (!window.__qmTimeOnly()) for (const t of [" + passed + "]) await window.__qmSeek(t); ";
  script += "await window.__qmSeek(" + seconds_text(lane.frame_time) + "); ";
  if (render.grab)
    script += fmt::format(
        "const why = window.__qmGrab ? await window.__qmGrab({}, {}) : 'old page'; if (why === "
        "true) return 2; "
        "return String(why);",
        render.request.width, render.request.height);
  script +=
      " await new Promise((r) => (window.__qmRealFrame || requestAnimationFrame)(() => "
      "(window.__qmRealFrame || requestAnimationFrame)(r))); return 1;";
  run_in_page(r, lane, script, on_script_done);
}

struct Terminated {
  std::weak_ptr<Render> render;
  std::uint32_t lane;
  std::uint32_t generation;
};

void open_page(const RenderRef& r, Lane& lane);

// A fresh page for a lane whose web process crashed, stepped again from the start to the frame
// it was on (the frames it has handed over stay written): the frames are still those of one
// page drawing them all in order.
void restart_lane(const RenderRef& r, Lane& lane) {
  if (lane.deadline) {
    g_source_remove(lane.deadline);
    lane.deadline = 0;
  }
  if (lane.grabbing) {
    lane.next_own = lane.frame_index;
    --r->next_frame;
  }
  lane.busy = lane.grabbing = false;
  lane.stepped = 0;
  (void)lane.cell->take();
  if (r->trace)
    fmt::print(stderr, "qm-web: lane {}: its web process crashed; a fresh page from frame {}\n",
               lane.index, lane.next_own);
  GtkWidget* old = lane.window;
  lane.window = nullptr;
  lane.view = nullptr;
  if (old) gtk_widget_destroy(old);
  open_page(r, lane);
  if (lane.processes.empty())
    return finish_render(
        *r, std::string("the page's web process wasn't found, so its memory can't be limited"));
  lane_step(r, lane.index);
}

void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer p) {
  auto* t = static_cast<Terminated*>(p);
  auto render = t->render.lock();
  if (!render || reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || !render->done) return;
  Lane* lane = current_lane(*render, t->lane, t->generation);
  if (!lane) return;
  if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT)
    return finish_render(*render, std::string("the page used more memory than it may"));
  if (lane->restarted) return finish_render(*render, std::string("the page's web process crashed"));
  // Once for each lane; the crashed page's calls still to come are let go. The view is
  // replaced from the main loop, not inside its own signal.
  lane->restarted = true;
  ++lane->generation;
  lane->processes.clear();
  if (lane->exhausted) return;
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer q) -> gboolean {
        auto* pending = static_cast<Pending*>(q);
        Render& r = *pending->render;
        if (r.done)
          if (Lane* l = current_lane(r, pending->lane, pending->generation))
            restart_lane(pending->render, *l);
        return G_SOURCE_REMOVE;
      },
      new Pending{render, lane->index, lane->generation},
      [](gpointer q) { delete static_cast<Pending*>(q); });
}

// The lane's off-screen view and its page, in a web process of its own.
void open_page(const RenderRef& r, Lane& lane) {
  WebKitWebContext* context = isolated_context(lane.cell, r->folders);
  const std::vector<pid_t> before = own_web_processes();
  WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
  g_object_unref(context);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_webgl(settings, TRUE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // The page is drawn in software: its frames are read from its canvas or painted into a
  // snapshot, never shown, so compositing its layers on the GPU (a software one here, costing
  // more than the page itself) buys nothing. WebGL canvases still draw on the GPU.
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, r->trace);
  keep_page_at_home(view);
  const GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(view, &clear);
  const int w = int(std::max(r->request.width, 1u)), h = int(std::max(r->request.height, 1u));
  gtk_widget_set_size_request(GTK_WIDGET(view), w, h);
  lane.window = gtk_offscreen_window_new();
  gtk_window_set_default_size(GTK_WINDOW(lane.window), w, h);
  gtk_container_add(GTK_CONTAINER(lane.window), GTK_WIDGET(view));
  gtk_widget_show_all(lane.window);
  // While its frames are read from its canvas, the view is laid out at the frame's size but not
  // mapped: the page doesn't paint itself, a full frame's worth of drawing and copying each frame.
  // A frame that needs a snapshot shows it for good (see `show_page`).
  lane.shown = !r->grab;
  gtk_widget_set_child_visible(GTK_WIDGET(view), lane.shown);
  lane.view = view;
  g_signal_connect_data(
      view, "web-process-terminated", G_CALLBACK(on_terminated),
      new Terminated{r, lane.index, lane.generation},
      [](gpointer p, GClosure*) { delete static_cast<Terminated*>(p); }, GConnectFlags(0));
  webkit_web_view_load_uri(view, kPageAddress);
  // WebKit starts the page's web process while the load begins, on this thread: the one that
  // is new now is this lane's.
  lane.processes.clear();
  for (const pid_t process : own_web_processes())
    if (std::find(before.begin(), before.end(), process) == before.end())
      lane.processes.push_back(process);
  if (r->trace)
    fmt::print(stderr, "qm-web: lane {}: {} web process(es)\n", lane.index, lane.processes.size());
}

void create_lane(const RenderRef& r, std::uint32_t index) {
  auto lane = std::make_unique<Lane>();
  lane->render = r.get();
  lane->index = index;
  lane->cell = std::make_shared<FrameCell>(r->pool);
  open_page(r, *lane);
  r->lanes.push_back(std::move(lane));
}

}  // namespace

std::function<void(std::string)> render_page(PageRender request, RenderProgress progress,
                                             RenderDone done) {
  if (!gtk_main_level() && !g_main_context_is_owner(g_main_context_default())) {
    done(std::unexpected(std::string("code layers render on the GTK main thread")));
    return [](std::string) {};
  }
  std::error_code ec;
  fs::create_directories(request.folder, ec);
  if (ec) {
    done(std::unexpected(ec.message()));
    return [](std::string) {};
  }
  const fs::path base =
      request.folder.has_parent_path() && request.folder.parent_path() != request.folder
          ? request.folder.parent_path()
          : request.folder;
  (void)install_page_library(base);
  {
    std::ofstream page(request.folder / "page.html", std::ios::binary | std::ios::trunc);
    const std::string text = compose_page(request.html);
    page.write(text.data(), std::streamsize(text.size()));
    page.close();
    if (!page) {
      done(std::unexpected("couldn't write " + (request.folder / "page.html").string()));
      return [](std::string) {};
    }
  }
  auto r = std::make_shared<Render>();
  r->trace = std::getenv("QM_WEB_TRACE") != nullptr;
  r->grab = (request.sink || request.run_sinks) && std::getenv("QM_WEB_SNAPSHOT") == nullptr;
  r->folders =
      std::make_shared<PageFolders>(PageFolders{request.folder, base / "lib", base / "pictures"});
  r->pool = std::make_shared<FramePool>(std::size_t(request.width) * 4 * request.height);
  std::uint32_t lanes = lane_count(std::getenv("QM_WEB_LANES"), request.frames);
  if (request.lanes) lanes = std::min(lanes, request.lanes);
  r->progress = std::move(progress);
  r->done = std::move(done);
  r->runs = bool(request.run_sinks);
  // Each lane's run: its share of the frames in one piece, or every lanes'th frame into one writer.
  struct Run {
    std::uint32_t first, end;
  };
  std::vector<Run> runs;
  for (std::uint32_t i = 0; i < lanes; ++i)
    runs.push_back(r->runs ? Run{std::uint32_t(std::uint64_t(request.frames) * i / lanes),
                                 std::uint32_t(std::uint64_t(request.frames) * (i + 1) / lanes)}
                           : Run{0, request.frames});
  for (std::uint32_t i = 0; i < (r->runs ? lanes : 1u); ++i) {
    std::unique_ptr<FrameSink> sink;
    if (r->runs) {
      auto made = request.run_sinks(i, runs[i].first, runs[i].end - runs[i].first);
      if (!made) {
        finish_render(*r, std::move(made.error()));
        return [](std::string) {};
      }
      sink = std::move(*made);
    } else {
      sink = std::move(request.sink);
    }
    auto w = std::make_shared<Writer>();
    w->first = runs[i].first;
    r->writers.push_back(w);
    r->writer_threads.emplace_back(write_frames, std::ref(*w), request.folder, std::move(sink),
                                   request.width, request.height);
  }
  r->request = std::move(request);
  for (std::uint32_t i = 0; i < lanes; ++i) create_lane(r, i);
  for (auto& lane : r->lanes) {
    lane->writer = r->writers[r->runs ? lane->index : 0];
    lane->next_own = r->runs ? runs[lane->index].first : lane->index;
    lane->end = runs[lane->index].end;
    lane->step = r->runs ? 1 : lanes;
  }
  // A page whose process can't be watched would run without a memory limit.
  for (const auto& lane : r->lanes)
    if (lane->processes.empty()) {
      finish_render(
          *r, std::string("the page's web process wasn't found, so its memory can't be limited"));
      return [](std::string) {};
    }
  r->memory_watch =
      g_timeout_add_full(G_PRIORITY_DEFAULT, 100, watch_memory, new std::weak_ptr<Render>(r),
                         [](gpointer p) { delete static_cast<std::weak_ptr<Render>*>(p); });
  for (std::uint32_t i = 0; i < lanes; ++i) lane_step(r, i);
  std::weak_ptr<Render> weak = r;
  return [weak](std::string reason) {
    if (auto render = weak.lock()) finish_render(*render, std::move(reason));
  };
}

}  // namespace qm_web
