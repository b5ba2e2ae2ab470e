// The project work of automatic captions: old captions out, a dark shade under the caption
// area, the settings the new captions start from, the shade kept or dropped, and misheard
// words corrected, all merged at the end into one undo step "Captions". Each step runs on the
// open project's document (ToolHost::with_project).
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/catalog/template_records.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/mcp/tools/tool_host.hpp"
#include "tools/choose/facts.hpp"

namespace qm_core::edit {
class Document;
}

namespace qm_mcp::choose {

// The label that marks the shade layer; every step knows it by this alone.
inline constexpr std::string_view caption_shade_label = "Caption shade";

// Stores the undo depth, then deletes every caption clip with one clip_delete.
Answer clear_captions(qm_core::edit::Document& document, std::size_t& depth);
// A black gradient rectangle over the lower 65 % of the frame for the whole timeline, labelled
// as the shade; nothing when the timeline is empty or already has a shade.
Answer add_caption_shade(qm_core::edit::Document& document);
// The font most text clips name, and the caption settings of the built-in template the project
// was made from.
Answer caption_settings(
    qm_core::edit::Document& document, std::optional<std::string>& font,
    std::optional<qm_core::catalog::project_template::TemplateCaptions>& settings);
// Keeps the shade when asked to, or when not asked and no caption draws its own background;
// otherwise deletes it. `present` tells whether a shade remains.
Answer settle_caption_shade(qm_core::edit::Document& document, bool& present,
                            std::optional<bool> request);
// Corrects captions and other text clips with the spellings as one batch "Spell captions",
// collects the caption lines in start order, takes the matched words out of `not_found`, and
// merges every step above `depth` into "Captions".
Answer spell_captions(qm_core::edit::Document& document, std::vector<std::string>& lines,
                      const Spellings& spellings, std::set<std::string>& not_found,
                      std::size_t depth);

// The font the most text clips name (the last in byte order among equals); none without one.
std::optional<std::string> most_used_text_font(const qm_core::model::project::Project& project);

// The first favourite key "saved-caption:NAME" or "caption:NAME" that names a caption style
// that exists (a saved one, or for "caption:" a built-in one); that name.
std::optional<std::string> favourite_caption_style(std::span<const std::string> keys);

}  // namespace qm_mcp::choose
