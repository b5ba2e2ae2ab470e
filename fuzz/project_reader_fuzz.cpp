// The project reader: whatever text reads as a project, from JSON text or from a parsed tree,
// writes out as text that reads back as the same project.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz_support.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"

namespace rec = qm_core::rec;
using qm_core::model::project::Project;

namespace {

// Compares project values, never the input text, so input laid out differently from the writer's
// own style is no failure. `road` only labels the message with the reader that took the input.
void reads_back(const Project& first, const char* road) {
  for (const auto style : {rec::Style::compact, rec::Style::pretty}) {
    const std::string written = rec::to_text(first, style);
    auto again = rec::from_text<Project>(written);
    if (!again)
      qm_fuzz::fail(std::string(road) + ": the written project does not read back",
                    again.error().message + "\n" + written);
    if (!(*again == first))
      qm_fuzz::fail(std::string(road) + ": the project read back differs",
                    written + "\n" + rec::to_text(*again, rec::Style::compact));
  }
  // No JSON text lies between these two calls, so a mismatch here points at the tree conversion
  // rather than at writing or parsing text.
  auto tree = rec::from_tree<Project>(rec::to_tree(first));
  if (!tree || !(*tree == first))
    qm_fuzz::fail(std::string(road) + ": the written tree does not read back as the project",
                  tree ? rec::to_text(*tree) : tree.error().message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = qm_fuzz::as_text(data, size);
  // Input that a reader refuses is simply skipped; only a project that was accepted must survive
  // the round trip.
  if (auto project = rec::from_text<Project>(text)) reads_back(*project, "text");
  // Runs whether or not the text road took the input, since the two readers may differ in what
  // they accept.
  if (auto parsed = rec::parse_json(text))
    if (auto project = rec::from_tree<Project>(std::move(*parsed))) reads_back(*project, "tree");
  return 0;
}
