/*
 * Carries out the shell's operations on records in memory. An operation first writes a line to the
 * call log, then changes the window, event or quit state under the same mutex. Callbacks run on
 * the calling thread with the mutex released, so they may call the shell again.
 */
#include "shell/recording_shell.hpp"

namespace qm_desktop::shell {

// Takes the mutex itself, and std::mutex can't be locked twice by one thread, so callers must log
// before they take their own lock.
void RecordingShell::log(std::string line) {
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(line));
}

bool RecordingShell::open_window(const WindowConfig& config) {
  log("open_window " + config.label);
  std::lock_guard lock(mutex_);
  // A taken label keeps its first record, config included; the call is still logged and still
  // answers true. The shown flag starts from the config's visible.
  windows_.try_emplace(config.label, Window{config, std::nullopt, false, config.visible});
  return true;
}

bool RecordingShell::has_window(std::string_view label) const {
  std::lock_guard lock(mutex_);
  return windows_.contains(label);
}

std::vector<std::string> RecordingShell::window_labels() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [label, _] : windows_) out.push_back(label);
  return out;
}

void RecordingShell::close_window(std::string_view label) {
  log("close_window " + std::string(label));
  // The hook is copied under the lock and called after it, since a hook that asks the shell
  // anything would otherwise deadlock. The window is still in the map while the hook runs.
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard lock(mutex_);
    if (!windows_.contains(label)) return;
    hook = close_hook_;
  }
  if (hook) hook(std::string(label));
  std::lock_guard lock(mutex_);
  // Looked up again because the hook may have closed this window itself, which would leave an
  // earlier iterator dangling.
  if (auto it = windows_.find(label); it != windows_.end()) windows_.erase(it);
}

bool RecordingShell::set_window_shown(std::string_view label, bool shown) {
  // Logged before the lookup, so an attempt on an unknown label shows in the log too.
  log((shown ? "show_window " : "hide_window ") + std::string(label));
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return false;
  it->second.shown = shown;
  return true;
}

bool RecordingShell::window_shown(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  return it != windows_.end() && it->second.shown;
}

std::expected<void, std::string> RecordingShell::set_input_shape(
    std::string_view label, const std::optional<std::vector<IntRect>>& rects) {
  log("set_input_shape " + std::string(label));
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::unexpected("no window " + std::string(label));
  // None and an empty list are stored as different values, so a test can tell a lifted shape from
  // one that takes no input.
  it->second.input_shape = rects;
  return {};
}

std::expected<void, std::string> RecordingShell::set_ignore_pointer(std::string_view label,
                                                                    bool ignore) {
  log("set_ignore_pointer " + std::string(label));
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::unexpected("no window " + std::string(label));
  it->second.ignores_pointer = ignore;
  return {};
}

void RecordingShell::run_on_main(std::function<void()> work) { work(); }

void RecordingShell::emit(std::string_view event, const nlohmann::json& payload,
                          std::optional<std::string> label) {
  log("emit " + std::string(event));
  std::lock_guard lock(mutex_);
  // The call log gets only the event's name; payload and label are kept here. The two are added
  // under separate locks, so with several threads their orders can differ.
  events_.push_back(Event{std::string(event), payload, std::move(label)});
}

void RecordingShell::file_dialog(
    const FileDialog& dialog, std::function<void(std::optional<std::vector<std::string>>)> done) {
  log("file_dialog " + dialog.title);
  std::optional<std::vector<std::string>> answer;
  {
    std::lock_guard lock(mutex_);
    // The answer is copied, not used up: later dialogs get the same one until answer_dialogs_with
    // changes it.
    answer = dialog_answer_;
  }
  done(std::move(answer));
}

std::expected<void, std::string> RecordingShell::open_uri(const std::string& uri) {
  log("open_uri " + uri);
  return {};
}

std::expected<void, std::string> RecordingShell::reveal(const std::filesystem::path& path) {
  log("reveal " + path.string());
  return {};
}

// Only the tooltip is recorded; the items are dropped.
void RecordingShell::set_tray(const std::string& tooltip, const std::vector<TrayItem>&) {
  log("set_tray " + tooltip);
}

void RecordingShell::on_close_requested(std::function<void(const std::string& label)> hook) {
  std::lock_guard lock(mutex_);
  close_hook_ = std::move(hook);
}

void RecordingShell::quit() {
  log("quit");
  std::lock_guard lock(mutex_);
  quit_ = true;
}

void RecordingShell::answer_dialogs_with(std::optional<std::vector<std::string>> paths) {
  std::lock_guard lock(mutex_);
  dialog_answer_ = std::move(paths);
}

std::vector<std::string> RecordingShell::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<RecordingShell::Event> RecordingShell::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::optional<RecordingShell::Window> RecordingShell::window(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return it->second;
}

bool RecordingShell::quit_asked() const {
  std::lock_guard lock(mutex_);
  return quit_;
}

}  // namespace qm_desktop::shell
