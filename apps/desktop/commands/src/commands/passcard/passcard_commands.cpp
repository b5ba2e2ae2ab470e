/*
 * Reads and changes the stored pass, draws its stills, copies a finished picture or video to a
 * chosen path, and renders videos on background jobs. Commands that draw first gather their
 * arguments into a Request, so a bad argument is refused before any drawing or job begins. The two
 * video commands answer at once with a generation number, and the result follows as an event
 * carrying the same number. The stored state is read and written under one pass lock, by calls and
 * jobs alike.
 */
#include "commands/passcard/passcard_commands.hpp"
#include "jobs/jobs.hpp"
#include "services/host.hpp"
#include "web/asset_scope.hpp"

#include <atomic>
#include <chrono>
#include <stop_token>

#include "passcard/pass_card.hpp"
#include "qm/core/folders.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/rec/json_value.hpp"

namespace qm_desktop::commands {

using nlohmann::json;
namespace kp = qm_mcp::kiv_pass;
namespace pc = qm_desktop::passcard;

namespace {

// Number of the newest stage request; a stage job that finds a different number here when it
// finishes drops its result.
std::atomic<std::uint64_t> stage_generation{0};
std::atomic<std::uint64_t> video_generation{0};
// Not tied to one generation: a cancel sets it and the next start clears it. It is atomic because
// calls write it while a job reads it.
std::atomic<bool> video_cancel{false};

std::unexpected<Rejection> plain(std::string text) {
  return reject(base::app_error_internal(std::move(text)));
}

// The pointer leads into the call's own arguments, so it must not be kept beyond the call; it is
// null when the argument is absent.
const json* json_arg(PasscardContext& c, const char* name) {
  const auto* v = c.args.get<qm_core::rec::JsonValue>(name);
  return v ? &v->get() : nullptr;
}

std::expected<pc::Format, std::string> format_arg(PasscardContext& c) {
  const json* f = json_arg(c, "format");
  if (!f || !f->is_string())
    return std::unexpected(std::string("format must be the name of a card shape"));
  const auto format = pc::format_named(f->get<std::string>());
  if (!format) return std::unexpected("unknown card shape " + f->get<std::string>());
  return *format;
}

struct Request {
  pc::Format format;
  pc::Text text;
  std::optional<kp::PassPalette> palette;
};

// Checks format, then text, then palette, and returns the first failure. Without `with_palette`, a
// palette in the call is neither read nor checked.
std::expected<Request, std::string> request_of(PasscardContext& c, bool with_palette) {
  auto format = format_arg(c);
  if (!format) return std::unexpected(format.error());
  const json* t = json_arg(c, "text");
  // A missing text goes in as JSON null, which leaves it to read_text to accept or refuse it.
  auto text = pc::read_text(t ? *t : json());
  if (!text) return std::unexpected(text.error());
  std::optional<kp::PassPalette> palette;
  if (with_palette) {
    auto p = pc::read_palette(json_arg(c, "palette"));
    // Two layers: the outer one fails on a palette that can't be read, the inner optional is empty
    // when there is none to apply.
    if (!p) return std::unexpected(p.error());
    palette = *p;
  }
  return Request{*format, std::move(*text), palette};
}

// Hands back a copy, so the lock is held for the load alone and not while a caller draws.
kp::PassState stored_pass() {
  std::lock_guard hold(pc::pass_lock());
  return kp::load_state(qm_core::folders::data_dir());
}

}  // namespace

Result kiv_pass_info(PasscardContext&) {
  return Answer::json_text(qm_core::rec::to_text(pc::pass_info(stored_pass())));
}

Result kiv_pass_set(PasscardContext& c) {
  auto palette = pc::read_palette(json_arg(c, "palette"));
  if (!palette) return plain(palette.error());
  // The lock spans load, change and save, so two calls can't overwrite each other's changes. The
  // state is loaded directly because stored_pass would take the same lock again.
  std::lock_guard hold(pc::pass_lock());
  kp::PassState state = kp::load_state(qm_core::folders::data_dir());
  if (*palette) state.look.palette = **palette;
  // Runs after the palette is set, so the shuffle starts from the look with the new palette.
  if (c.args.optional<bool>("shuffle").value_or(false))
    state.look = kp::shuffle_look(state.look, kp::random_u64());
  if (const auto name = c.args.optional<std::string>("name")) state.name = kp::clean_text(*name);
  if (const auto seen = c.args.optional<bool>("discoverySeen")) state.discovery_seen = *seen;
  if (auto saved = kp::save_state(qm_core::folders::data_dir(), state); !saved)
    return plain(saved.error());
  return Answer::json_text(qm_core::rec::to_text(pc::pass_info(state)));
}

Result kiv_pass_render(PasscardContext& c) {
  auto request = request_of(c, true);
  if (!request) return plain(request.error());
  // The mini shape starts from the default look and never reads the stored pass; a palette in the
  // request still replaces the look's own in either case.
  kp::PassLook look = request->format == pc::Format::mini ? kp::PassLook{} : stored_pass().look;
  if (request->palette) look.palette = *request->palette;
  auto rendered = pc::render_still(request->format, look, request->text);
  if (!rendered) return plain(rendered.error());
  // The page shows the picture it asked for.
  c.host.asset_scope().allow_file(rendered->path);
  if (rendered->card_path) c.host.asset_scope().allow_file(*rendered->card_path);
  return Answer::json_text(qm_core::rec::to_text(*rendered));
}

Result kiv_pass_save(PasscardContext& c) {
  auto source = pc::resolve_card_file(c.args.at<std::string>("from"));
  if (!source) return plain(source.error());
  const std::filesystem::path to = c.args.at<std::string>("to");
  std::error_code ec;
  // A bare file name has no parent, so there is no folder to make.
  if (to.has_parent_path()) {
    std::filesystem::create_directories(to.parent_path(), ec);
    if (ec) return plain(ec.message());
  }
  std::filesystem::copy_file(*source, to, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) return plain(ec.message());
  return Answer(nullptr);
}

Result kiv_pass_copy(PasscardContext& c) {
  auto source = pc::resolve_card_file(c.args.at<std::string>("path"));
  if (!source) return plain(source.error());
  if (source->extension() == ".png")
    return plain("copying pictures isn't available on this platform yet");
  return plain("copying videos isn't available on Linux yet");
}

Result kiv_pass_stage_video(PasscardContext& c) {
  auto request = request_of(c, true);
  if (!request) return plain(request.error());
  // The first request gets 1. If a second arrives while the first is still drawing, the counter
  // stands at 2, and job 1 ends without an event.
  const std::uint64_t gen = ++stage_generation;
  services::Host& app = c.host;
  app.background().start(
      "qm-pass-stage", [&app, req = std::move(*request), gen](jobs::JobContext&) {
        kp::PassLook look = stored_pass().look;
        if (req.palette) look.palette = *req.palette;
        const bool backdrop = pc::is_two_layer(req.format);
        // A two-layer shape gets its video without the text, as a backdrop under its own name;
        // other shapes have the text drawn in.
        auto made = pc::render_video(req.format, look, backdrop ? pc::empty_text() : req.text,
                                     backdrop ? "stage-bg" : "stage");
        if (stage_generation.load() != gen) return;
        json payload = json::object();
        payload["gen"] = gen;
        payload["format"] = pc::format_name(req.format);
        // Allowed before the event goes out, so the page can load the path as soon as it hears of
        // it.
        if (made) app.asset_scope().allow_file(*made);
        payload["path"] = made ? json(made->string()) : json(nullptr);
        payload["error"] = made ? json(nullptr) : json(made.error());
        app.emit("kiv-pass:stage", payload);
      });
  return Answer(json(gen));
}

Result kiv_pass_video_start(PasscardContext& c) {
  // Called without a palette: the finished video uses the stored look alone.
  auto request = request_of(c, false);
  if (!request) return plain(request.error());
  const std::uint64_t gen = ++video_generation;
  video_cancel = false;
  services::Host& app = c.host;
  app.background().start("qm-pass-video", [&app, req = std::move(*request),
                                           gen](jobs::JobContext& job) {
    const auto began = std::chrono::steady_clock::now();
    app.emit("kiv-pass:video", json{{"gen", gen}, {"progress", 0.0}});
    // Progress as the frames are written, in whole hundredths; the cancel flag (or the
    // program going) stops the drawing between frames.
    std::stop_source stop;
    std::uint64_t told = 0;
    qm_engine::export_::ExportControl control;
    control.stop = stop.get_token();
    control.progress = [&](std::uint64_t done, std::uint64_t total, std::chrono::nanoseconds) {
      if (video_cancel.load() || job.cancelled()) {
        stop.request_stop();
        return false;
      }
      // With 240 frames, frame 37 gives 3700 / 240 = 15 and sends 0.15; frame 38 also gives 15 and
      // sends nothing. A total of 0 counts as 0, and 100 is held back for the closing event, which
      // also carries the path.
      const std::uint64_t hundredths = total ? done * 100 / total : 0;
      if (hundredths > told && hundredths < 100) {
        told = hundredths;
        app.emit("kiv-pass:video", json{{"gen", gen}, {"progress", double(hundredths) / 100.0}});
      }
      return true;
    };
    // The look is read when the job runs, so a change saved after the call but before this point
    // is used.
    auto made = pc::render_video(req.format, stored_pass().look, req.text, "video-tilt", control);
    json payload = json::object();
    payload["gen"] = gen;
    // Success is tested before the cancel flag, so a cancel that comes after the last frame still
    // reports a finished video.
    if (made) {
      std::error_code ec;
      // A size that can't be read is sent as null and doesn't fail the video.
      const auto bytes = std::filesystem::file_size(*made, ec);
      app.asset_scope().allow_file(*made);
      payload["progress"] = 1.0;
      payload["path"] = made->string();
      payload["bytes"] = ec ? json(nullptr) : json(bytes);
      payload["ms"] = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - began)
                          .count();
    } else if (video_cancel.load()) {
      payload["cancelled"] = true;
    } else {
      payload["error"] = made.error();
    }
    app.emit("kiv-pass:video", payload);
  });
  return Answer(json(gen));
}

// Only raises the flag and returns; the job sees it at its next progress call and then reports
// through its event.
Result kiv_pass_video_cancel(PasscardContext&) {
  video_cancel = true;
  return Answer(nullptr);
}

}  // namespace qm_desktop::commands
