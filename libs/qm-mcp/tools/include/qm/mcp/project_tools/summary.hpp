// What `project_get` answers: one JSON object describing the open project (settings, clips,
// media, brand kit, shorts, notes, locks, the session's edit scope, references that no longer
// resolve, the revision), narrowed by the call's arguments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/model/project/project.hpp"

namespace qm_mcp::summary {

using qm_core::model::clip::Clip;
using qm_core::model::project::Project;

// The compact object an agent reads for one clip.
nlohmann::json clip_summary(const Clip& clip);

// The groups a clip is in, outermost first: `first` (the object written for the clip's own
// group, when there is one), then {"id", "name"} of each further group in the given order.
nlohmann::json clip_group_list(const std::optional<nlohmann::json>& first,
                               std::span<const qm_core::model::clip::GroupPart> further);
// A clip's own group as a brief row writes it: {"id", "name"}.
nlohmann::json clip_group_brief(const qm_core::model::clip::ClipGroup& group);

// Which clips a reading keeps: a time window (µs), track names and clip id texts.
struct ClipFilter {
  std::optional<std::int64_t> start{};
  std::optional<std::int64_t> end{};
  std::optional<std::vector<std::string>> tracks{};
  std::optional<std::vector<std::string>> clip_ids{};
  // `clip_ids` read as ids once, each kept only when it is written as its id is (the text a
  // clip is matched by), so that a read of a few clips compares ids, not every clip's text.
  std::optional<std::vector<qm_core::ClipId>> ids{};
};
// `clip_ids` read into `ids`.
void read_filter_ids(ClipFilter& filter);
bool clip_passes(const Clip& clip, const ClipFilter& filter);

// A kept clip as its row, as the whole clip (`full`) or in brief.
nlohmann::json clip_row(const Clip& clip, bool full, bool brief);

// What the summary looks up beyond the project. Without them nothing counts as broken.
struct Lookups {
  // Whether the built-in catalogue holds an item with this id or alias.
  std::function<bool(std::string_view)> catalogue_has{};
  // The names of the saved caption styles.
  std::function<std::vector<std::string>()> saved_caption_styles{};
  // The timeline's length as the edit document keeps it; without it the clips are walked.
  std::optional<qm_core::Time> length{};
};

// The `project_get` answer. Remembers the project as a revision (its only side effect).
nlohmann::json project_summary(const Project& project, const nlohmann::json& args,
                               std::span<const std::string> brand_favourites,
                               const Lookups& lookups = {});
// The same with the revision already remembered.
nlohmann::json project_summary(const Project& project, const nlohmann::json& args,
                               std::span<const std::string> brand_favourites,
                               const Lookups& lookups, std::string remembered);
// The same answer as its compact JSON text (the bytes compact_json writes from the tree); a
// brief reading writes its clip rows straight into the text.
std::string project_summary_text(const Project& project, const nlohmann::json& args,
                                 std::span<const std::string> brand_favourites,
                                 const Lookups& lookups, std::string remembered);
// The same text, given up as soon as it is known not to fit: `fits` is asked of the length of
// what is written so far as a JSON string (`escaped_bytes`) as each clip row goes in, and once
// all is written. Given up, the length it had come to, which the whole text is at least.
std::expected<std::string, std::size_t> project_summary_text(
    const Project& project, const nlohmann::json& args,
    std::span<const std::string> brand_favourites, const Lookups& lookups, std::string remembered,
    const std::function<bool(std::size_t)>& fits);

// The length of `text` written as a JSON string: quoted, with its quotes, backslashes and
// control characters escaped as the answer's writer escapes them.
std::size_t escaped_bytes(std::string_view text);

// A time argument: `<name>_us` (integer µs), else `<name>_s` (seconds), else `<name>` (µs).
std::optional<std::int64_t> time_argument(const nlohmann::json& args, std::string_view name);

}  // namespace qm_mcp::summary
