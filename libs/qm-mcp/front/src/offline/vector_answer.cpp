/*
 * Copies a request's settings into the engine's export options, runs the export, and returns
 * either its figures as JSON or its error unchanged.
 */
#include "offline/vector_answer.hpp"

#include <algorithm>

#include "qm/core/text/utf8.hpp"
#include "qm/engine/vector/export_vector.hpp"

namespace qm_mcp::offline {

std::expected<nlohmann::json, std::string> run_vector_export(
    const qm_core::model::project::Project& project, const VectorRun& run) {
  namespace vector = qm_engine::vector;
  vector::VectorExportOptions o;
  if (run.range) o.range = vector::TimeRange{run.range->first, run.range->second};
  o.path = qm_core::text::utf8::path_text(run.out);
  o.width = run.width;
  o.height = run.height;
  // Keeps the rate within 1 to 60 frames a second: 0 becomes 1, 30 stays 30 and 120 becomes 60.
  o.fps = std::clamp<std::uint32_t>(run.fps, 1, 60);
  o.loop = run.loop;
  auto done = vector::export_vector(
      project, o, run.lottie ? vector::VectorFormat::Lottie : vector::VectorFormat::Svg);
  if (!done) return std::unexpected(std::move(done.error()));
  return nlohmann::json{{"path", done->path},
                        {"bytes", done->bytes},
                        {"frames", done->frames},
                        {"layers", done->layers},
                        {"notes", done->notes}};
}

}  // namespace qm_mcp::offline
