#include "capture/voiceover.hpp"

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/app.hpp"
#include "capture/recording.hpp"
#include "qm/capture/voice.hpp"
#include "settings/settings.hpp"
#include "state/app_state.hpp"

namespace qm_desktop::capture {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct ActiveVoice {
  std::unique_ptr<qm_capture::VoiceRecorder> recorder;
  fs::path path;
  std::int64_t at_us = 0;
};

std::mutex voice_mutex;
std::optional<ActiveVoice> active;

std::int64_t unix_ms() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  return ms < 0 ? 0 : ms;
}

}  // namespace

bool voiceover_level_due(std::int64_t now_ms, std::int64_t last_sent_ms) {
  return last_sent_ms == 0 || now_ms - last_sent_ms >= 50;
}

std::expected<void, base::AppError> voiceover_start(app::App& app, std::int64_t at_us) {
  std::lock_guard lock(voice_mutex);
  if (active) return std::unexpected(base::app_error_internal("Already recording a voiceover."));
  const auto package = app.state().project_path();
  if (!package) return std::unexpected(base::app_error_internal("open a project first"));
  const fs::path media = *package / "media";
  std::error_code ec;
  fs::create_directories(media, ec);
  if (ec) return std::unexpected(base::app_error_internal(ec.message()));
  const fs::path file = media / fmt::format("Voiceover {}.wav", unix_ms());
  auto last_sent = std::make_shared<std::atomic<std::int64_t>>(0);
  auto level = [&app, last_sent](float v) {
    const std::int64_t now = unix_ms();
    if (!voiceover_level_due(now, last_sent->load())) return;
    last_sent->store(now);
    app.emit("voiceover:level", v);
  };
  const std::string device = app.settings().get_string_or("audioCamera.input", "default");
  auto recorder = qm_capture::VoiceRecorder::start(
      file, device == "default" ? std::nullopt : std::optional<std::string>(device),
      std::move(level));
  if (!recorder) {
    std::fprintf(stderr, "[capture] voice-over: %s\n",
                 qm_capture::to_text(recorder.error()).c_str());
    return std::unexpected(base::app_error_internal("no microphone is connected"));
  }
  add_running_capture(1);
  active.emplace(ActiveVoice{std::move(*recorder), file, at_us >= 1 ? at_us : 0});
  return {};
}

std::expected<void, base::AppError> voiceover_finish(const AddMedia& add_media) {
  std::optional<ActiveVoice> taken;
  {
    std::lock_guard lock(voice_mutex);
    if (!active) return std::unexpected(base::app_error_internal("Not recording a voiceover."));
    taken = std::move(active);
    active.reset();
    add_running_capture(-1);
  }
  (void)taken->recorder->finish();
  taken->recorder.reset();
  std::error_code ec;
  if (!fs::is_regular_file(taken->path, ec))
    return std::unexpected(base::app_error_internal("Nothing was recorded."));
  json args = json::object();
  args["path"] = taken->path.string();
  args["track"] = "microphone";
  args["start"] = taken->at_us;
  if (auto added = add_media(args); !added)
    return std::unexpected(base::app_error_internal(added.error()));
  return {};
}

}  // namespace qm_desktop::capture
