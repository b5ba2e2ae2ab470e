// The privacy blur of videos.
#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_set_privacy.hpp"

#include <cmath>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/clip/listed_clips.hpp"
#include "commands/clip/video_clips.hpp"
#include "qm/core/model/clip/privacy_checks.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::clip {

namespace {

using edit::CoreError;
using model::clip::Clip;

}  // namespace

namespace clip_set_privacy {

namespace {

using model::clip::ClipPrivacy;
using model::clip::Privacy;
using model::clip::PrivacyFind;
using model::clip::PrivacyKey;

constexpr std::size_t kMostFinds = 500;

// The finds as stored: checked, boxes fitted to the frame, keys in time order.
std::expected<std::vector<PrivacyFind>, CoreError> checked_finds(
    const std::vector<PrivacyFind>& finds) {
  if (finds.size() > kMostFinds)
    return std::unexpected(CoreError::invalid("at most " + std::to_string(kMostFinds) + " finds"));
  return model::clip::privacy_finds_checked(finds);
}

// Each clip's list of finds replaced when finds are given, and its style set: the given one,
// else its own, else a blur of 28.
Result privacy_pass(const Project& project, const ClipSetPrivacy& args,
                    const std::optional<std::vector<PrivacyFind>>& finds) {
  if (args.clip_ids.empty()) return edit::ChangeList{};
  return modify_listed_clips(project, args.clip_ids, [&](Clip& c) {
    const Privacy style = args.style        ? *args.style
                          : c.privacy_finds ? c.privacy_finds->style
                                            : Privacy{};
    ClipPrivacy p = c.privacy_finds.value_or(ClipPrivacy{});
    if (finds) p.finds = *finds;
    p.style = style;
    c.privacy_finds = std::move(p);
  });
}

}  // namespace

Result run(const Project& project, const ClipSetPrivacy& args) {
  for (const ClipId& id : args.clip_ids) {
    const Clip* c = project.timeline.find_clip(id);
    if (!c) return std::unexpected(CoreError::not_found("clip", id));
    if (!has_video(project, *c))
      return std::unexpected(CoreError::invalid("Privacy finds go on a video"));
  }
  if (args.style &&
      !(std::isfinite(args.style->amount) && args.style->amount >= 1 && args.style->amount <= 200))
    return std::unexpected(CoreError::invalid("style.amount must be 1–200"));
  std::optional<std::vector<PrivacyFind>> finds;
  if (args.finds) {
    auto checked = checked_finds(*args.finds);
    if (!checked) return std::unexpected(std::move(checked.error()));
    finds = std::move(*checked);
  }
  return privacy_pass(project, args, finds);
}

}  // namespace clip_set_privacy

}  // namespace qm_core::commands::clip
