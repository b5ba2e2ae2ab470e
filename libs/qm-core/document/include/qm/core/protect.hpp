// What an edit changes about a clip, told in edit aspects, and the checks of an agent's edit
// against the person's protections and the edit scope in force. A refusal is an OutOfScope
// error whose sentence names the clip, what would change and what to do instead.
#pragma once

#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "qm/core/edit/context.hpp"
#include "qm/core/edit/core_error.hpp"
#include "qm/core/model/project/edit_aspect.hpp"

namespace qm_core::model::clip {
struct Clip;
}
namespace qm_core::model::presentation {
struct Protection;
}

namespace qm_core::protect {

using model::project::EditAspect;

using AspectSet = std::set<EditAspect>;  // sorted in aspect order

// The aspects in which two states of one clip differ; empty when the clips are equal.
AspectSet clip_aspects(const model::clip::Clip& before, const model::clip::Clip& after);

// The aspect of one field of a clip or of its transform, by exact name; style for any other.
EditAspect key_aspect(std::string_view name);

// Whether a field name names a colour or a font.
bool is_brand_key(std::string_view name);

// Whether a changed leaf of the two values stands under a colour or font name (`name` is the
// field they stand under).
bool brand_changed(const nlohmann::json& a, const nlohmann::json& b, std::string_view name);

// Adds the aspects of a change of a clip's content (its JSON forms) to `out`.
void content_aspects(const nlohmann::json& a, const nlohmann::json& b, std::string_view name,
                     AspectSet& out);

// One clip change of a guarded edit: an added clip has no `before`, a removed one no `after`.
// Nothing when the change is allowed.
std::optional<edit::CoreError> check_clip_change(
    const model::clip::Clip* before, const model::clip::Clip* after,
    std::span<const model::presentation::Protection> protections, const edit::EditScope* scope);

// A change of a project part ("background", "zooms", ...) under the scope.
std::optional<edit::CoreError> check_project_part(std::string_view label,
                                                  const edit::EditScope* scope);

// The aspects' names in aspect order, each once, joined with ", ".
std::string aspect_names(const AspectSet& aspects);

// How refusals name a clip: its label in quotes, else the quoted start of its text, else
// "clip " and its id.
std::string clip_description(const model::clip::Clip& clip);

}  // namespace qm_core::protect
