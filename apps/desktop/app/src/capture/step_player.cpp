/*
 * Plays one step of a capture script on a web page by calling JavaScript helpers in it, and
 * records the matching cursor moves, clicks and keys in the run's log. play_step picks the branch
 * for the step's kind. Steps aimed at an element first poll for its position, and most then glide
 * the cursor there before acting. The CaptureRun passed through carries the page, the log, the
 * cursor position and the stop flag, so successive steps continue from one another. Failures come
 * back as error text, and a stop request is polled inside the loops.
 */
#include "capture/step_player.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "capture/logins.hpp"
#include "capture/page_helper.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_desktop::capture {

namespace {

using nlohmann::json;
using std::chrono::milliseconds;
namespace cs = qm_mcp::capture;

std::string num(double v) { return fmt::format("{}", v); }

std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string trim(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}

// `args` is pasted into the expression as JavaScript source, so callers must build it from num,
// js_text or js_opt and never pass raw script text.
std::expected<json, std::string> helper_call(CaptureRun& run, std::string_view op,
                                             const std::string& args) {
  return run.page.eval(fmt::format("window.__qmCapture.{}({})", op, args));
}

// Takes page coordinates, as run.x and run.y are, and adds the origin only for the log.
void log_cursor(CaptureRun& run, double x, double y) {
  run.log.move(run.now_us(), x + run.origin_x, y + run.origin_y);
}

// Waits `ms` in pieces of at most 50 ms; true when the stop request cut it short.
bool pause(CaptureRun& run, std::int64_t ms) {
  while (ms > 0) {
    if (run.stop.load()) return true;
    // A wait of 120 ms becomes pieces of 50, 50 and 20, so a stop is noticed within about one
    // piece.
    const std::int64_t piece = std::min<std::int64_t>(ms, 50);
    run.sleep(milliseconds(piece));
    ms -= piece;
  }
  return run.stop.load();
}

// Names the target in error messages; the text wins when both are given, though the page helper
// receives both.
std::string what_of(const std::optional<std::string>& text,
                    const std::optional<std::string>& selector) {
  return text ? *text : selector.value_or("");
}

std::expected<std::pair<double, double>, std::string> locate_and_glide(
    CaptureRun& run, const std::optional<std::string>& text,
    const std::optional<std::string>& selector) {
  auto at = locate_target(run, text, selector);
  if (at) glide_cursor(run, at->first, at->second);
  return at;
}

}  // namespace

// The steady clock keeps log times from jumping when the system time is changed during a run.
std::int64_t CaptureRun::now_us() const {
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - started);
  return std::clamp<std::int64_t>(us.count(), 0, std::numeric_limits<std::int64_t>::max());
}

// Returns the key to send and the label to log. " Return " is trimmed and lowercased to match
// "Enter", while an unlisted name such as "F5" keeps its own case for both. The space key must be
// spelled "space", because a lone blank is trimmed to nothing.
std::pair<std::string, std::string> key_for(std::string_view name) {
  const std::string given = trim(name);
  const std::string k = lower_ascii(given);
  struct Row {
    std::initializer_list<const char*> names;
    const char* key;
    const char* label;
  };
  static const Row rows[] = {
      {{"enter", "return"}, "Enter", "\u21a9"},
      {{"tab"}, "Tab", "\u21e5"},
      {{"esc", "escape"}, "Escape", "\u238b"},
      {{"up", "arrowup"}, "ArrowUp", "\u2191"},
      {{"down", "arrowdown"}, "ArrowDown", "\u2193"},
      {{"left", "arrowleft"}, "ArrowLeft", "\u2190"},
      {{"right", "arrowright"}, "ArrowRight", "\u2192"},
      {{"delete", "backspace"}, "Backspace", "\u232b"},
      {{"space"}, " ", "Space"},
  };
  for (const Row& r : rows)
    for (const char* n : r.names)
      if (k == n) return {r.key, r.label};
  return {given, given};
}

// The number of 16 ms frames for a glide of `d` pixels. A distance of 400 gives 0.55 * 400 + 260 =
// 480 ms, so 30 frames; from about 1527 pixels on, the 1100 ms cap holds it at 69.
std::uint32_t glide_frames(double d) {
  if (d < 1) return 0;
  return std::max<std::uint32_t>(
      2, static_cast<std::uint32_t>(std::ceil(std::min(0.55 * d + 260, 1100.0) / 16)));
}

