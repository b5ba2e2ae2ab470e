// The recording hotkeys as key grabs on the virtual display's root window (run under xvfb-run):
// Alt+Shift+R pressed through the X server's test extension reaches the handler while it is
// grabbed, with its release; the same key without its modifiers doesn't; after the grab is let
// go nothing does. X handles one connection's requests in order, so a grab made before a fake
// key press takes it, and a press that reaches no handler is known to be lost once a later
// grabbed press has arrived.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <vector>

#include "gtk/x11_shortcuts.hpp"

// Last: the X headers' macros (None, Bool…) would clash with the test library's names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

namespace qm_desktop {
namespace {

// Runs the main loop until `seen` holds `n` events; gives up after 30 s.
template <class Seen>
void spin_until(const Seen& seen, std::size_t n) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (seen.size() < n && std::chrono::steady_clock::now() < end)
    g_main_context_iteration(nullptr, FALSE);
}

void press(Display* x, std::initializer_list<KeySym> keys) {
  for (KeySym k : keys) XTestFakeKeyEvent(x, XKeysymToKeycode(x, k), True, 0);
  for (auto it = std::rbegin(keys); it != std::rend(keys); ++it)
    XTestFakeKeyEvent(x, XKeysymToKeycode(x, *it), False, 0);
  XFlush(x);
}

TEST(Hotkeys, AGrabbedShortcutReachesItsHandlerUntilItIsLetGo) {
  GdkDisplay* d = gdk_display_get_default();
  ASSERT_TRUE(d && GDK_IS_X11_DISPLAY(d));
  Display* x = GDK_DISPLAY_XDISPLAY(d);
  int event = 0, error = 0, major = 0, minor = 0;
  ASSERT_TRUE(XTestQueryExtension(x, &event, &error, &major, &minor));
  std::vector<std::pair<std::string, bool>> seen;
  {
    gtk::X11Shortcuts shortcuts(
        [&](const capture::Shortcut& s, bool pressed) { seen.emplace_back(s.text, pressed); });
    ASSERT_TRUE(shortcuts.add(capture::kStop));
    ASSERT_TRUE(shortcuts.add(capture::kPause));
    EXPECT_TRUE(shortcuts.has(capture::kStop));
    EXPECT_FALSE(shortcuts.has(capture::kStart));
    press(x, {XK_Alt_L, XK_Shift_L, XK_r});
    press(x, {XK_r});
    press(x, {XK_Alt_L, XK_Shift_L, XK_p});
    spin_until(seen, 4);
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{{"Alt+Shift+R", true},
                                                               {"Alt+Shift+R", false},
                                                               {"Alt+Shift+P", true},
                                                               {"Alt+Shift+P", false}}));
    seen.clear();
    ASSERT_TRUE(shortcuts.remove(capture::kStop));
    EXPECT_FALSE(shortcuts.has(capture::kStop));
    // The let-go key, then one still grabbed: once the second has arrived, the first is known
    // to have reached nothing.
    press(x, {XK_Alt_L, XK_Shift_L, XK_r});
    press(x, {XK_Alt_L, XK_Shift_L, XK_p});
    spin_until(seen, 2);
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{{"Alt+Shift+P", true},
                                                               {"Alt+Shift+P", false}}));
  }
  XSync(x, False);
}

}  // namespace
}  // namespace qm_desktop
