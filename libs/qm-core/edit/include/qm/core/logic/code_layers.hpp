// Code layers: the built-in library they start from, the fields guessed for a page of one's
// own, and the request the renderer loads a layer's page with.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/catalog/code_catalog.hpp"
#include "qm/core/commands/clip/clip_add_content.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/clip/shape.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::logic {

using catalog::CodePreset;

// What code layers take from the built-in code-layer library: its presets in catalogue order
// and its files by name (a preset's page is "<id>.html"; "_lib.js" and "_cursor.svg.txt" go
// into pages).
struct CodeLibrary {
  std::vector<CodePreset> presets;
  std::map<std::string, std::string, std::less<>> files;

  const CodePreset* find_preset(std::string_view id) const;
  // The file's text, or "" when there is none.
  std::string_view file(std::string_view name) const;
};

// The library built into the program (the code catalogue's presets and files), made on first use.
const CodeLibrary& builtin_code_library();

// The page to render: the fonts block, the values as `window.V` (with "duration", the render
// length in seconds, unless they hold one), the library's include markers expanded and each
// `{{name}}` replaced by its value made safe for HTML.
std::string build_code_page(const CodeLibrary& library, std::string_view html,
                            const std::map<std::string, std::string>& values, double seconds);

// The label shown for a value name: "heroTitle" -> "Hero title", "cta_url" -> "Cta url".
std::string label_from_name(std::string_view name);

// The given fields, then a guessed field for each `{{name}}` and `V.name` placeholder of the
// page that has none, its default the stored value.
std::vector<model::clip::CodeVar> guess_code_fields(
    std::string_view page, const std::map<std::string, std::string>& values,
    std::span<const model::clip::CodeVar> given);

// What the renderer needs to draw a code layer's frames.
struct CodeRender {
  std::string page;
  std::string key;  // 16 lower-case hex digits
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t fps = 0;
  std::uint32_t frames = 0;  // at least 1
  bool loops = false;        // the frames repeat over the clip's length
  bool operator==(const CodeRender&) const = default;
};

// 64-bit FNV-1a of the page and the four numbers (little-endian), as 16 hex digits.
std::string code_render_key(std::string_view page, std::uint32_t width, std::uint32_t height,
                            std::uint32_t fps, std::uint32_t frames);

namespace code_layer {

// The render request of a code-layer clip; none for any other clip. Reads the project only.
std::optional<CodeRender> inputs(const model::project::Project& project,
                                 const model::clip::Clip& clip);
std::optional<CodeRender> inputs(const model::project::Project& project,
                                 const model::clip::Clip& clip, const CodeLibrary& library);

}  // namespace code_layer

}  // namespace qm_core::logic
