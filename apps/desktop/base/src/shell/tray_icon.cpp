/*
 * Holds one process-wide function that shows the tray's picture; it is copied under the lock and
 * called outside it, so it may replace itself without a deadlock.
 */
#include "shell/tray_icon.hpp"

#include <mutex>

namespace qm_desktop::shell {

namespace {

std::mutex shower_mutex;
std::function<void(const std::string&)> shower;

}  // namespace

void set_tray_icon_shower(std::function<void(const std::string& icon)> show) {
  std::lock_guard lock(shower_mutex);
  shower = std::move(show);
}

void show_tray_icon(const std::string& icon) {
  std::function<void(const std::string&)> show;
  {
    std::lock_guard lock(shower_mutex);
    show = shower;
  }
  if (show) show(icon);
}

}  // namespace qm_desktop::shell
