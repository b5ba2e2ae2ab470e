/*
 * Lists one tool in the catalogue and answers it by running the engine's self-check to its end in
 * the calling thread, then returning the whole report as text; no state is kept between calls.
 */
#include "tools/app_check/app_check.hpp"

#include "qm/core/version.hpp"
#include "qm/engine/selfcheck/selfcheck.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::app_check {

using nlohmann::json;

json definitions() {
  json schema = {{"type", "object"}, {"properties", json::object()}};
  return json::array({tools::tool_entry(
      "app_self_check",
      "Checks this computer can do everything Quillmont exports: H.264, HEVC, the quality "
      "presets, a set bitrate, ProRes 422 HQ and ProRes 4444 (macOS only), WebM see-through, and "
      "the code-layer cache. Encodes made-up frames (no project is read or changed) and returns "
      "the report: this computer's model, processor and system version, and pass or fail with "
      "timings and how each encoder worked. Takes about 10 seconds. Use it when an export fails "
      "on one computer and not another.",
      std::move(schema))});
}

std::optional<Answer> call(std::string_view name) {
  if (name != "app_self_check") return std::nullopt;
  // A failed check is part of the report, never an error of the tool.
  const auto report = qm_engine::selfcheck::run(qm_core::version(), [](float) {});
  return dispatch::text_result(qm_engine::selfcheck::report_text(report));
}

}  // namespace qm_mcp::app_check
