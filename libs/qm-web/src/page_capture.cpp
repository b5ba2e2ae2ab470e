// The render of one page: lanes (off-screen web views, each in a web process of its own) claim
// frames in turn, seek the page, and hand the picture (a canvas read back by the page, or a
// snapshot) to one writer thread that passes frames in index order to the sink or to PNG files.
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
#include <mutex>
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

struct Frame {
  std::vector<std::uint8_t> pixels;
  PixelLayout layout;
};

// The writer's side: an unbounded channel of (index, frame), and what it tells the main thread.
struct Writer {
  std::mutex lock;
  std::condition_variable wake;
  std::deque<std::pair<std::uint32_t, Frame>> queue;
  bool closed = false;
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
  std::uint32_t next = 0;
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
        auto wrote = sink ? sink->frame(f.pixels, f.layout) : write_png_frame(folder, next, f.pixels, f.layout, width, height);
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
  std::shared_ptr<Writer> writer;
  std::jthread writer_thread;
  bool sender = true;
  bool grab = false;
  bool trace = false;
  std::uint32_t next_frame = 0;
  std::shared_ptr<PageFolders> folders;
  guint memory_watch = 0;  // looks at the lanes' web processes

  ~Render();
};

struct Lane {
  Render* render = nullptr;
  std::uint32_t index = 0;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::shared_ptr<FrameCell> cell;
  std::uint32_t frame_index = 0;
  bool exhausted = false;
  guint deadline = 0;  // the frame's time limit
  double frame_time = 0;
  bool busy = false;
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

Render::~Render() {
  close_windows(*this);
  if (writer) writer->close();
}

void finish_render(Render& r, std::optional<std::string> error) {
  close_windows(r);
  if (r.sender) {
    r.sender = false;
    r.writer->close();
  }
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
};

void later(const RenderRef& r, std::uint32_t lane) {
  g_timeout_add_full(G_PRIORITY_DEFAULT, 5, [](gpointer p) -> gboolean {
    auto* pending = static_cast<Pending*>(p);
    lane_step(pending->render, pending->lane);
    return G_SOURCE_REMOVE;
  }, new Pending{r, lane}, [](gpointer p) { delete static_cast<Pending*>(p); });
}

void deliver_frame(const RenderRef& r, Lane& lane, std::expected<Frame, std::string> result) {
  lane.busy = false;
  if (lane.deadline) {
    g_source_remove(lane.deadline);
    lane.deadline = 0;
  }
  if (!r->done) return;
  if (!result) return finish_render(*r, fmt::format("frame {}: {}", lane.frame_index, result.error()));
  if (!r->sender) return finish_render(*r, fmt::format("frame {}: the writer has stopped", lane.frame_index));
  if (!r->writer->send(lane.frame_index, std::move(*result)))
    return finish_render(*r, fmt::format("frame {}: sending on a closed channel", lane.frame_index));
  if (r->progress)
    r->progress(float(std::min(r->next_frame, r->request.frames)) / float(std::max(r->request.frames, 1u)));
  lane_step(r, lane.index);
}

std::expected<Frame, std::string> snapshot_to_frame(cairo_surface_t* surface, std::uint32_t width,
                                                    std::uint32_t height) {
  if (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return std::unexpected("the snapshot isn't an image");
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    return std::unexpected(std::string(cairo_status_to_string(cairo_surface_status(surface))));
  cairo_surface_flush(surface);
  const int sw = cairo_image_surface_get_width(surface), sh = cairo_image_surface_get_height(surface);
  if (sw <= 0 || sh <= 0 || std::abs(sw - int(width)) > 1 || std::abs(sh - int(height)) > 1)
    return std::unexpected(fmt::format("the snapshot is {}\u00d7{}, not {}\u00d7{}", sw, sh, width, height));
  const cairo_format_t format = cairo_image_surface_get_format(surface);
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return std::unexpected("the snapshot isn't 8-bit RGBA");
  const unsigned char* data = cairo_image_surface_get_data(surface);
  if (!data) return std::unexpected("the snapshot's pixels can't be read");
  const int stride = cairo_image_surface_get_stride(surface);
  Frame f;
  f.pixels.resize(std::size_t(width) * 4 * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    const unsigned char* row = data + std::size_t(std::min<int>(int(y), sh - 1)) * std::size_t(stride);
    for (std::uint32_t x = 0; x < width; ++x) {
      const unsigned char* px = row + std::size_t(std::min<int>(int(x), sw - 1)) * 4;
      std::uint8_t* to = f.pixels.data() + (std::size_t(y) * width + x) * 4;
      std::copy(px, px + 4, to);
      if (format == CAIRO_FORMAT_RGB24) to[3] = 255;
    }
  }
  f.layout = PixelLayout{std::size_t(width) * 4, false, true, false};
  return f;
}

void request_snapshot(const RenderRef& r, Lane& lane) {
  if (!r->done || !lane.view) return;
  webkit_web_view_get_snapshot(
      lane.view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_TRANSPARENT_BACKGROUND, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer p) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(p));
        GError* error = nullptr;
        cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        Render& render = *pending->render;
        if (pending->lane >= render.lanes.size()) return;
        Lane& lane = *render.lanes[pending->lane];
        if (error) {
          std::string text = error->message;
          g_error_free(error);
          return deliver_frame(pending->render, lane, std::unexpected(std::move(text)));
        }
        auto frame = snapshot_to_frame(surface, render.request.width, render.request.height);
        cairo_surface_destroy(surface);
        deliver_frame(pending->render, lane, std::move(frame));
      },
      new Pending{r, lane.index});
}

