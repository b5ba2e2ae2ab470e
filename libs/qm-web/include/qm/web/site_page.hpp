// Outside web pages drawn off screen, to read what they show (a brand's colours, fonts and
// logo). Unlike a code layer's page, such a page is a site's own, with its own scripts and
// everything it loads: it gets a web view in an ephemeral web context of its own (a web process
// of its own, none of the program's schemes, no storage kept), every network load of it goes
// through the proxy the caller names (nothing bypasses it), it may only navigate to http and
// https addresses, opens no windows, downloads nothing, is asked no permissions, has a memory
// limit and a time limit, and is closed when its script has answered.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace qm_web {

struct SitePage {
  std::string url;
  std::string proxy;   // "http://127.0.0.1:<port>": the one way the page reaches a network
  std::string script;  // the body of an async function run once the page has loaded; its result is
                       // the answer
  std::filesystem::path
      picture;  // where the page's first screen goes as PNG after the script; empty: nowhere
  std::uint32_t width = 1280;
  std::uint32_t height = 800;
  double seconds = 45;  // the whole drawing, from the start of the load to the script's answer
  std::uint32_t memory_mb = 1024;
};

using SiteDone = std::function<void(std::expected<std::string, std::string>)>;

// Starts drawing on the GTK main thread and returns at once; `done` is called once, on that
// thread, with the script's answer (a text) or why the page couldn't be drawn. The handle
// returned stops the drawing, with `reason` as its outcome.
std::function<void(std::string reason)> draw_site_page(SitePage page, SiteDone done);

// From any other thread: the drawing on the thread that runs the default main context (the
// window's, or the capture thread's), waited for.
std::expected<std::string, std::string> draw_site(SitePage page);

// What a program lends its site reader: why pages can't be drawn, and the blocking drawing of
// a page at an address through a proxy, with a script's answer.
struct SiteDrawer {
  std::function<std::optional<std::string>()> unavailable;
  std::function<std::expected<std::string, std::string>(
      const std::string& url, const std::string& proxy, const std::string& script)>
      draw;
};

// Drawing on the window's own main loop (the program runs GTK itself).
SiteDrawer window_site_drawer();

// The text of a program without a display.
inline constexpr const char* k_no_display_text =
    "web pages need a display (Wayland or X11) to be drawn on Linux";

}  // namespace qm_web