void glide_cursor(CaptureRun& run, double px, double py) {
  const double sx = run.x, sy = run.y;
  const double d = std::hypot(px - sx, py - sy);
  if (d < 1) return;
  // Flipping the sign makes successive glides bow to opposite sides.
  run.side = -run.side;
  const std::uint32_t n = glide_frames(d);
  // The control point sits beside the middle of the straight path, `r` pixels away at a right
  // angle. For a distance of 400, `r` is 48 and the quadratic curve itself bows by half that, 24
  // pixels. The cap of 90 applies from a distance of 750.
  const double r = std::min(0.12 * d, 90.0) * run.side;
  const double cx = sx + 0.5 * (px - sx) + r * (-(py - sy) / d);
  const double cy = sy + 0.5 * (py - sy) + r * ((px - sx) / d);
  for (std::uint32_t k = 1; k <= n; ++k) {
    if (run.stop.load()) return;
    const double t = static_cast<double>(k) / n;
    // Eases in and out: a quarter of the time covers about 16% of the curve, half the time covers
    // 50%.
    const double e = (3 - 2 * t) * t * t;
    const double a = (1 - e) * (1 - e), b = 2 * (1 - e) * e, c = e * e;
    log_cursor(run, a * sx + b * cx + c * px, a * sy + b * cy + c * py);
    run.sleep(milliseconds(16));
  }
  // Stored only once the whole path is done; after a stop the position remains the glide's
  // starting point.
  run.x = px;
  run.y = py;
  (void)helper_call(run, "hover", num(px) + "," + num(py));
}

// Returns the target in page coordinates. A helper error ends the search at once, while an answer
// without numeric x and y counts as not there yet. A stop during the search yields the same error
// text as a miss, so only run.stop tells them apart.
std::expected<std::pair<double, double>, std::string> locate_target(
    CaptureRun& run, const std::optional<std::string>& text,
    const std::optional<std::string>& selector) {
  const std::string args = js_opt(text) + "," + js_opt(selector);
  // Every 250 ms for 5 s.
  for (int attempt = 0; attempt <= 20; ++attempt) {
    if (run.stop.load()) break;
    auto found = helper_call(run, "locate", args);
    if (!found) return std::unexpected(found.error());
    if (found->is_object() && found->contains("x") && found->contains("y") &&
        (*found)["x"].is_number() && (*found)["y"].is_number())
      return std::pair{(*found)["x"].get<double>(), (*found)["y"].get<double>()};
    if (attempt < 20) run.sleep(milliseconds(250));
  }
  return std::unexpected(
      fmt::format("nothing on the page matches \u201c{}\u201d", what_of(text, selector)));
}

std::optional<std::string> press_key(CaptureRun& run, std::string_view name) {
  auto [key, label] = key_for(name);
  if (auto sent = helper_call(run, "press", js_text(key)); !sent) return sent.error();
  // Logged after the page accepted the key, so a failed press leaves no entry.
  run.log.key(run.now_us(), std::move(label));
  run.sleep(milliseconds(120));
  return std::nullopt;
}

// Sends one UTF-8 character at a time, so multibyte characters are never split. Nullopt means
// either that all was typed or that a stop cut it short.
std::optional<std::string> type_text(CaptureRun& run, std::string_view text, bool secret) {
  std::size_t at = 0;
  for (std::size_t i = 0; at < text.size(); ++i) {
    if (run.stop.load()) return std::nullopt;
    const std::size_t from = at;
    (void)qm_core::text::utf8::next(text, at);
    const std::string ch(text.substr(from, at - from));
    auto typed = helper_call(run, "type", js_text(ch));
    if (!typed) return typed.error();
    if (*typed != json(true)) return std::string("no field has focus: click the field first");
    // A login's characters never reach the log.
    if (!secret) run.log.key(run.now_us(), ch);
    // Varies the rhythm without randomness: the first characters wait 55, 92, 69 and 106 ms, and
    // the delay stays within 55 to 114.
    run.sleep(milliseconds(55 + (37 * i) % 60));
  }
  return std::nullopt;
}

