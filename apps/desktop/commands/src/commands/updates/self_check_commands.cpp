/*
 * Runs the engine's self-check for the window, keeps the text of the latest report in memory and
 * writes that text to a chosen file on request. The check and the save meet only in the stored
 * report, which is read and replaced under one mutex. A save needs a check completed earlier in
 * the same run of the program.
 */
#include "commands/updates/self_check_commands.hpp"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <mutex>
#include <system_error>

#include "services/host.hpp"
#include "qm/core/version.hpp"
#include "qm/engine/selfcheck/selfcheck.hpp"

namespace qm_desktop::commands {

using nlohmann::json;

namespace {

std::mutex& report_lock() {
  static std::mutex m;
  return m;
}
std::optional<std::string>& last_report() {
  static std::optional<std::string> r;
  return r;
}

}  // namespace

// Hands out a copy, so the lock is free again before a caller does slow file work.
std::optional<std::string> last_self_check_report() {
  std::lock_guard lock(report_lock());
  return last_report();
}

Result app_self_check(UpdatesContext& c) {
  services::Host& host = c.owner.host;
  const std::string version(qm_core::version());
  // The check runs without the lock; a save made meanwhile still gets the previous report.
  const auto report = qm_engine::selfcheck::run(
      version, [&host](float share) { host.emit("self-check:progress", share); });
  const std::string text = qm_engine::selfcheck::report_text(report);
  {
    std::lock_guard lock(report_lock());
    last_report() = text;
  }
  // With 9 checks of which 7 pass, the answer carries passed 7 and total 9.
  const auto passed = static_cast<std::uint64_t>(std::count_if(
      report.checks.begin(), report.checks.end(), [](const auto& r) { return r.passed; }));
  json out = json::object();
  out["text"] = text;
  out["passed"] = passed;
  out["total"] = static_cast<std::uint64_t>(report.checks.size());
  return Answer(std::move(out));
}

Result app_self_check_save(UpdatesContext& c) {
  const auto path = c.args.at<std::string>("path");
  std::string lower = path;
  // Lowers ASCII letters only, whatever the locale: "T" is 84, plus 32 gives 116, "t". Only this
  // copy changes; the file is opened under the path as given.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) {
    return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 32) : static_cast<char>(ch);
  });
  if (!lower.ends_with(".txt"))
    return reject(base::app_error_internal("the report is saved as a .txt file"));
  // Fetched before the file is opened, because opening truncates: with no report, an existing file
  // keeps its contents.
  const auto text = last_self_check_report();
  if (!text) return reject(base::app_error_internal("run the self-check first"));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out)
    return reject(
        base::app_error_internal(std::error_code(errno, std::generic_category()).message()));
  out << *text;
  // Closing flushes the buffer, so the test after it also catches a write that fails late, such as
  // on a full disk.
  out.close();
  if (!out)
    return reject(
        base::app_error_internal(std::error_code(errno, std::generic_category()).message()));
  return Answer(nullptr);
}

}  // namespace qm_desktop::commands
