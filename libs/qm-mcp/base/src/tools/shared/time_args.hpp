// Shared readers of tool arguments about time and fitting: a moment in seconds, a span in
// microseconds and the reframe mode.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "qm/mcp/tools/export_request.hpp"

namespace qm_mcp::dispatch {

// An integer "time_us" / 1e6, else a number "time", else 0.
double time_seconds(const nlohmann::json& args);

// The same, refusing a "time_us" or "time" that is given but isn't such a number (a text such
// as "abc" would otherwise read as 0 s).
std::expected<double, std::string> checked_time_seconds(const nlohmann::json& args);

// "start"/"end" in microseconds: none, a span, or "end must be after start (both in
// microseconds)". A negative start counts as 0; fractional values count as absent.
std::expected<std::optional<TimeSpan>, std::string> read_time_range(const nlohmann::json& args);

// "reframe": absent or null is fit; "fit", "fill", "follow_cursor"; else the refusal text.
std::expected<ReframeMode, std::string> read_reframe_mode(const nlohmann::json& args);

// Seconds to microseconds, truncated; NaN gives 0 and values beyond the signed 64-bit range
// saturate.
std::int64_t seconds_to_us(double seconds);

}  // namespace qm_mcp::dispatch
