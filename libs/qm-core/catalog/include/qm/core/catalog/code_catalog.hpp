// The code-layer catalogue carried in the program: a file bundle holding "catalog.json" (the code
// presets), one page template per preset ("<id>.html") and the pieces pages take in ("_lib.js",
// "_cursor.svg.txt"). Opened once, on first use or by `code_catalog_warm`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/catalog/packed_files.hpp"
#include "qm/core/commands/clip/clip_add_content.hpp"
#include "qm/core/model/clip/shape.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::catalog {

// One preset of the code-layer library.
struct CodePreset {
  std::string id;
  std::string name;
  std::string category;  // "timers" boxes are refitted to the canvas
  std::string note;
  std::uint32_t duration_ms = 0;
  std::vector<model::clip::CodeVar> vars;  // its fields with their defaults
  std::optional<commands::clip::clip_add_content::CanvasRect> rect;  // laid out for 16:9
  bool operator==(const CodePreset&) const = default;
};
const rec::RecordDesc& describe(const CodePreset*);

// The presets of a "catalog.json" text; none when it is not a JSON array of presets.
std::vector<CodePreset> read_code_presets(std::string_view text);

const PackedFiles& code_catalogue();
// Forces the one-time opening (the desktop runs it on a thread of its own at start-up).
void code_catalog_warm();
// The file's text, or the empty text when the catalogue has no file of that name.
std::string_view code_catalog_text(std::string_view name);
const std::vector<CodePreset>& code_presets();
const CodePreset* code_preset_by_id(std::string_view id);
// The text of "<id>.html", or none.
std::optional<std::string_view> code_page_template(std::string_view id);

}  // namespace qm_core::catalog
