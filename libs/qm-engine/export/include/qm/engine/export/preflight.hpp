// Readers of the export tools' arguments and the refusal texts of the checks that run before an
// export renders anything (review findings that block it, preset sample words still shown).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace qm_engine::export_ {

inline constexpr std::string_view default_quality_name = "standard";
inline constexpr std::uint32_t default_tool_fps = 30;

// A member holding a non-negative whole number written without a point or exponent; none for
// 1920.0, 1920.5, -1, "1920" or a missing member.
std::optional<std::uint64_t> optional_uint_arg(const nlohmann::json& args, std::string_view name);

// A check is skipped only when its argument is present and exactly `true`.
bool check_waived(const nlohmann::json& args, std::string_view name);

// The refusal for blocking review findings, none when there are none.
std::optional<std::string> review_refusal(const nlohmann::json& findings);
// The refusal for sample words still shown, none when there are none.
std::optional<std::string> sample_words_refusal(const std::vector<std::string>& entries);

}  // namespace qm_engine::export_
