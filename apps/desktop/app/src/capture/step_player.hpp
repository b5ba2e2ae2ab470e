// The step player of a web page capture: plays each step of a script in the capture window's
// page through the page helper, without the real pointer or keyboard. It glides a virtual cursor
// along a bent path, types at a person's pace and writes every cursor position, click and key
// into the capture log, from which the editor draws them on the recording.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "qm/ai/capture_login.hpp"
#include "qm/mcp/tools/record/capture_script.hpp"

namespace qm_desktop::capture {

// The capture window's page, as the player reaches it.
class CapturePage {
 public:
  virtual ~CapturePage() = default;
  // `expression` evaluated through the helper's wrapper: its value, or "the page didn't answer",
  // "the page: {message}" or the window's own refusal.
  virtual std::expected<nlohmann::json, std::string> eval(const std::string& expression) = 0;
  // The page's current address; none when it can't be read.
  virtual std::optional<std::string> address() = 0;
};

// Where the player writes; times are microseconds since the run's start, points are screen points.
class CaptureLogSink {
 public:
  virtual ~CaptureLogSink() = default;
  virtual void move(std::int64_t at_us, double x, double y) = 0;
  virtual void click(std::int64_t at_us, double x, double y, std::int64_t release_us) = 0;
  virtual void key(std::int64_t at_us, std::string label) = 0;
};

struct CaptureRun {
  CapturePage& page;
  CaptureLogSink& log;
  const std::atomic<bool>& stop;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  double x = 0;  // the virtual cursor, page points
  double y = 0;
  double side = 1;  // the bend of the next glide is the other one
  double origin_x = 0;  // the window's inner top-left corner, screen points
  double origin_y = 0;
  // The player's pauses; tests count them instead of waiting.
  std::function<void(std::chrono::milliseconds)> sleep = [](std::chrono::milliseconds ms) {
    std::this_thread::sleep_for(ms);
  };
  std::int64_t now_us() const;
};

// The key sent to the page and the label written to the log for a key name of a script.
std::pair<std::string, std::string> key_for(std::string_view name);
// Frames of a glide over `distance` page points (none under one point).
std::uint32_t glide_frames(double distance);

void glide_cursor(CaptureRun& run, double x, double y);
std::expected<std::pair<double, double>, std::string> locate_target(
    CaptureRun& run, const std::optional<std::string>& text,
    const std::optional<std::string>& selector);
std::optional<std::string> press_key(CaptureRun& run, std::string_view name);
std::optional<std::string> type_text(CaptureRun& run, std::string_view text, bool secret);

// Plays one step; its error text, or none. `login` is the run's capture login, if any.
std::optional<std::string> play_step(CaptureRun& run, const qm_mcp::capture::CaptureStep& step,
                                     const std::optional<qm_ai::capture_logins::Login>& login);

}  // namespace qm_desktop::capture
