// The recording hotkeys as key grabs on the X11 root window: a grab for each shortcut (also with
// Caps Lock and Num Lock held), and a filter that hands each press and release to `on_key`.
// Grabs are made on the window thread; where there is no X11 display nothing is grabbed.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "capture/hotkeys.hpp"

namespace qm_desktop::gtk {

class X11Shortcuts final : public capture::ShortcutService {
 public:
  using OnKey = std::function<void(const capture::Shortcut&, bool pressed)>;
  explicit X11Shortcuts(OnKey on_key);
  ~X11Shortcuts() override;
  X11Shortcuts(const X11Shortcuts&) = delete;
  X11Shortcuts& operator=(const X11Shortcuts&) = delete;

  std::expected<void, std::string> add(const capture::Shortcut& shortcut) override;
  std::expected<void, std::string> remove(const capture::Shortcut& shortcut) override;
  bool has(const capture::Shortcut& shortcut) const override;

  // Called by the root window's event filter.
  void key_event(unsigned keycode, unsigned state, bool pressed);

 private:
  void post_grab(const capture::Shortcut& s, bool on);
  void grab(const capture::Shortcut& s, bool on);
  OnKey on_key_;
  mutable std::mutex mutex_;
  std::vector<capture::Shortcut> grabbed_;
  bool filtering_ = false;
};

}  // namespace qm_desktop::gtk
