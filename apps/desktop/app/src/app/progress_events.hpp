// The small callbacks between a long job and the page: how often each progress event goes out
// and what it carries. Each object keeps its own state: one job, one thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace qm_desktop::app {

class App;

// "media:download" {url, progress}: when the progress reaches 1, or has grown by 0.02 since the
// last one sent.
class DownloadProgress {
 public:
  DownloadProgress(App& app, std::string url, float start = 0.0f)
      : app_(app), url_(std::move(url)), last_(start) {}
  void operator()(float progress);

 private:
  App& app_;
  std::string url_;
  float last_;
};

// "language:progress" {locale, done, total}: whenever the pair changes.
class LanguageProgress {
 public:
  LanguageProgress(App& app, std::string locale) : app_(app), locale_(std::move(locale)) {}
  void operator()(std::uint64_t done, std::uint64_t total);

 private:
  App& app_;
  std::string locale_;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> last_;
};

// "self-check:progress" with the value, every time.
void emit_self_check_progress(App& app, float progress);

}  // namespace qm_desktop::app
