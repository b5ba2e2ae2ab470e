// The privacy blur of videos.
#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_set_privacy.hpp"

#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/clip/listed_clips.hpp"
#include "commands/clip/video_clips.hpp"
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
constexpr std::size_t kMostKeys = 5000;

bool key_box_ok(const PrivacyKey& k) {
  return std::isfinite(k.x) && std::isfinite(k.y) && std::isfinite(k.w) && std::isfinite(k.h) &&
         k.w > 0 && k.h > 0 && k.t.us >= 0;
}

std::optional<CoreError> finds_error(const std::vector<PrivacyFind>& finds) {
  if (finds.size() > kMostFinds)
    return CoreError::invalid("at most " + std::to_string(kMostFinds) + " finds");
  for (std::size_t i = 0; i < finds.size(); ++i) {
    const PrivacyFind& f = finds[i];
    if (f.keys.size() > kMostKeys)
      return CoreError::invalid("at most " + std::to_string(kMostKeys) + " keys a find");
    for (std::size_t j = 0; j < i; ++j)
      if (finds[j].id == f.id) return CoreError::invalid("two finds have the same id");
    for (const PrivacyKey& k : f.keys)
      if (!key_box_ok(k)) return CoreError::invalid("a key's box must be finite and not empty");
    if (f.keys.empty()) return CoreError::invalid("a find needs at least one key");
  }
  return std::nullopt;
}

// Each clip's list of finds replaced when finds are given, and its style set: the given one,
// else its own, else a blur of 28.
Result privacy_pass(const Project& project, const ClipSetPrivacy& args) {
  if (args.clip_ids.empty()) return edit::ChangeList{};
  return modify_listed_clips(project, args.clip_ids, [&](Clip& c) {
    const Privacy style = args.style        ? *args.style
                          : c.privacy_finds ? c.privacy_finds->style
                                            : Privacy{};
    ClipPrivacy p = c.privacy_finds.value_or(ClipPrivacy{});
    if (args.finds) p.finds = *args.finds;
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
  if (args.finds)
    if (auto e = finds_error(*args.finds)) return std::unexpected(std::move(*e));
  return privacy_pass(project, args);
}

}  // namespace clip_set_privacy

}  // namespace qm_core::commands::clip
