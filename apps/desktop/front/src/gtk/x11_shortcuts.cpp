/*
 * Turns the wanted shortcuts into X11 key grabs and reports their presses and releases. `add` and
 * `remove` change the list under the mutex and post the X work to the main context, where `grab`
 * does it. The root window's filter passes key events to `key_event`, which matches them against
 * the list and calls `on_key_`. A posted job holds a bare pointer to the object, which must
 * outlive it.
 */
#include "gtk/x11_shortcuts.hpp"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace qm_desktop::gtk {

namespace {

KeySym keysym_of(const capture::Shortcut& s) {
  switch (s.key) {
    case 34:
      return XK_p;
    case 36:
      return XK_r;
    case 62:
      return XK_space;
    case 114:
      return XK_Escape;
    default:
      return NoSymbol;
  }
}

// Both `grab` and `key_event` use this mask, so what is grabbed and what is matched agree.
unsigned x_modifiers(const capture::Shortcut& s) {
  unsigned out = 0;
  if (s.modifiers & capture::kAlt) out |= Mod1Mask;
  if (s.modifiers & capture::kShift) out |= ShiftMask;
  return out;
}

Display* x_display() {
  GdkDisplay* d = gdk_display_get_default();
  if (!d || !GDK_IS_X11_DISPLAY(d)) return nullptr;
  return GDK_DISPLAY_XDISPLAY(d);
}

GdkFilterReturn on_root_event(GdkXEvent* native, GdkEvent*, gpointer self) {
  const auto* e = static_cast<XEvent*>(native);
  if (e->type == KeyPress || e->type == KeyRelease)
    static_cast<X11Shortcuts*>(self)->key_event(e->xkey.keycode, e->xkey.state,
                                                e->type == KeyPress);
  // GDK still handles the event after the filter has seen it.
  return GDK_FILTER_CONTINUE;
}

}  // namespace

X11Shortcuts::X11Shortcuts(OnKey on_key) : on_key_(std::move(on_key)) {}

X11Shortcuts::~X11Shortcuts() {
  // `grab` is called directly here rather than posted, so the object must be destroyed on the
  // window thread.
  std::vector<capture::Shortcut> held;
  {
    std::lock_guard lock(mutex_);
    held.swap(grabbed_);
  }
  for (const auto& s : held) grab(s, false);
  if (filtering_)
    if (GdkWindow* root = gdk_get_default_root_window())
      gdk_window_remove_filter(root, on_root_event, this);
}

// On the window thread.
void X11Shortcuts::post_grab(const capture::Shortcut& s, bool on) {
  struct Job {
    X11Shortcuts* self;
    capture::Shortcut shortcut;
    bool on;
  };
  // Runs the job at once when the caller owns the main context, and queues it otherwise; the job
  // frees itself after its one run.
  g_main_context_invoke(
      nullptr,
      +[](gpointer data) -> gboolean {
        std::unique_ptr<Job> job(static_cast<Job*>(data));
        job->self->grab(job->shortcut, job->on);
        return G_SOURCE_REMOVE;
      },
      new Job{this, s, on});
}

void X11Shortcuts::grab(const capture::Shortcut& s, bool on) {
  Display* x = x_display();
  if (!x) return;
  // One filter serves all the shortcuts, added with the first grab.
  if (on && !filtering_) {
    gdk_window_add_filter(gdk_get_default_root_window(), on_root_event, this);
    filtering_ = true;
  }
  const KeyCode code = XKeysymToKeycode(x, keysym_of(s));
  if (code == 0) return;
  GdkDisplay* d = gdk_display_get_default();
  const Window root = DefaultRootWindow(x);
  // Also with Caps Lock and Num Lock, which the person may have on.
  for (const unsigned extra :
       {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)}) {
    // Without the trap a refused grab would be an X error that ends the program. The warning is
    // tied to the plain combination, so a taken key is reported once, not four times.
    gdk_x11_display_error_trap_push(d);
    if (on)
      XGrabKey(x, code, x_modifiers(s) | extra, root, False, GrabModeAsync, GrabModeAsync);
    else
      XUngrabKey(x, code, x_modifiers(s) | extra, root);
    if (gdk_x11_display_error_trap_pop(d) != 0 && on && extra == 0)
      std::fprintf(stderr, "[hotkeys] %s: another program holds this key\n", s.text);
  }
  XFlush(x);
}

std::expected<void, std::string> X11Shortcuts::add(const capture::Shortcut& s) {
  {
    std::lock_guard lock(mutex_);
    if (std::ranges::find(grabbed_, s) != grabbed_.end()) return {};
    grabbed_.push_back(s);
  }
  post_grab(s, true);
  // Success means the shortcut is listed; a refused grab is only printed later.
  return {};
}

std::expected<void, std::string> X11Shortcuts::remove(const capture::Shortcut& s) {
  {
    std::lock_guard lock(mutex_);
    const auto it = std::ranges::find(grabbed_, s);
    if (it == grabbed_.end()) return {};
    grabbed_.erase(it);
  }
  post_grab(s, false);
  return {};
}

bool X11Shortcuts::has(const capture::Shortcut& s) const {
  std::lock_guard lock(mutex_);
  return std::ranges::find(grabbed_, s) != grabbed_.end();
}

void X11Shortcuts::key_event(unsigned keycode, unsigned state, bool pressed) {
  Display* x = x_display();
  if (!x) return;
  std::vector<capture::Shortcut> held;
  {
    std::lock_guard lock(mutex_);
    // Copied so that `on_key_` runs without the lock and may itself call `add` or `remove`.
    held = grabbed_;
  }
  // Drops the lock bits: Alt+Shift with Num Lock on still equals Alt+Shift. Control and Super
  // stay, so holding one of them prevents a match.
  const unsigned mods = state & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask);
  for (const auto& s : held)
    if (XKeysymToKeycode(x, keysym_of(s)) == keycode && mods == x_modifiers(s)) on_key_(s, pressed);
}

}  // namespace qm_desktop::gtk
