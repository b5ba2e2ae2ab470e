/*
 * Thins out progress reports from long jobs before they reach the page: the two callable objects
 * remember what they last sent and drop calls that add too little.
 */
#include "app/progress_events.hpp"

#include <nlohmann/json.hpp>

#include "services/host.hpp"

namespace qm_desktop::app {

using nlohmann::json;

void DownloadProgress::operator()(float progress) {
  // Negated tests also drop NaN. After 0.10 was sent, 0.11 is dropped and 0.13 goes out.
  if (!(progress >= 1.0f) && !(progress - last_ >= 0.02f)) return;
  last_ = progress;
  host_.emit("media:download", json{{"url", url_}, {"progress", progress}});
}

void LanguageProgress::operator()(std::uint64_t done, std::uint64_t total) {
  // Empty at first, so even 0 of 0 is sent once.
  if (last_ && *last_ == std::pair(done, total)) return;
  last_ = std::pair(done, total);
  host_.emit("language:progress", json{{"locale", locale_}, {"done", done}, {"total", total}});
}

void emit_self_check_progress(services::Host& host, float progress) {
  host.emit("self-check:progress", progress);
}

}  // namespace qm_desktop::app
