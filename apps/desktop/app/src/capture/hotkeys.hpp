// The two system-wide recording hotkeys (Alt+Shift+R stops, Alt+Shift+P pauses or resumes) while
// a recording runs, and Space and Escape while the start countdown runs. A press only tells the
// front end ("capture:shortcut", "countdown:key"), which calls the capture commands. On a
// Wayland session, where no program may grab keys, the desktop's global-shortcuts portal gives
// the two recording actions instead.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace qm_desktop::app {
class App;
}
namespace qm_desktop::services {
class Host;
}

namespace qm_desktop::capture {

inline constexpr std::uint32_t kAlt = 0x001;
inline constexpr std::uint32_t kShift = 0x200;

struct Shortcut {
  std::uint32_t modifiers = 0;
  std::uint32_t key = 0;  // P 34, R 36, Space 62, Escape 114
  const char* text = "";
  std::uint32_t id() const { return modifiers * 65536u + key; }
  bool operator==(const Shortcut& o) const { return modifiers == o.modifiers && key == o.key; }
};

inline constexpr Shortcut kStop{kAlt | kShift, 36, "Alt+Shift+R"};
inline constexpr Shortcut kPause{kAlt | kShift, 34, "Alt+Shift+P"};
inline constexpr Shortcut kStart{0, 62, "Space"};
inline constexpr Shortcut kCancel{0, 114, "Escape"};

// The window system's global key grabs.
class ShortcutService {
 public:
  virtual ~ShortcutService() = default;
  virtual std::expected<void, std::string> add(const Shortcut& shortcut) = 0;
  virtual std::expected<void, std::string> remove(const Shortcut& shortcut) = 0;
  virtual bool has(const Shortcut& shortcut) const = 0;
};

// The window's service; none (no display) leaves presses uncaught.
void set_shortcut_service(ShortcutService* service);

void set_recording_hotkeys(app::App& app, bool on);
bool recording_hotkeys_on();
void set_countdown_keys(services::Host& host, bool on);
// Seconds + 5 below 60, else 65; 15 when not given.
std::chrono::seconds countdown_timeout(std::optional<std::uint32_t> seconds);
// Switches the countdown keys, and when on, off again after the timeout unless a later call
// came; false when the timer couldn't be started.
bool countdown_keys(services::Host& host, bool on, std::optional<std::uint32_t> seconds);

// A press (or release) of a registered shortcut.
void shortcut_pressed(app::App& app, const Shortcut& shortcut, bool pressed);

// On a Wayland session (WAYLAND_DISPLAY set): a "qm-shortcuts" job that binds "stop" and "pause"
// through the desktop's global-shortcuts portal and, while the recording hotkeys are on, tells
// the front end of each activation; it lasts until the program goes. None elsewhere, or when the
// job can't start. The first `set_recording_hotkeys(app, true)` starts it.
std::optional<std::uint64_t> start_shortcuts_backend(app::App& app);
// What the portal's activation of `id` tells the front end: only "stop" and "pause", only while
// the recording hotkeys are on.
void portal_shortcut_activated(app::App& app, std::string_view id);

}  // namespace qm_desktop::capture
