// The file host's pictures and exports: frames of the open project through one kept frame
// renderer, and exports through the engine's export runner, on the calling thread. The caller's
// cancel state is read between frames and its progress told after each one; the runner writes
// under a temporary name, so a cancelled or failed export leaves an earlier file untouched.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "offline/open_package.hpp"
#include "offline/vector_answer.hpp"
#include "qm/core/commands/short_project.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/engine/code/code_render.hpp"
#include "qm/engine/caches/caches.hpp"
#include "qm/engine/decode/kept_frames.hpp"
#include "qm/engine/decode/pool.hpp"
#include "qm/engine/encode/error.hpp"
#include "qm/engine/encode/video_encoder.hpp"
#include "qm/engine/export/entry_steps.hpp"
#include "qm/engine/export/export_source.hpp"
#include "qm/engine/export/frame_renderer.hpp"
#include "qm/engine/export/project_source.hpp"
#include "qm/engine/export/quality.hpp"
#include "qm/engine/export/sizing.hpp"
#include "qm/engine/export/sound_export.hpp"
#include "qm/engine/export/web_copy.hpp"
#include "qm/engine/scene/transition_scene.hpp"
#include "qm/mcp/tools/call_control.hpp"
#include "qm/mcp/tools/grants.hpp"
#include "qm/mcp/tools/export/reframe.hpp"
#include "tools/media/sticker_pictures.hpp"
#include "tools/host/animation_video.hpp"
#include "tools/text/utf8.hpp"

