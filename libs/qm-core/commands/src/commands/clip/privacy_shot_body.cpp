// What a layer follows in a video, the privacy blur of videos and media shots: settings that
// tie a layer to a picture under it or to its own.
#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_media_shot.hpp"
#include "qm/core/commands/clip/clip_set_focus.hpp"
#include "qm/core/commands/clip/clip_set_follow.hpp"
#include "qm/core/commands/clip/clip_set_privacy.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/clip/listed_clips.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::clip {

namespace {

using edit::CoreError;
using model::clip::Clip;
using model::media::MediaKind;
using model::media::MediaRef;

// False for a clip without media as well as for pictures and sound.
bool has_video(const Project& project, const Clip& clip) {
  const MediaRef* m = media_of(project, clip);
  return m && m->kind == MediaKind::video;
}

}  // namespace

namespace clip_set_follow {

namespace {

// The box may reach half a picture past each edge, and is at least 1% each way.
bool region_fits(const std::array<float, 4>& r) {
  // A box with x = −0.5 and w = 2 just fits, as it ends at 1.5.
  const auto [x, y, w, h] = r;
  for (float v : r)
    if (!std::isfinite(v)) return false;
  return x >= -0.5f && y >= -0.5f && w >= 0.01f && h >= 0.01f && x + w <= 1.5f && y + h <= 1.5f;
}

}  // namespace

// A missing `follow` stops the following. The checks on the target are then skipped, so this works
// whatever has become of the clip that was followed.
Result run(const Project& project, const ClipSetFollow& args) {
  auto found = project.timeline.clip_for_edit(args.clip_id);
  if (!found) return std::unexpected(std::move(found.error()));
  const Clip& clip = **found;
  if (args.follow) {
    const model::follow::Follow& f = *args.follow;
    if (f.target == args.clip_id)
      return std::unexpected(CoreError::invalid("a layer can't follow itself"));
    // The target is only read, so it is looked up with `find_clip`; the edit lookup above is for
    // the clip that changes.
    const Clip* target = project.timeline.find_clip(f.target);
    if (!target) return std::unexpected(CoreError::not_found("clip", f.target));
    if (!has_video(project, *target))
      return std::unexpected(CoreError::invalid("the target must be a video clip"));
    if (!region_fits(f.region))
      return std::unexpected(CoreError::invalid(
          "region is x, y, width, height in the target's picture (0–1), at least 1% each way"));
    // Both ends count as inside: 0 and exactly the target's duration are accepted.
    if (f.at.us < 0 || f.at > target->duration)
      return std::unexpected(CoreError::invalid("`at` must be inside the target clip"));
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(f.smooth >= 0 && f.smooth <= 1))
      return std::unexpected(CoreError::out_of_range("smooth", 0, 1, f.smooth));
  }
  // The change is given even when nothing differs, so that stopping always makes a step.
  Clip after = clip;
  after.follow = args.follow;
  edit::ChangeList list;
  edit::push_clip_changed(list, clip, std::move(after));
  return list;
}

}  // namespace clip_set_follow

