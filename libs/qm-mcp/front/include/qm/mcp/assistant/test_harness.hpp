// "quillmont-mcp --assistant": the in-app assistant run once from a shell, without a window,
// against a new project on the file host, with media placed and pictures attached as the
// QM_ASSISTANT_* variables say. Answers go to `out`, everything else to `err`.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm/ai/assistant.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::assistant {

// The pieces of a comma-separated list, each trimmed, empty ones left out.
std::vector<std::string> comma_list(std::string_view text);
// Seconds as whole microseconds: toward zero, NaN as 0, too large as the largest; none when
// the text is no number.
std::optional<std::int64_t> placed_microseconds(std::string_view seconds);
// "Usage { unpriced: false, input: 12, ... cost_usd: 0.0123 }".
std::string usage_debug_text(const qm_ai::assistant::Usage& usage);

// The exit status: 0, or 1 after a line on `err` when media can't be placed or the assistant
// failed.
int run_assistant_test(std::span<const std::string> arguments, ToolHost& host, std::FILE* out,
                       std::FILE* err);

}  // namespace qm_mcp::assistant