void on_script_done(const RenderRef& r, Lane& lane, JSCValue* value, GError* error) {
  if (!r->done) return;
  if (error) {
    // A page process ended for its memory fails its script call first: its own outcome, told
    // a moment later, wins over the script's.
    auto* failed = new std::pair<RenderRef, std::string>(
        r, fmt::format("the page failed at {:.2f} s: {}", lane.frame_time, error->message));
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, 250,
        [](gpointer p) -> gboolean {
          auto* f = static_cast<std::pair<RenderRef, std::string>*>(p);
          finish_render(*f->first, std::move(f->second));
          return G_SOURCE_REMOVE;
        },
        failed, [](gpointer p) { delete static_cast<std::pair<RenderRef, std::string>*>(p); });
    return;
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
    if (body->bytes.size() != want)
      return deliver_frame(r, lane, std::unexpected(fmt::format("the canvas sent {} bytes", body->bytes.size())));
    Frame f{std::move(body->bytes),
            PixelLayout{std::size_t(r->request.width) * 4, true, body->premultiplied, body->bottom_up}};
    return deliver_frame(r, lane, std::move(f));
  }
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
      (*done)(std::unexpected(
          fmt::format("the page took longer than {} s at {:.2f} s", r.request.frame_seconds, lane.frame_time)));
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
    (*done)(std::unexpected(fmt::format("the page used more memory than it may ({} MB at {:.2f} s; its limit is {} MB)",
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

void lane_step(const RenderRef& r, std::uint32_t index) {
  Render& render = *r;
  if (index >= render.lanes.size()) return;
  Lane& lane = *render.lanes[index];
  for (;;) {
    if (!render.done || lane.busy) return;
    if (auto e = render.writer->take_error()) return finish_render(render, std::move(e));
    if (lane.exhausted) {
      for (auto& other : render.lanes)
        if (!other->exhausted) return;
      if (render.sender) {
        render.sender = false;
        render.writer->close();
      }
      if (render.writer->finished.load()) return finish_render(render, render.writer->take_error());
      return later(r, index);
    }
    if (render.next_frame >= render.request.frames) {
      lane.exhausted = true;
      continue;
    }
    break;
  }
  if (!lane.view) return;
  if (webkit_web_view_is_loading(lane.view) || render.next_frame >= render.writer->handled.load() + 8)
    return later(r, index);

  lane.frame_index = render.next_frame++;
  lane.frame_time = double(lane.frame_index) / double(std::max(render.request.fps, 1u));
  lane.busy = true;
  std::string script =
      "while (typeof window.__qmSeek !== 'function') await new Promise((r) => "
      "(window.__qmRealTimeout || setTimeout)(r, 10)); await window.__qmSeek(" +
      seconds_text(lane.frame_time) + "); ";
  if (render.grab)
    script += fmt::format(
        "const why = window.__qmGrab ? await window.__qmGrab({}, {}) : 'old page'; if (why === true) return 2; "
        "return String(why);",
        render.request.width, render.request.height);
  script +=
      " await new Promise((r) => (window.__qmRealFrame || requestAnimationFrame)(() => "
      "(window.__qmRealFrame || requestAnimationFrame)(r))); return 1;";
  const double limit = render.request.frame_seconds > 0 ? render.request.frame_seconds : 20;
  lane.deadline = g_timeout_add_full(G_PRIORITY_DEFAULT, guint(limit * 1000), frame_too_long, new Pending{r, index},
                                     [](gpointer p) { delete static_cast<Pending*>(p); });
  webkit_web_view_call_async_javascript_function(
      lane.view, script.c_str(), gssize(script.size()), nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer p) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(p));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        Render& render = *pending->render;
        if (pending->lane < render.lanes.size() && render.lanes[pending->lane]->view)
          on_script_done(pending->render, *render.lanes[pending->lane], value, error);
        if (error) g_error_free(error);
        if (value) g_object_unref(value);
      },
      new Pending{r, index});
}

