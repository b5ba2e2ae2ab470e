/*
 * Turns the sound export's fraction done into paced progress reports and tells the caller whether
 * to go on.
 */
#include "exports/sound_progress.hpp"

#include <cmath>
#include <cstdint>

namespace qm_desktop::exports {

using nlohmann::json;

json sound_progress_payload(double fraction, double elapsed_s) {
  // Truncated, so 0.9996 gives 999 and 1000 waits for the end; a negative or NaN fraction gives 0
  // instead of an undefined conversion.
  const std::uint64_t done =
      fraction > 0 ? static_cast<std::uint64_t>(std::trunc(fraction * 1000.0)) : 0;
  // Below a hundredth the pace says too little to go by.
  const double eta = fraction > 0.01 ? elapsed_s / fraction - elapsed_s : 0.0;
  return json{{"done", done}, {"total", 1000}, {"fps", 0.0}, {"eta_s", eta}};
}

SoundExportProgress::SoundExportProgress(std::function<void(const json&)> emit,
                                         std::function<bool()> stopped, Clock::time_point started,
                                         Clock::time_point sound_started)
    : emit_(std::move(emit)),
      stopped_(std::move(stopped)),
      started_(started),
      last_report_(sound_started) {}

bool SoundExportProgress::operator()(double fraction, Clock::time_point now) {
  if (fraction >= 1.0 || now - last_report_ >= std::chrono::milliseconds(100)) {
    last_report_ = now;
    emit_(sound_progress_payload(fraction, std::chrono::duration<double>(now - started_).count()));
  }
  // Asked on every call, so cancelling doesn't wait for the next report.
  return !stopped_();
}

}  // namespace qm_desktop::exports
