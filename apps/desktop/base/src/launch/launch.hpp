// Safe start after a launch that ended in its first seconds, and the crash log. Two markers in
// the data folder's "logs": "launching" (written at start, removed once the launch settles: 30 s
// later or when the main window closes) and "early-ends" (how many launches of this build in a
// row ended early). A launch that finds "launching" starts safe, and "safe-start" then keeps
// that build starting safe until the program file changes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace qm_desktop::launch {

struct LaunchCheck {
  bool safe = false;
  std::uint32_t early_ends = 0;
};

// The modification time of the running program file in whole seconds, as text; empty when it
// can't be read.
std::string build_stamp();

// Reads and rewrites the markers in `logs` for a launch of the build `stamp`. Every file error
// is ignored: the program starts even with an unwritable data folder.
LaunchCheck check_launch(const std::filesystem::path& logs, const std::string& stamp);

// Removes "launching" and "early-ends".
void launch_settled(const std::filesystem::path& logs);

// Appends "<unix seconds> build <stamp> <message>"; the log starts over past 64 KiB.
void crash_log(const std::filesystem::path& logs, const std::string& stamp,
               std::string_view message);

// The start-up's whole check: the markers, the crash-log hook for fatal errors, and the
// 30-second settle timer. Once per process.
LaunchCheck start_launch(const std::filesystem::path& logs);

// The count `start_launch` found, for the version go-back offer.
std::uint32_t early_end_count();

}  // namespace qm_desktop::launch