struct Terminated {
  std::weak_ptr<Render> render;
  std::uint32_t lane;
};

void create_lane(const RenderRef& r, std::uint32_t index) {
  auto lane = std::make_unique<Lane>();
  lane->render = r.get();
  lane->index = index;
  lane->cell = std::make_shared<FrameCell>();
  WebKitWebContext* context = isolated_context(lane->cell, r->folders);
  const std::vector<pid_t> before = own_web_processes();
  WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
  g_object_unref(context);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_webgl(settings, TRUE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, r->trace);
  keep_page_at_home(view);
  const GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(view, &clear);
  const int w = int(std::max(r->request.width, 1u)), h = int(std::max(r->request.height, 1u));
  gtk_widget_set_size_request(GTK_WIDGET(view), w, h);
  lane->window = gtk_offscreen_window_new();
  gtk_window_set_default_size(GTK_WINDOW(lane->window), w, h);
  gtk_container_add(GTK_CONTAINER(lane->window), GTK_WIDGET(view));
  gtk_widget_show_all(lane->window);
  lane->view = view;
  g_signal_connect_data(
      view, "web-process-terminated",
      G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer p) {
        auto* t = static_cast<Terminated*>(p);
        auto render = t->render.lock();
        if (!render || reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
        finish_render(*render, reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                                   ? std::string("the page used more memory than it may")
                                   : std::string("the page's web process crashed"));
      }),
      new Terminated{r, index}, [](gpointer p, GClosure*) { delete static_cast<Terminated*>(p); },
      GConnectFlags(0));
  webkit_web_view_load_uri(view, kPageAddress);
  // WebKit starts the page's web process while the load begins, on this thread: the one that
  // is new now is this lane's.
  for (const pid_t process : own_web_processes())
    if (std::find(before.begin(), before.end(), process) == before.end()) lane->processes.push_back(process);
  if (r->trace) fmt::print(stderr, "qm-web: lane {}: {} web process(es)\n", index, lane->processes.size());
  r->lanes.push_back(std::move(lane));
}

}  // namespace

std::function<void(std::string)> render_page(PageRender request, RenderProgress progress, RenderDone done) {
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
  const fs::path base = request.folder.has_parent_path() && request.folder.parent_path() != request.folder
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
  r->grab = request.sink && std::getenv("QM_WEB_SNAPSHOT") == nullptr;
  r->folders = std::make_shared<PageFolders>(PageFolders{request.folder, base / "lib", base / "pictures"});
  const std::uint32_t lanes = lane_count(std::getenv("QM_WEB_LANES"), request.frames);
  r->progress = std::move(progress);
  r->done = std::move(done);
  r->writer = std::make_shared<Writer>();
  r->writer_thread = std::jthread(write_frames, std::ref(*r->writer), request.folder, std::move(request.sink),
                                  request.width, request.height);
  r->request = std::move(request);
  for (std::uint32_t i = 0; i < lanes; ++i) create_lane(r, i);
  // A page whose process can't be watched would run without a memory limit.
  for (const auto& lane : r->lanes)
    if (lane->processes.empty()) {
      finish_render(*r, std::string("the page's web process wasn't found, so its memory can't be limited"));
      return [](std::string) {};
    }
  r->memory_watch = g_timeout_add_full(G_PRIORITY_DEFAULT, 100, watch_memory, new std::weak_ptr<Render>(r),
                                       [](gpointer p) { delete static_cast<std::weak_ptr<Render>*>(p); });
  for (std::uint32_t i = 0; i < lanes; ++i) lane_step(r, i);
  std::weak_ptr<Render> weak = r;
  return [weak](std::string reason) {
    if (auto render = weak.lock()) finish_render(*render, std::move(reason));
  };
}

}  // namespace qm_web
