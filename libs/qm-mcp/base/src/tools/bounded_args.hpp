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

// A number as the caller wrote it, as near as the JSON value keeps it: integers in full, other
// numbers as JSON writes them. A whole number past 64 bits arrives as a float that keeps
// only its first digits, so it is given as "about" those digits, never with digits it didn't have.
inline std::string number_text(const nlohmann::json& v) {
  if (v.is_number_unsigned()) return fmt::format("{}", v.get<std::uint64_t>());
  if (v.is_number_integer()) return fmt::format("{}", v.get<std::int64_t>());
  if (!v.is_number_float()) return v.dump();
  const double d = v.get<double>();
  if (std::isfinite(d) && std::abs(d) >= 9223372036854775808.0) {
    std::string t = fmt::format("{:.3g}", d);
    if (auto plus = t.find("e+"); plus != std::string::npos) t.erase(plus + 1, 1);
    return "about " + t;
  }
  return v.dump();
}

// A value given under `key` that is no number: "key: invalid type: F, expected E", F the value
// as the record readers quote it. A value of the wrong kind is refused, never read as missing.
inline std::string not_a_number(std::string_view key, const nlohmann::json& v,
                                std::string_view expected) {
  std::string found;
  if (v.is_boolean())
    found = v.get<bool>() ? "boolean `true`" : "boolean `false`";
  else if (v.is_string())
    found = "string " + v.dump();
  else if (v.is_array())
    found = "sequence";
  else
    found = "map";
  return fmt::format("{}: invalid type: {}, expected {}", key, found, expected);
}

// The number under `key`; none when it is missing or null. A value of another JSON kind, or a
// number outside [least, most], is refused. `unit` follows the range in the message.
inline std::expected<std::optional<double>, std::string> bounded_number(
    const nlohmann::json& args, std::string_view key, double least, double most,
    std::string_view unit = {}) {
  const nlohmann::json* v = member(args, key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_number()) return std::unexpected(not_a_number(key, *v, "a number"));
  const double d = v->get<double>();
  if (d >= least && d <= most) return d;
  return std::unexpected(fmt::format("{} must be a number from {} to {}{} (got {})", key,
                                     bound_text(least), bound_text(most), unit, number_text(*v)));
}

// A time in microseconds under `key`: none when it is missing or null; a value that is no
// number is refused; a number below
// `least` or above `most` is refused with the range. (A fraction inside the range passes: the
// tools read whole numbers only and leave a fraction unread.)
inline std::expected<std::optional<double>, std::string> bounded_micros(
    const nlohmann::json& args, std::string_view key, std::int64_t least,
    std::int64_t most = std::numeric_limits<std::int64_t>::max()) {
  const nlohmann::json* v = member(args, key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_number()) return std::unexpected(not_a_number(key, *v, "a whole number of µs"));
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
      fmt::format("{} must be a whole number of µs, {} (got {})", key, range, number_text(*v)));
}

}  // namespace qm_mcp::tools
