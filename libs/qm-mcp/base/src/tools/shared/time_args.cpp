/*
 * Reads times, time ranges and the reframe choice from a tool's JSON arguments. One strict integer
 * reader serves the microsecond fields, and each function decides what a missing or unfit value
 * means: a default, a limit or an error text. The checked time reader refuses wrong types first
 * and then leaves the value to the lenient one.
 */
#include "tools/shared/time_args.hpp"

#include <cmath>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "tools/json_access.hpp"

namespace qm_mcp::dispatch {

using nlohmann::json;

namespace {

constexpr std::int64_t max_time = std::numeric_limits<std::int64_t>::max();

// Whole numbers only (our JSON reader keeps 2.0 a float); unsigned ones above the signed range
// come back as their own kind so each reader decides.
std::optional<std::int64_t> signed_integer(const json* value) {
  if (!value) return std::nullopt;
  // Must precede the signed test, which is also true for unsigned numbers and would let a value
  // above the range wrap.
  if (value->is_number_unsigned()) {
    const auto u = value->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(max_time)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  return std::nullopt;
}

}  // namespace

// Microseconds win when both are given: time_us 2500000 gives 2.5 whatever "time" holds. With
// neither usable the answer is 0.
double time_seconds(const json& args) {
  if (auto us = signed_integer(tools::member(args, "time_us")))
    return static_cast<double>(*us) / 1'000'000.0;
  if (const json* t = tools::member(args, "time"); t && t->is_number()) return t->get<double>();
  return 0;
}

std::expected<double, std::string> checked_time_seconds(const json& args) {
  // Null counts as not given. Both fields are checked, so a bad "time" is refused even beside a
  // good time_us.
  if (const json* us = tools::member(args, "time_us"); us && !us->is_null() && !signed_integer(us))
    return std::unexpected("time_us must be a whole number of microseconds, not " + us->dump());
  if (const json* t = tools::member(args, "time"); t && !t->is_null() && !t->is_number())
    return std::unexpected("time must be a number of seconds, not " + t->dump());
  return time_seconds(args);
}

std::int64_t seconds_to_us(double seconds) {
  if (std::isnan(seconds)) return 0;
  const double us = std::trunc(seconds * 1'000'000.0);
  // As a double this literal rounds to 2^63, one past the largest int64, hence >=. Casting a NaN
  // or an out-of-range double is undefined, so those cases return before the cast.
  if (us >= 9.223372036854775807e18) return max_time;
  if (us <= -9.223372036854775808e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(us);
}

std::expected<std::optional<TimeSpan>, std::string> read_time_range(const json& args) {
  std::optional<std::int64_t> start = signed_integer(tools::member(args, "start"));
  if (start && *start < 0) start = 0;
  std::optional<std::int64_t> end;
  if (const json* e = tools::member(args, "end")) {
    // An end past the signed range means no limit rather than a missing value.
    if (e->is_number_unsigned() && e->get<std::uint64_t>() > static_cast<std::uint64_t>(max_time))
      end = max_time;
    else
      end = signed_integer(e);
  }
  if (!start && !end) return std::nullopt;
  // A missing side opens the range: only an end of 5000 gives 0 to 5000, and only a start runs to
  // the largest time. An end of 0 alone is refused, as the span would be empty.
  const TimeSpan span{start.value_or(0), end.value_or(max_time)};
  if (span.start_us >= span.end_us)
    return std::unexpected(std::string("end must be after start (both in microseconds)"));
  return span;
}

std::expected<ReframeMode, std::string> read_reframe_mode(const json& args) {
  const json* r = tools::member(args, "reframe");
  if (!r || r->is_null()) return ReframeMode::fit;
  if (r->is_string()) {
    const auto& text = r->get_ref<const std::string&>();
    if (text == "fit") return ReframeMode::fit;
    if (text == "fill") return ReframeMode::fill;
    if (text == "follow_cursor") return ReframeMode::follow_cursor;
  }
  return std::unexpected(std::string("reframe must be fit, fill or follow_cursor"));
}

}  // namespace qm_mcp::dispatch
