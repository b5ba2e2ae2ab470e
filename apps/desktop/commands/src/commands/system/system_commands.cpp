/*
 * Holds the bodies of the window, tray and system commands. A body reads its arguments from its
 * context, works through the host, its shell or a helper, and answers JSON null on success; where
 * a step can fail, the failure goes back as a rejection. Window commands first check that the
 * labelled window exists. The conversion of click rectangles and the screenshot path check are
 * free functions, apart from the commands that use them. The flags are process-wide atomics, so
 * setting them takes no lock.
 */
#include "commands/system/system_commands.hpp"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

#include "services/host.hpp"
#include "base/folders.hpp"
#include "capture/hotkeys.hpp"
#include "qm/library/files/paths.hpp"
#include "records/click_rect.hpp"

namespace qm_desktop::commands {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::atomic<bool> right_to_left{false};
// Process-wide stop and cancel requests; the jobs that read them come with later builds.
std::atomic<bool> privacy_stop_flag{false};

// Casting a double outside the range of int32 is undefined in C++, so the limits are tested before
// the cast: 3e9 gives 2147483647. Not-a-number fails both comparisons and would reach the cast,
// hence its own test first.
std::int32_t clamp32(double v) {
  if (std::isnan(v)) return 0;
  if (v <= std::numeric_limits<std::int32_t>::min())
    return std::numeric_limits<std::int32_t>::min();
  if (v >= std::numeric_limits<std::int32_t>::max())
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(v);
}

Result flag(std::atomic<bool>& f) {
  f.exchange(true);
  return json(nullptr);
}

}  // namespace

std::vector<shell::IntRect> input_region(const std::vector<records::ClickRect>& rects) {
  std::vector<shell::IntRect> out;
  for (const auto& r : rects) {
    // Not-a-number sizes count as 0 and are left out with the other slivers.
    if (!(r.w >= 1) || !(r.h >= 1)) continue;
    // A rectangle at 10.7, 4.2 sized 99.1 by 30 becomes 10, 4, 100, 30.
    out.push_back(shell::IntRect{clamp32(std::floor(r.x)), clamp32(std::floor(r.y)),
                                 clamp32(std::ceil(r.w)), clamp32(std::ceil(r.h))});
  }
  return out;
}

std::expected<fs::path, base::AppError> screenshot_share_path(const fs::path& path) {
  const auto not_found = [] {
    return std::unexpected(
        base::app_error_coded("screenshot.notFound", {}, "That screenshot isn't there any more."));
  };
  const fs::path folder = base::pictures_dir() / "Quillmont" / "Screenshots";
  std::error_code ec;
  const fs::path real_folder = fs::canonical(folder, ec);
  if (ec) return not_found();
  const fs::path real_file = fs::canonical(path, ec);
  // Both paths are compared with links and ".." resolved, so a link in the folder that leads out
  // of it is refused. The folder itself also starts with its own path, hence the extra test.
  if (ec || !fs::exists(real_file, ec) || !qm_library::paths::starts_with(real_file, real_folder) ||
      qm_library::paths::same(real_file, real_folder))
    return not_found();
  // The caller gets the path as it was given, not the resolved one.
  return path;
}

Result window_set_rtl(SystemContext& c) {
  right_to_left.exchange(c.args.at<bool>("rtl"));
  return json(nullptr);
}

Result tray_set_labels(SystemContext& c) {
  tray_set_texts(c.host, c.projects_folder, c.args.at<std::map<std::string, std::string>>("labels"),
                 c.args.at<std::map<std::string, std::string>>("accelerators"));
  return json(nullptr);
}

Result window_click_shape(SystemContext& c) {
  const auto& label = c.args.at<std::string>("label");
  auto& shell = c.host.shell();
  if (!shell.has_window(label)) return reject_text("no window " + label);
  // Without "rects" the region stays unset; a list that is empty or holds only slivers passes an
  // empty region instead, which is a different value to the shell.
  std::optional<std::vector<shell::IntRect>> region;
  if (const auto* rects = c.args.get<std::vector<records::ClickRect>>("rects"))
    region = input_region(*rects);
  auto shaped = shell.set_input_shape(label, region);
  if (!shaped) return reject_text(shaped.error());
  return json(nullptr);
}

Result window_click_through(SystemContext& c) {
  const auto& label = c.args.at<std::string>("label");
  auto& shell = c.host.shell();
  if (!shell.has_window(label)) return reject_text("no window " + label);
  auto set = shell.set_ignore_pointer(label, c.args.at<bool>("on"));
  if (!set) return reject_text(set.error());
  return json(nullptr);
}

Result countdown_keys(SystemContext& c) {
  // The namespace is needed: unqualified, the name would mean this command.
  if (!capture::countdown_keys(c.host, c.args.at<bool>("on"),
                               c.args.optional<std::uint32_t>("seconds")))
    return reject_text("the countdown's timer couldn't be started");
  return json(nullptr);
}

Result reveal_in_finder(SystemContext& c) {
  const fs::path path = c.args.at<std::string>("path");
  std::error_code ec;
  // The link itself is looked at, not its target, so a link whose target is gone can still be
  // revealed.
  if (!fs::exists(fs::symlink_status(path, ec)) || ec)
    return reject_text(path.string() + " isn't there any more");
  auto shown = c.host.shell().reveal(path);
  if (!shown) return reject_text(shown.error());
  return json(nullptr);
}

Result open_privacy_settings(SystemContext&) { return json(nullptr); }

Result shot_drag_out(SystemContext& c) {
  auto checked = screenshot_share_path(c.args.at<std::string>("path"));
  if (!checked) return reject(checked.error());
  return json(nullptr);
}

Result activate_source_window(SystemContext&) { return json(nullptr); }

Result privacy_stop(SystemContext&) { return flag(privacy_stop_flag); }

}  // namespace qm_desktop::commands
