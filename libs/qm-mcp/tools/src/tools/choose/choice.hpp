// Which catalogue items suit one scene job (a role) in a project, best first: keyword and query
// matches, least used first, text big enough to read, the look's preferred items and the
// person's favourites, with a tie-break that holds for one project and differs between them.
// The person's own saved presets that suit the role come ahead of the catalogue.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/catalog/preset_entry.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/aspect.hpp"
#include "tools/choose/facts.hpp"
#include "tools/presets/presets.hpp"

namespace qm_mcp::choose {

// The scene roles, in their fixed order.
std::span<const std::string_view> roles();
bool is_role(std::string_view text);

// The words sought in an item's texts for a role; empty for any other text.
std::span<const std::string_view> role_keywords(std::string_view role);
// The further words the person's saved presets are matched with for a role.
std::span<const std::string_view> saved_preset_words(std::string_view role);
// Roles whose items must show text big enough to read.
bool is_weight_role(std::string_view role);

// Whether the item may be offered for the role in a project with these facts.
bool item_fits(const PresetEntry& item, std::string_view role, const ProjectFacts& facts,
               bool safe);
// Keyword and query matches, less the penalties and plus the favourite bonus; 0 when nothing
// matched at all. Words are lower-case.
std::int32_t base_score(const PresetEntry& item, std::span<const std::string_view> role_words,
                        std::span<const std::string> query_words, const ProjectFacts& facts);
// FNV-1a 64 of the id started from the variation number.
std::uint64_t tie_value(std::string_view id, std::uint64_t variation);

// The largest text box of the item built on a scratch project at the aspect, as a fraction of
// the frame (0 without text, 0.1 when the build fails); kept per item and aspect.
float text_area(const PresetEntry& item, const Aspect& aspect);

// Copies of the saved presets a favourites list names, in their order: by name, or by the
// file's path (how brand kits and the person's own favourites keep a saved preset).
std::vector<presets::SavedPreset> saved_presets_named_in(
    std::span<const presets::SavedPreset> saved, const std::set<std::string>& names);
// {"id": "saved:<name>", "name", "use_when" (null without one), "fill" (each blank's name, with
// "(up to n)" for a limit), "saved": true} for each saved preset whose lower-cased name and
// use-when text hold one of the keywords; none for the jobs "extra", "audio", "texture",
// "compare" and "transition".
std::vector<nlohmann::json> saved_preset_choice_rows(std::span<const presets::SavedPreset> saved,
                                                     std::string_view job,
                                                     std::span<const std::string_view> keywords);

// The ranked suggestions for the role, never more than `count`.
std::vector<nlohmann::json> catalogue_choices(std::span<const Clip> clips,
                                              const ProjectFacts& facts, std::string_view role,
                                              std::string_view query, std::size_t count, bool safe,
                                              std::span<const std::string> preferred,
                                              const Aspect& aspect);
// The same with the saved presets given (the presets folder's are read by the form above).
std::vector<nlohmann::json> catalogue_choices(std::span<const Clip> clips,
                                              const ProjectFacts& facts, std::string_view role,
                                              std::string_view query, std::size_t count, bool safe,
                                              std::span<const std::string> preferred,
                                              const Aspect& aspect,
                                              std::span<const presets::SavedPreset> saved);

}  // namespace qm_mcp::choose