// Nullopt means no failure, not that the step finished: a stop can also end it early without an
// error.
std::optional<std::string> play_step(CaptureRun& run, const cs::CaptureStep& step,
                                     const std::optional<qm_ai::capture_logins::Login>& login) {
  using namespace cs::step;
  if (const auto* go = std::get_if<Goto>(&step)) {
    if (auto went = run.page.eval("(location.href=" + js_text(go->url) + ",true)"); !went)
      return went.error();
    // Gives the navigation time to begin, since the old document could still report "complete".
    run.sleep(milliseconds(300));
    // Every 200 ms until the page has loaded, for 20 s; nothing here fails the step.
    for (int attempt = 0; attempt < 100 && !run.stop.load(); ++attempt) {
      // A failed eval counts as not loaded yet and is tried again.
      auto state = run.page.eval("document.readyState");
      if (state && *state == json("complete")) break;
      run.sleep(milliseconds(200));
    }
    run.sleep(milliseconds(400));
    return std::nullopt;
  }
  if (const auto* click = std::get_if<Click>(&step)) {
    auto at = locate_and_glide(run, click->text, click->selector);
    if (!at) return at.error();
    run.sleep(milliseconds(120));
    // The press time is taken before the page call, and the log gets a fixed release 90 ms later.
    const std::int64_t t = run.now_us();
    run.log.click(t, at->first + run.origin_x, at->second + run.origin_y, t + 90'000);
    (void)helper_call(run, "click", num(at->first) + "," + num(at->second));
    run.sleep(milliseconds(250));
    return std::nullopt;
  }
  if (const auto* type = std::get_if<Type>(&step)) {
    if (type->text) {
      if (auto failed = type_text(run, *type->text, false)) return failed;
    } else if (type->secret) {
      if (!login) return std::string("this capture has no login");
      const auto page_site = run.page.address() ? site_key(*run.page.address()) : std::nullopt;
      // A page without a recognisable site is refused first, because two empty site keys would
      // compare equal. The check comes before any character of the login is sent.
      if (!page_site || site_key(login->site) != page_site)
        return fmt::format(
            "the login is for {}, but the page is on {}: it's only typed on its own site",
            login->site, page_site.value_or(""));
      const std::string& secret =
          *type->secret == cs::CaptureSecret::username ? login->username : login->password;
      if (auto failed = type_text(run, secret, true)) return failed;
    } else {
      return std::string("type needs `text` or `secret`");
    }
    if (type->enter.value_or(false)) return press_key(run, "Enter");
    return std::nullopt;
  }
  if (const auto* press = std::get_if<Press>(&step)) return press_key(run, press->key);
  if (const auto* scroll = std::get_if<Scroll>(&step)) {
    auto done = helper_call(
        run, "scroll",
        num(scroll->by.value_or(0)) + "," + js_opt(scroll->text) + "," + js_opt(scroll->selector));
    if (!done) return done.error();
    if (*done != json(true)) return std::string("nothing on the page to scroll to");
    run.sleep(milliseconds(900));
    return std::nullopt;
  }
  if (const auto* drag = std::get_if<Drag>(&step)) {
    auto from = locate_and_glide(run, drag->from.text, drag->from.selector);
    if (!from) return from.error();
    run.sleep(milliseconds(150));
    const std::int64_t pressed = run.now_us();
    if (auto started = helper_call(run, "dragStart", num(from->first) + "," + num(from->second));
        !started)
      return started.error();
    auto to = locate_target(run, drag->to.text, drag->to.selector);
    if (!to) return to.error();
    // Takes 40 frames, about 640 ms, whatever the distance, in a straight eased line. Each point
    // goes to both the log and the page so that the two stay in step.
    for (int k = 1; k <= 40 && !run.stop.load(); ++k) {
      const double t = k / 40.0;
      const double e = (3 - 2 * t) * t * t;
      const double x = from->first + e * (to->first - from->first);
      const double y = from->second + e * (to->second - from->second);
      log_cursor(run, x, y);
      (void)helper_call(run, "dragMove", num(x) + "," + num(y));
      run.sleep(milliseconds(16));
    }
    // A stop only shortens the moves; the drag is still ended at the target.
    if (auto ended = helper_call(run, "dragEnd", num(to->first) + "," + num(to->second)); !ended)
      return ended.error();
    // The release time is known only now, so this entry is added after the moves that happened
    // during the press.
    run.log.click(pressed, from->first + run.origin_x, from->second + run.origin_y, run.now_us());
    run.x = to->first;
    run.y = to->second;
    run.sleep(milliseconds(400));
    return std::nullopt;
  }
  if (const auto* wait = std::get_if<Wait>(&step)) {
    if (wait->text) {
      bool shown = false;
      // Every 250 ms for 15 s.
      for (int attempt = 0; attempt <= 60 && !run.stop.load(); ++attempt) {
        auto present = helper_call(run, "present", js_text(*wait->text) + ",null");
        if (!present) return present.error();
        if (*present == json(true)) {
          shown = true;
          break;
        }
        if (attempt < 60) run.sleep(milliseconds(250));
      }
      if (!shown) return fmt::format("\u201c{}\u201d didn't show within 15 s", *wait->text);
    }
    // With both `text` and `ms`, this pause starts once the text has shown. The limit of one hour
    // is applied before the cast, so a huge unsigned value can't turn negative.
    if (wait->ms)
      (void)pause(run, static_cast<std::int64_t>(std::min<std::uint64_t>(*wait->ms, 3'600'000)));
    return std::nullopt;
  }
  if (const auto* hover = std::get_if<Hover>(&step)) {
    auto at = locate_and_glide(run, hover->text, hover->selector);
    if (!at) return at.error();
    run.sleep(milliseconds(500));
    return std::nullopt;
  }
  if (const auto* highlight = std::get_if<Highlight>(&step)) {
    auto at = locate_and_glide(run, highlight->text, highlight->selector);
    if (!at) return at.error();
    run.sleep(milliseconds(1400));
    return std::nullopt;
  }
  // Reached by a step kind that none of the branches above handles.
  return std::string("prompt steps are for app windows");
}

}  // namespace qm_desktop::capture