namespace qm_mcp::offline {

namespace fs = std::filesystem;
namespace engine = qm_engine::export_;
using nlohmann::json;
using qm_core::model::project::Project;

namespace {

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

// A seam for tests: with QM_MCP_EXPORT_HOLD naming a pipe, the server's first export, once
// begun, waits until a byte can be read from it (or its last writer closes it), so that a test
// acts while the export surely runs. Unset, or naming nothing that opens, no export waits.
void wait_for_test_hold() {
  static std::atomic<bool> held{false};
  const char* hold = std::getenv("QM_MCP_EXPORT_HOLD");
  if (hold == nullptr || *hold == '\0' || held.exchange(true)) return;
  int fd = -1;
  do fd = ::open(hold, O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return;
  char byte = 0;
  while (::read(fd, &byte, 1) < 0 && errno == EINTR) {
  }
  ::close(fd);
}

// What the frames' footage may keep of its decoded frames: some twenty 1080p frames.
constexpr std::size_t kept_frame_bytes = std::size_t{64} << 20;

// A frame of `width` in the project's shape: both sides even.
engine::Size frame_size(const Project& project, std::uint32_t width) {
  const auto [w, h] = project.aspect.sides();
  const std::uint64_t even_width = width & ~1u;
  const std::uint64_t height = w == 0 ? even_width : (even_width * h / w + 1) & ~std::uint64_t{1};
  return engine::Size{static_cast<std::uint32_t>(even_width),
                      static_cast<std::uint32_t>(std::min<std::uint64_t>(height, UINT32_MAX))};
}

bool within_bounds(engine::Size s) {
  return s.width >= engine::min_side && s.height >= engine::min_side &&
         s.width <= engine::max_side && s.height <= engine::max_side;
}

// A file name from a title: no folder separators or control characters, never empty or hidden.
std::string file_stem(std::string_view title) {
  std::string out;
  for (char c : title) {
    const auto u = static_cast<unsigned char>(c);
    out.push_back(u < 0x20 || c == '/' || c == '\\' || u == 0x7f ? ' ' : c);
  }
  const auto first = out.find_first_not_of(" .");
  if (first == std::string::npos) return "Export";
  out.erase(0, first);
  out.erase(out.find_last_not_of(' ') + 1);
  return out;
}

// The format whose files end in `extension` (".mp4", any case); none for other endings.
std::optional<std::string_view> format_of_ending(const fs::path& extension) {
  static constexpr std::pair<std::string_view, std::string_view> endings[] = {
      {".mp4", "mp4"},   {".mov", "mov"},     {".webm", "webm"}, {".gif", "gif"},
      {".webp", "webp"}, {".json", "lottie"}, {".svg", "svg"},   {".wav", "wav"}};
  const std::string lowered = text::lower(extension.string());
  for (const auto& [ending, format] : endings)
    if (lowered == ending) return format;
  return std::nullopt;
}

// The given path (relative ones inside the exports folder, never stepping out of it) with the
// kind's extension, resolved the way the folder grants judge it, or a new name after the title
// there. A path ending in another format's extension is refused rather than given a second
// one; a name that is a symbolic link is refused: the export never writes through one.
std::expected<fs::path, std::string> output_path(const std::optional<std::string>& given,
                                                 const fs::path& exports_dir,
                                                 std::string_view title, std::string_view format,
                                                 std::string_view extension) {
  const std::string dot_ext = "." + std::string(extension);
  if (given) {
    fs::path p(*given);
    if (p.is_relative()) {
      for (const fs::path& part : p)
        if (part == "..")
          return std::unexpected("can't export to " + *given + ": paths can't step up with ..");
      p = exports_dir / p;
    }
    if (text::lower(p.extension().string()) != dot_ext) {
      if (const auto named = format_of_ending(p.extension()))
        return std::unexpected(fmt::format(
            "can't export to {}: it ends in {}, but format \"{}\" writes a {} file. Give a path "
            "ending in {}, or format \"{}\".",
            *given, p.extension().string(), format, dot_ext, dot_ext, *named));
      p += dot_ext;
    }
    p = p.lexically_normal();
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(p, ec)))
      return std::unexpected("can't export to " + *given + ": it is a symbolic link");
    return qm_mcp::grants::resolve_lenient(p);
  }
  const std::string stem = file_stem(title);
  fs::path p = exports_dir / (stem + dot_ext);
  std::error_code ec;
  for (int n = 2; fs::exists(fs::symlink_status(p, ec)) && n < 10000; ++n)
    p = exports_dir / fmt::format("{} {}{}", stem, n, dot_ext);
  return p;
}

// Bridges the caller's cancel flag to the runner's stop token. The flag is also read between
// frames; the watcher covers the waits inside the runner (a full queue to the encoder).
class CancelBridge {
 public:
  explicit CancelBridge(const CallControl& control) {
    if (!control.cancelled) return;
    const std::atomic<bool>* flag = control.cancelled;
    watcher_ = std::jthread([this, flag](std::stop_token own) {
      while (!own.stop_requested()) {
        if (flag->load(std::memory_order_relaxed)) {
          source_.request_stop();
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }
  std::stop_token token() const { return source_.get_token(); }

 private:
  std::stop_source source_;
  std::jthread watcher_;  // last: stopped and joined before the source goes
};

// Seen through where nothing is drawn: a transparent backdrop or a background colour with
// alpha below full.
bool see_through_canvas(const Project& project) {
  if (project.backdrop)
    return std::holds_alternative<qm_core::model::project::Backdrop::Transparent>(
        *project.backdrop);
  if (!project.background || project.background->size() != 9 || project.background->front() != '#')
    return false;
  return text::lower(project.background->substr(7)) != "ff";
}

// The pictures of the stickers a project uses go in place before it is drawn (one already in
// place is left as it is).
void put_sticker_pictures(const Project& project) {
  if (auto put = stickers::put_pictures(project); !put)
    fmt::print(stderr, "[catalog] sticker pictures not written: {}\n", put.error());
}

// The project's code layers drawn before its frames; a layer left blank says why on stderr.
void draw_code_layers_for_frame(const Project& project) {
  for (const std::string& warning : qm_engine::code::render_code_layers(project))
    fmt::print(stderr, "quillmont-mcp: {}\n", warning);
}

// The large animations the frame at `at` shows are made into the videos they are read through
// before it is drawn, on this call's thread: the client hears the making's progress and can
// cancel it, and the frame's decoders find the videos made. The error text when cancelled.
std::expected<void, std::string> make_animations_at(const Project& project, qm_core::Time at) {
  std::set<std::string> paths;
  for (const auto& clip : project.timeline.clips) {
    if (!clip.media_id || at.us < clip.start.us ||
        at.us >= qm_core::model::timeline::clip_end(clip).us)
      continue;
    if (const auto* media = qm_core::model::project::media_of(project, clip))
      paths.insert(media->path);
  }
  std::uint64_t base = 0;
  for (const std::string& path : paths)
    if (auto made = animation_video::make_for_call(path, base); !made)
      return fail("the frame was " + made.error() + "; nothing was drawn");
  return {};
}

}  // namespace

std::expected<Picture, std::string> FileHost::render_frame(qm_core::Time at, std::uint32_t width) {
  if (!open_) return fail(std::string(no_project_sentence()));
  // The document's own project, shared and not copied: while the frame draws, only reads are
  // served beside it, so it stays as it is.
  return render_project_frame(open_->document().project(), at, width);
}

std::expected<void, std::string> FileHost::renderer_for(const Project& project,
                                                        std::uint32_t width) {
  const engine::Size size = frame_size(project, width);
  if (!within_bounds(size)) return fail(engine::size_error(size.width, size.height));
  // One whose device was lost or given up draws nothing more: the next is made on a new device.
  if (!renderer_ || renderer_->renderer.width() != size.width ||
      renderer_->renderer.height() != size.height || renderer_->renderer.device_lost()) {
    auto made = engine::FrameRenderer::create(size.width, size.height);
    if (!made) return fail(engine::to_text(made.error()));
    renderer_ = std::make_unique<Renderer>(Renderer{std::move(*made)});
    if (!kept_frames_)
      kept_frames_ = std::make_shared<qm_engine::decode::pool::KeptFrames>(kept_frame_bytes);
    renderer_->renderer.decoder_pool().set_kept_frames(kept_frames_);
    ++renderers_made_;
  }
  put_sticker_pictures(project);
  return {};
}

std::expected<RgbaFrame, std::string> FileHost::render_project_rgba(const Project& project,
                                                                    qm_core::Time at,
                                                                    std::uint32_t width) {
  if (auto ready = renderer_for(project, width); !ready) return fail(std::move(ready.error()));
  if (auto made = make_animations_at(project, at); !made) return fail(std::move(made.error()));
  draw_code_layers_for_frame(project);
  auto rgba = renderer_->renderer.render_rgba(project, at.us);
  if (!rgba) return fail(engine::to_text(rgba.error()));
  return RgbaFrame{renderer_->renderer.width(), renderer_->renderer.height(), std::move(*rgba)};
}

void FileHost::read_frames_ahead(const std::vector<FrameAhead>& frames) {
  namespace pool = qm_engine::decode::pool;
  if (frames.empty() || !frames.front().project) return;
  if (!renderer_for(*frames.front().project, frames.front().width)) return;
  const std::uint32_t w = renderer_->renderer.width(), h = renderer_->renderer.height();
  std::vector<pool::FileMoment> moments;
  const auto add = [&](const qm_engine::scene::MediaFrameRequest& r) {
    // A slowed or sped-up clip mixes the frames around its time: those are read where drawn.
    if (r.exact_source_us) return;
    moments.push_back({r.path, r.source_time.us});
    if (r.matte_path) moments.push_back({*r.matte_path, r.source_time.us});
  };
  {
    const qm_engine::caches::Bound bound(renderer_->renderer.caches());
    std::map<const Project*, qm_engine::scene::FrameFacts> facts;
    for (const FrameAhead& f : frames) {
      if (!f.project) continue;
      const engine::Size size = frame_size(*f.project, f.width);
      if (size.width != w || size.height != h) continue;  // drawn by another renderer
      auto it = facts.find(f.project);
      if (it == facts.end())
        it = facts.emplace(f.project, qm_engine::scene::frame_facts(*f.project)).first;
      const auto scene = qm_engine::transitions::scene_at(
          qm_engine::scene::FrameProject(*f.project, it->second), f.at, w, h);
      for (const auto* r : {&scene.focus_request, &scene.second_request, &scene.backdrop_request})
        if (*r) add(**r);
      for (const auto& r : scene.media_requests) add(r);
    }
  }
  // Each decoder holds a few frames of its own while it reads (some 20 MB at 1080p): at most 8.
  pool::keep_ahead(kept_frames_, std::move(moments), std::min(pool::usable_processors(), 8u),
                   pool::default_decode_deadline);
}

std::expected<Picture, std::string> FileHost::render_project_frame(const Project& project,
                                                                   qm_core::Time at,
                                                                   std::uint32_t width) {
  if (auto ready = renderer_for(project, width); !ready) return fail(std::move(ready.error()));
  // Drawing needs nothing else of the host's, and changes nothing: reads are served meanwhile
  // (edits wait, so the document's own project may be the one drawn).
  const ToolLayerReleased released;
  if (auto made = make_animations_at(project, at); !made) return fail(std::move(made.error()));
  draw_code_layers_for_frame(project);
  if (frame_hook_) frame_hook_(project);
  auto jpeg = renderer_->renderer.render_jpeg(project, at.us);
  if (!jpeg) return fail(engine::to_text(jpeg.error()));
  return std::move(*jpeg);
}

Answer FileHost::export_video(const ToolExportRequest& request) {
  if (!open_) return fail(std::string(no_project_sentence()));
  Project copy = open_->document().project();
  // The export draws its own copy: the calls after it, edits too, are served while it runs, and
  // an export among them waits for this one to end.
  const ToolLayerReleased released(Beside::any_call);
  // Waiting for the export before it, it still stops as soon as its own call is cancelled.
  std::unique_lock one_at_a_time(exporting_, std::defer_lock);
  while (!one_at_a_time.try_lock_for(std::chrono::milliseconds(10)))
    if (current_call_control().cancel_requested()) return fail("export cancelled");
  return export_project(std::move(copy), request, exports_dir_);
}

namespace {

// The range an export covers: the asked-for one cut to the timeline's end, else the play area,
// else none (all of it).
std::optional<engine::Range> export_range(const Project& project, const ToolExportRequest& request,
                                          std::int64_t end_of_timeline) {
  if (request.range)
    return engine::Range{request.range->start_us, std::min(request.range->end_us, end_of_timeline)};
  if (project.timeline.play_area)
    return engine::Range{project.timeline.play_area->start.us, project.timeline.play_area->end.us};
  return std::nullopt;
}

// What levelling did: the mix's raw loudness and the gain that brought it, limited, to the
// target. The gain is more than their difference when the limiter took loudness off the peaks;
// the notes say so, and say when even the largest gain left the mix short of the target.
void add_loudness(json& answer, float target, const engine::ProjectSound::Levelling& levelled) {
  const double measured = std::round(levelled.measured_lufs * 10) / 10;
  const double gain_db = std::round(200 * std::log10(static_cast<double>(levelled.gain))) / 10;
  json loudness{{"target_lufs", target}, {"measured_lufs", measured}, {"gain_db", gain_db}};
  json notes = answer.value("notes", json::array());
  const double needed = static_cast<double>(target) - measured;
  if (gain_db - needed >= 0.3)
    notes.push_back(fmt::format(
        "The limiter holds the peaks under {:.1f} dBTP and takes about {:.1f} dB of loudness off "
        "the loudest moments, so the mix was raised {:.1f} dB, not the {:.1f} dB its measured "
        "{:.1f} LUFS alone calls for.",
        levelled.ceiling_db, gain_db - needed, gain_db, needed, measured));
  if (levelled.levelled_lufs) {
    const double heard = std::round(*levelled.levelled_lufs * 10) / 10;
    loudness["levelled_lufs"] = heard;
    if (heard < static_cast<double>(target) - 0.5)
      notes.push_back(fmt::format(
          "The levelled mix measures {:.1f} LUFS, not the target {:.1f}: the limiter takes "
          "loudness off its loudest moments as fast as more gain adds it (the gain is {:+.1f} dB, "
          "at most +27.6). Bring the loudest moments down (their clips' volume) or choose a "
          "lower target.",
          heard, target, gain_db));
    else if (heard > static_cast<double>(target) + 0.5)
      notes.push_back(fmt::format(
          "The levelled mix measures {:.1f} LUFS, not the target {:.1f}: the gain goes no lower "
          "than -26.0 dB. Turn its clips' volume down or choose a higher target.",
          heard, target));
  }
  answer["loudness"] = std::move(loudness);
  if (!notes.empty()) answer["notes"] = std::move(notes);
}

// The program sound alone as a WAV file, written as the window writes it.
Answer export_sound_only(const Project& project, const ToolExportRequest& request,
                         const fs::path& exports_dir) {
  const std::int64_t end_of_timeline = engine::timeline_end_us(project);
  const engine::Range span =
      export_range(project, request, end_of_timeline).value_or(engine::Range{0, end_of_timeline});
  const auto out_path =
      output_path(request.path, exports_dir, project.metadata.title, "wav", "wav");
  if (!out_path) return fail(out_path.error());
  const fs::path& out = *out_path;
  {
    std::error_code ec;
    fs::create_directories(out.parent_path(), ec);
    if (ec) return fail(ec.message());
  }
  const CallControl& control = current_call_control();
  const ToolLayerReleased released(Beside::any_call);
  engine::ProjectSound sound(project);
  constexpr std::uint64_t kSteps = 1000;
  if (control.progress) control.progress(0, kSteps);
  const auto written = engine::export_sound_file(sound, span, out, [&](double share) {
    if (control.cancel_requested()) return false;
    if (control.progress) control.progress(static_cast<std::uint64_t>(share * kSteps), kSteps);
    return true;
  });
  if (!written) return fail(engine::sound_file_error_text(written.error(), out));
  json answer = json::object();
  answer["path"] = qm_core::text::utf8::path_text(out);
  answer["bytes"] = written->bytes;
  answer["seconds"] = written->seconds;
  answer["codec"] = {{"video", nullptr}, {"sound", "pcm_s16le"}};
  if (const auto levelled = sound.levelling(); levelled && project.presentation.mix.loudness)
    add_loudness(answer, *project.presentation.mix.loudness, *levelled);
  return answer;
}

}  // namespace

Answer export_project(Project project, const ToolExportRequest& request,
                      const fs::path& exports_dir) {
  const std::string format = request.format.value_or("mp4");

  // The project to export: a short's own, a copy in another shape, or the project itself.
  std::optional<std::vector<engine::Range>> pieces;
  if (request.short_id) {
    if (format == "svg" || format == "lottie" || format == "wav")
      return fail("a short exports as a video (mp4, mov, webm, gif or webp)");
    const auto* found = project.timeline.find_short(*request.short_id);
    if (!found) return fail("no short with that id");
    const std::string name = found->title.empty() ? project.metadata.title : found->title;
    auto made = qm_core::commands::shorts::project_for_short(project, *request.short_id);
    if (!made) return fail(made.error().message());
    pieces.emplace();
    for (const qm_core::Range& r : made->ranges)
      pieces->push_back(engine::Range{r.start.us, r.end.us});
    project = std::move(made->project);
    project.metadata.title = name;
  } else if (request.aspect && !(*request.aspect == project.aspect)) {
    auto copy = reframed_copy(project, *request.aspect, request.reframe);
    if (!copy) return fail(std::move(copy.error()));
    project = std::move(*copy);
  }
  put_sticker_pictures(project);
  if (format == "wav") return export_sound_only(project, request, exports_dir);

  const engine::FileKind kind = engine::file_kind(format);
  const bool animated = kind.animated != engine::AnimatedKind::none;
  const bool see_through = format == "webm" || (animated && see_through_canvas(project));
  if (kind.quicktime) return fail(qm_engine::encode::to_text(qm_engine::encode::ProResMacOnly{}));

  auto size = engine::output_size(
      engine::SizeRequest{request.width, request.height, request.match_source_aspect},
      request.match_source_aspect ? qm_core::model::project::footage_aspect(project)
                                  : project.aspect);
  if (!size) return fail(std::move(size.error()));

  // The range: the asked-for one cut to the timeline's end, else the play area, else all.
  const std::int64_t end_of_timeline = engine::timeline_end_us(project);
  const std::optional<engine::Range> range = export_range(project, request, end_of_timeline);

  const auto out_path =
      output_path(request.path, exports_dir, project.metadata.title, format, kind.extension);
  if (!out_path) return fail(out_path.error());
  const fs::path& out = *out_path;
  // A given name with an ending of its own ("Launch v1.2") gets the format's after it: say so.
  std::optional<std::string> renamed;
  if (request.path && !fs::path(*request.path).extension().empty() &&
      fs::path(*request.path).filename() != out.filename())
    renamed = fmt::format("Written as {}: a {} file ends in .{}.",
                          qm_core::text::utf8::path_text(out.filename()), format, kind.extension);
  const auto with_rename_note = [&](json answer) {
    if (renamed && answer.is_object()) {
      if (!answer.contains("notes") || !answer["notes"].is_array()) answer["notes"] = json::array();
      answer["notes"].push_back(*renamed);
    }
    return answer;
  };
  {
    std::error_code ec;
    fs::create_directories(out.parent_path(), ec);
    if (ec) return fail(ec.message());
  }
  if (format == "svg" || format == "lottie") {
    VectorRun vector_run{out,          size->width,  size->height,      request.fps,
                         request.loop, std::nullopt, format == "lottie"};
    if (range) vector_run.range = std::pair{range->start_us, range->end_us};
    (void)qm_engine::code::render_code_layers(project);
    auto written = run_vector_export(project, vector_run);
    if (!written) return fail(std::move(written.error()));
    return with_rename_note(std::move(*written));
  }

  engine::ExportSettings settings;
  settings.range = range;
  settings.path = out.string();
  engine::FileRequest file;
  if (animated)
    file.anim = kind.animated == engine::AnimatedKind::gif
                    ? qm_engine::encode::anim::AnimKind::gif
                    : qm_engine::encode::anim::AnimKind::webp;
  file.see_through = see_through;
  file.cover_at_start = request.cover_at_start;
  // H.264 where a hardware encoder takes it, else VP9 with AAC sound, as the window writes it.
  engine::fill_settings(settings, project, end_of_timeline,
                        {request.quality, size->width, size->height, request.fps, request.bitrate},
                        engine::tool_quality_rules, file);
  // What is drawn: for the see-through video the project without its backdrop (the canvas
  // background is left out, and there is no sound); the cover keeps the project's own look.
  Project drawn = project;
  if (see_through && !animated)
    drawn.backdrop =
        qm_core::model::project::Backdrop{qm_core::model::project::Backdrop::Transparent{}};

  const CallControl& control = current_call_control();
  CancelBridge cancel(control);

  // The export works on its own copy of the project: other calls, edits too, are served while
  // it runs.
  std::optional<ToolLayerReleased> released(std::in_place, Beside::any_call);
  const bool silent = see_through || animated;
  std::optional<engine::ProjectSound> sound;
  std::optional<std::expected<engine::ExportOutcome, engine::ExportError>> outcome;
  std::vector<std::string> graphics;
  std::uint64_t told = 0;  // the progress told: an export made again goes on from there
  // The code layers' pages are drawn beside the export, which starts at once. A layer that fails
  // meanwhile stops it, and it is made again with that layer blank and its warning, as though
  // the layer had failed before it began; a stopped export leaves no file.
  for (std::size_t attempt = 0;; ++attempt) {
    qm_engine::code::LiveCodeLayers code(project, cancel.token());
    engine::ExportControl run;
    run.stop = cancel.token();
    run.progress = [&control, &code, &told, attempt](std::uint64_t done, std::uint64_t total,
                                                     std::chrono::nanoseconds) {
      if (control.cancel_requested() || code.failed()) return false;
      // The file is finished only once every layer's page has drawn to its end.
      if (done == total && !code.settle()) return false;
      if (done == 0 && attempt == 0) {
        wait_for_test_hold();
        if (control.cancel_requested()) return false;
      }
      if (control.progress && (done > told || (done == 0 && attempt == 0))) {
        told = done;
        control.progress(done, total);
      }
      return true;
    };
    engine::ProjectFrames frames(drawn);
    sound.emplace(drawn);
    outcome =
        pieces ? engine::export_ranges(frames, silent ? nullptr : &*sound, settings, *pieces, run)
               : engine::export_project(frames, silent ? nullptr : &*sound, settings,
                                        end_of_timeline, run);
    const bool again = !*outcome && code.failed() && !control.cancel_requested() &&
                       !cancel.token().stop_requested() && attempt <= code.live();
    graphics = code.warnings();
    if (!again) break;
  }
  if (!*outcome) return fail(engine::fmt_error(outcome->error()));
  auto& exported = **outcome;

  const auto cover = engine::embed_cover_art(project, exported.path, size->width, size->height);
  released.reset();
  json answer = json::object();
  answer["path"] = qm_core::text::utf8::path_text(out);
  answer["frames"] = exported.frames;
  answer["bytes"] = engine::file_len(exported.path);
  answer["cover"] = cover ? json(*cover) : json(nullptr);
  if (!graphics.empty()) answer["graphics"] = graphics;
  // The codecs as ffprobe names the file's streams (the see-through video is VP9).
  const std::string_view video_codec =
      animated ? kind.extension : qm_engine::encode::codec_name(settings.codec);
  const bool with_sound = !silent && sound->has_sound();
  answer["codec"] = {{"video", video_codec}, {"sound", with_sound ? json("aac") : json(nullptr)}};
  if (!silent && project.presentation.mix.loudness && sound->has_sound()) {
    if (const auto levelled = sound->levelling())
      add_loudness(answer, *project.presentation.mix.loudness, *levelled);
    else
      answer["notes"] = json::array({fmt::format(
          "No loudness could be measured in the exported span (it is silent), so there was "
          "nothing to bring to {} LUFS.",
          *project.presentation.mix.loudness)});
  }
  // The encoded sound decoded back: a ceiling the file's sound still passes is said, not hidden.
  if (with_sound && exported.peak_measured) {
    const float peak = project.presentation.mix.peak;
    const float ceiling = std::isnan(peak) ? -1.0f : std::clamp(peak, -12.0f, 0.0f);
    if (exported.output_peak_db > ceiling + 0.1f) {
      json notes = answer.value("notes", json::array());
      notes.push_back(fmt::format(
          "The file's sound, decoded back, peaks at {:.1f} dBTP, over the {:.1f} dBTP ceiling: "
          "lower the loudest clips (clip_set_volume) or the ceiling and export again.",
          static_cast<double>(exported.output_peak_db), static_cast<double>(ceiling)));
      answer["notes"] = std::move(notes);
    }
  }
  return with_rename_note(std::move(answer));
}

}  // namespace qm_mcp::offline
