// Watching a proxy copy for a source that stops delivering frames: the copy runs on a thread of
// its own while the job's thread wakes every tick, tells the page whether frames are late, asks
// whether the job is still wanted, and gives up on a source that stays silent far too long.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "qm/engine/preview/proxy.hpp"

namespace qm_desktop::preview {

struct FrameWatchLimits {
  std::chrono::milliseconds tick{1000};
  // No frame for this long: the job is "waiting".
  std::chrono::milliseconds waiting{5000};
  // No frame for this long: the source stopped answering.
  std::chrono::milliseconds give_up{1'200'000};
};

// The copy's progress is reported after every this many frames.
inline constexpr std::uint64_t frames_per_report = 15;

using CopyResult = std::expected<qm_engine::preview::ProxyStatus, std::string>;
// The copy: calls `frame` with its progress 0..1 after every frame and asks `keep_going`
// between frames.
using CopyWork = std::function<CopyResult(const std::function<void(double)>& frame,
                                          const std::function<bool()>& keep_going)>;

// Runs `work` and waits for it. `report` gets (progress, waiting) after every 15th frame (the
// copy holding there until it is answered), at every tick that passes without a frame, and
// (1, false) once the copy is written; when it answers false the copy is told to stop and its
// answer (cancelled) is awaited. None when the source stayed silent for `give_up`: the copy is
// then told to stop and left to end on its own (it owns everything it touches).
std::optional<CopyResult> watch_frames(CopyWork work,
                                       const std::function<bool(double, bool)>& report,
                                       FrameWatchLimits limits = {});

}  // namespace qm_desktop::preview
