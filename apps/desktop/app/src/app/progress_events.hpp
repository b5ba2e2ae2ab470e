// The small callbacks between a long job and the page: how often each progress event goes out
// and what it carries. Each object keeps its own state: one job, one thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace qm_desktop::services {
class Host;
}

namespace qm_desktop::app {

// "media:download" {url, progress}: when the progress reaches 1, or has grown by 0.02 since the
// last one sent.
class DownloadProgress {
 public:
  DownloadProgress(services::Host& host, std::string url, float start = 0.0f)
      : host_(host), url_(std::move(url)), last_(start) {}
  void operator()(float progress);

 private:
  services::Host& host_;
  std::string url_;
  float last_;
};

// "language:progress" {locale, done, total}: whenever the pair changes.
class LanguageProgress {
 public:
  LanguageProgress(services::Host& host, std::string locale)
      : host_(host), locale_(std::move(locale)) {}
  void operator()(std::uint64_t done, std::uint64_t total);

 private:
  services::Host& host_;
  std::string locale_;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> last_;
};

// "self-check:progress" with the value, every time.
void emit_self_check_progress(services::Host& host, float progress);

}  // namespace qm_desktop::app
