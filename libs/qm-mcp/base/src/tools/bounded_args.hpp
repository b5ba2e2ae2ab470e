// Tool arguments with a stated range: a value outside it is refused with the range, never moved
// to the nearest bound, so an agent learns its call was wrong instead of getting something else.
#pragma once

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tools/json_access.hpp"

namespace qm_mcp::tools {

// A bound as the messages write it: 2 rather than 2.000000.
inline std::string bound_text(double v) {
  if (v == std::floor(v) && std::abs(v) < 1e15) return fmt::format("{}", static_cast<long long>(v));
  return fmt::format("{}", v);
}

// The number under `key`; none when it is missing or of another JSON kind (which counts as
// missing). A number outside [least, most] is refused. `unit` follows the range in the message.
inline std::expected<std::optional<double>, std::string> bounded_number(
    const nlohmann::json& args, std::string_view key, double least, double most,
    std::string_view unit = {}) {
  const nlohmann::json* v = member(args, key);
  if (!v || !v->is_number()) return std::nullopt;
  const double d = v->get<double>();
  if (d >= least && d <= most) return d;
  return std::unexpected(fmt::format("{} must be a number from {} to {}{} (got {})", key,
                                     bound_text(least), bound_text(most), unit, v->dump()));
}

// A time in microseconds under `key`: none when it is missing or no number; a number below
// `least` or above `most` is refused with the range. (A fraction inside the range passes: the
// tools read whole numbers only and leave a fraction unread.)
inline std::expected<std::optional<double>, std::string> bounded_micros(
    const nlohmann::json& args, std::string_view key, std::int64_t least,
    std::int64_t most = std::numeric_limits<std::int64_t>::max()) {
  const nlohmann::json* v = member(args, key);
  if (!v || !v->is_number()) return std::nullopt;
  bool inside = false;
  if (v->is_number_unsigned()) {
    const auto u = v->get<std::uint64_t>();
    inside = (least <= 0 || u >= static_cast<std::uint64_t>(least)) && most >= 0 &&
             u <= static_cast<std::uint64_t>(most);
  } else if (v->is_number_integer()) {
    const auto i = v->get<std::int64_t>();
    inside = i >= least && i <= most;
  } else {
    const double d = v->get<double>();
    inside = d >= static_cast<double>(least) && d <= static_cast<double>(most);
  }
  if (inside) return v->get<double>();
  const std::string range = most == std::numeric_limits<std::int64_t>::max()
                                ? fmt::format("at least {}", least)
                                : fmt::format("from {} to {}", least, most);
  return std::unexpected(
      fmt::format("{} must be a whole number of µs, {} (got {})", key, range, v->dump()));
}

}  // namespace qm_mcp::tools