namespace clip_set_privacy {

namespace {

using model::clip::ClipPrivacy;
using model::clip::Privacy;
using model::clip::PrivacyFind;
using model::clip::PrivacyKey;

constexpr std::size_t kMostFinds = 500;
// This limit is for one find, so a full list may hold up to 500 times as many keys.
constexpr std::size_t kMostKeys = 5000;

// The position may lie anywhere finite, even outside the picture; only the size must be positive
// and the time not negative.
bool key_box_ok(const PrivacyKey& k) {
  return std::isfinite(k.x) && std::isfinite(k.y) && std::isfinite(k.w) && std::isfinite(k.h) &&
         k.w > 0 && k.h > 0 && k.t.us >= 0;
}

// Returns the first problem met, or nothing when the list is acceptable. An empty list is
// acceptable, though a find without keys is not.
std::optional<CoreError> finds_error(const std::vector<PrivacyFind>& finds) {
  if (finds.size() > kMostFinds)
    return CoreError::invalid("at most " + std::to_string(kMostFinds) + " finds");
  for (std::size_t i = 0; i < finds.size(); ++i) {
    const PrivacyFind& f = finds[i];
    // The size is checked before the keys are walked, so an oversized list is refused without
    // reading it.
    if (f.keys.size() > kMostKeys)
      return CoreError::invalid("at most " + std::to_string(kMostKeys) + " keys a find");
    // Compares with the earlier finds only, which covers each pair once. At the limit of 500 finds
    // that is 124,750 comparisons.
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
  // No clips means no changes here, not an error.
  if (args.clip_ids.empty()) return edit::ChangeList{};
  return modify_listed_clips(project, args.clip_ids, [&](Clip& c) {
    const Privacy style = args.style        ? *args.style
                          : c.privacy_finds ? c.privacy_finds->style
                                            : Privacy{};
    // Starting from the stored record keeps the clip's finds when only a style is given. An empty
    // list of finds clears them but still leaves a record with the style.
    ClipPrivacy p = c.privacy_finds.value_or(ClipPrivacy{});
    if (args.finds) p.finds = *args.finds;
    p.style = style;
    c.privacy_finds = std::move(p);
  });
}

}  // namespace

// All checks come before `privacy_pass`, which does none of its own.
Result run(const Project& project, const ClipSetPrivacy& args) {
  for (const ClipId& id : args.clip_ids) {
    const Clip* c = project.timeline.find_clip(id);
    if (!c) return std::unexpected(CoreError::not_found("clip", id));
    if (!has_video(project, *c))
      return std::unexpected(CoreError::invalid("Privacy finds go on a video"));
  }
  // The amount must be finite as well as within range, and it is checked only when a style is
  // given; a stored style is reused without this test.
  if (args.style &&
      !(std::isfinite(args.style->amount) && args.style->amount >= 1 && args.style->amount <= 200))
    return std::unexpected(CoreError::invalid("style.amount must be 1–200"));
  if (args.finds)
    if (auto e = finds_error(*args.finds)) return std::unexpected(std::move(*e));
  return privacy_pass(project, args);
}

}  // namespace clip_set_privacy

namespace clip_media_shot {

namespace {

using model::clip::MediaShot;

constexpr std::string_view kKinds[] = {
    "graze_tour", "dolly_push", "crash_zoom", "float_card", "orbit",
    "tilt_up",    "tilt_in",    "spin_in",    "drop_in",    "pan_left",
    "pan_right",  "handheld",   "slow_push",  "pull_back",  "ken_burns",
};

// The match is exact, including case and underscores.
bool known_kind(std::string_view kind) {
  for (std::string_view k : kKinds)
    if (k == kind) return true;
  return false;
}

}  // namespace

// A missing `kind` removes the shot and brings back the earlier look. The strength is checked in
// that case as well, so it must be in range even when it won't be used.
Result run(const Project& project, const ClipMediaShot& args) {
  auto found = project.timeline.clip_for_edit(args.clip_id);
  if (!found) return std::unexpected(std::move(found.error()));
  const Clip& clip = **found;
  const MediaRef* media = media_of(project, clip);
  if (!media || media->kind == MediaKind::audio)
    return std::unexpected(CoreError::invalid("select a picture or video for a media shot"));
  if (!(std::isfinite(args.strength) && args.strength >= 0.1f && args.strength <= 2))
    return std::unexpected(CoreError::invalid("media shot strength must be 0.1–2"));
  if (args.kind && !known_kind(*args.kind))
    return std::unexpected(CoreError::invalid("unknown media shot"));

  // A new shot starts from the layer as it was before the first one, so `before` never holds
  // an earlier shot's look.
  Clip after = clip;
  // Must run before the settings are captured below. Going from crash_zoom to orbit first puts
  // back the look from before crash_zoom, and that look is what orbit stores as `before`.
  if (after.media_shot) model::clip::apply_media_shot_settings(after, after.media_shot->before);
  if (args.kind)
    after.media_shot =
        MediaShot{*args.kind, args.strength, model::clip::media_shot_settings_of(after)};
  else
    after.media_shot.reset();
  edit::ChangeList list;
  // Removing a shot from a clip that has none leaves the copy equal and gives an empty list.
  if (!(after == clip)) edit::push_clip_changed(list, clip, std::move(after));
  return list;
}

}  // namespace clip_media_shot

}  // namespace qm_core::commands::clip
