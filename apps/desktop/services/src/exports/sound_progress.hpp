// The sound export's progress as the page hears it: the fraction done as "export:progress"
// payloads in parts per thousand, at most one every 100 ms (the end always), with the time
// still to go worked out from the pace so far.
#pragma once

#include <chrono>
#include <functional>

#include <nlohmann/json.hpp>

namespace qm_desktop::exports {

// {done, total, fps, eta_s} for a fraction done `elapsed_s` seconds after the job started.
nlohmann::json sound_progress_payload(double fraction, double elapsed_s);

class SoundExportProgress {
 public:
  using Clock = std::chrono::steady_clock;

  // `started`: when the job started; the first report is paced from the sound export's start.
  SoundExportProgress(std::function<void(const nlohmann::json&)> emit,
                      std::function<bool()> stopped, Clock::time_point started,
                      Clock::time_point sound_started);

  // Reports `fraction` when one is due; true to go on, false once the export is cancelled.
  bool operator()(double fraction, Clock::time_point now = Clock::now());

 private:
  std::function<void(const nlohmann::json&)> emit_;
  std::function<bool()> stopped_;
  Clock::time_point started_;
  Clock::time_point last_report_;
};

}  // namespace qm_desktop::exports
