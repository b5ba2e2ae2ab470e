/*
 * Picks out the clips, keyframes and numbers that design checks measure, by running one predicate
 * per question over the input. Most clip gathers go through clips_where, and the tests for time
 * and text sit in small helpers they share, so "on screen" and "visible text" mean the same in
 * each. The clip and keyframe pointers returned point into the caller's vectors, so those must
 * outlive the result and not be resized meanwhile. The last functions do the same kind of
 * gathering on JSON arguments and issues.
 */
#include "tools/design_review/collect.hpp"

#include <array>
#include <limits>

#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_mcp::design_review {

using nlohmann::json;
using qm_core::model::clip::ClipKind;
using qm_core::model::clip::TextContent;

namespace {

// The first microsecond after the clip. A sum that doesn't fit in 64 bits becomes the largest
// value instead of wrapping, which would be undefined for signed numbers and could put the end
// before the start.
std::int64_t end_of(const Clip& clip) {
  std::int64_t out = 0;
  if (__builtin_add_overflow(clip.start.us, clip.duration.us, &out))
    out = std::numeric_limits<std::int64_t>::max();
  return out;
}

// The end is exclusive: of two clips that meet at 2'000'000, only the second is shown at that
// instant.
bool shown_at(const Clip& clip, std::int64_t t) { return clip.start.us <= t && t < end_of(clip); }

const TextContent* text_content(const Clip& clip) {
  return clip.content ? std::get_if<TextContent>(&*clip.content) : nullptr;
}

// Captions are ruled out by kind, since they can carry text content too. The text is trimmed
// first, so a layer holding only spaces counts as blank.
bool visible_text(const Clip& clip) {
  const TextContent* t = text_content(clip);
  return clip.kind != ClipKind::Caption && t &&
         !qm_core::text::utf8::trim_white_space(t->text).empty();
}

// Borrows rather than copies: each pointer is to an element of `clips`, so passing a temporary
// vector would leave them dangling.
template <class Keep>
std::vector<const Clip*> clips_where(const std::vector<Clip>& clips, Keep keep) {
  std::vector<const Clip*> out;
  for (const Clip& c : clips)
    if (keep(c)) out.push_back(&c);
  return out;
}

}  // namespace

// The prefix is itself 16 characters long, so the length test turns away nothing that starts_with
// would accept. Only the clip's own values are looked at, so a card still on its preset's default
// is listed.
std::vector<std::string> comment_cards_without_comment(const std::vector<Clip>& clips) {
  std::vector<std::string> out;
  for (const Clip& c : clips)
    if (c.preset_ref && c.preset_ref->id.size() >= 16 &&
        c.preset_ref->id.starts_with("graphic.comment.") &&
        !c.preset_ref->values.contains("comment"))
      out.push_back(c.id.to_string());
  return out;
}

std::vector<std::string> clip_ids_at(const std::vector<const Clip*>& clips, std::int64_t t) {
  std::vector<std::string> out;
  for (const Clip* c : clips)
    if (shown_at(*c, t)) out.push_back(c->id.to_string());
  return out;
}

// Called for each clip in turn, this reports a pair from one side only: with ids "a" and "b", the
// call for "a" lists "b" and the call for "b" skips "a".
std::vector<std::string> later_overlapping_clip_ids(const std::vector<const Clip*>& clips,
                                                    const Clip& given) {
  const std::string own = given.id.to_string();
  std::vector<std::string> out;
  for (const Clip* c : clips) {
    if (c->id == given.id) continue;
    std::string id = c->id.to_string();
    if (id <= own) continue;
    // Both comparisons are strict, so clips that only touch don't overlap: 0 to 1000 and 1000 to
    // 2000 fail on 1000 < 1000.
    if (c->start.us < end_of(given) && given.start.us < end_of(*c)) out.push_back(std::move(id));
  }
  return out;
}

std::vector<const Clip*> long_loose_generators(const std::vector<Clip>& clips,
                                               const std::set<std::string>& grouped) {
  return clips_where(clips, [&](const Clip& c) {
    if (!c.content || !std::holds_alternative<qm_core::model::clip::GeneratorContent>(*c.content))
      return false;
    // Exactly 1.5 s is still short enough to pass.
    if (c.duration.us <= 1'500'000) return false;
    return !c.group || !grouped.contains(c.group->id.to_string());
  });
}

std::vector<const Clip*> text_clips_at(const std::vector<Clip>& clips, std::int64_t t) {
  return clips_where(clips, [&](const Clip& c) { return shown_at(c, t) && visible_text(c); });
}

// With top 0.1 and height 0.8 the accepted band runs from 0.09 to 0.91: a layer at y 0.095 passes
// and one at 0.08 is listed. The sides are tested only for clips on the captions track.
std::vector<const Clip*> outside_safe_zone(const std::vector<Clip>& clips, const SafeArea& zone) {
  constexpr float slack = 0.01f;
  return clips_where(clips, [&](const Clip& c) {
    if (!text_content(c)) return false;
    const auto& tr = c.transform;
    if (tr.y < zone.top - slack || tr.y + tr.height > zone.top + zone.height + slack) return true;
    return c.track == qm_core::model::clip::TrackKind::Captions &&
           (tr.x < zone.left - slack || tr.x + tr.width > zone.left + zone.width + slack);
  });
}

// Text that was both shrunk and cut off is listed as cut only, so the two calls never share a
// clip. Clips without a flex result are in neither list.
std::vector<const Clip*> squeezed_text_clips(const std::vector<Clip>& clips, bool cut) {
  return clips_where(clips, [&](const Clip& c) {
    if (!c.flex) return false;
    return cut ? c.flex->truncated : c.flex->shrunk && !c.flex->truncated;
  });
}

std::vector<const Clip*> title_image_shape_clips(const std::vector<Clip>& clips) {
  return clips_where(clips, [](const Clip& c) {
    return c.kind == ClipKind::Title || c.kind == ClipKind::Image || c.kind == ClipKind::Shape;
  });
}

std::vector<const Clip*> visible_text_clips(const std::vector<Clip>& clips) {
  return clips_where(clips, visible_text);
}

// Only the size is tested, not the position, so a large shape pushed partly off the canvas still
// counts.
std::vector<const Clip*> full_frame_shapes(const std::vector<Clip>& clips) {
  return clips_where(clips, [](const Clip& c) {
    return c.content && std::holds_alternative<qm_core::model::clip::ShapeContent>(*c.content) &&
           c.transform.width >= 0.9f && c.transform.height >= 0.9f;
  });
}

// Both edges include the limit itself: with length 3'000'000 and window 500'000, the closing takes
// keys from 2'500'000 on. In a clip shorter than twice the window, one key can belong to both
// edges.
std::vector<const Keyframe*> edge_keyframes(const std::vector<Keyframe>& keys, AnimProp property,
                                            bool at_end, std::int64_t length, std::int64_t window) {
  std::vector<const Keyframe*> out;
  for (const Keyframe& k : keys)
    if (k.property == property && (at_end ? k.time.us >= length - window : k.time.us <= window))
      out.push_back(&k);
  return out;
}

std::vector<const Keyframe*> volume_keyframes(const std::vector<Keyframe>& keys) {
  std::vector<const Keyframe*> out;
  for (const Keyframe& k : keys)
    if (k.property == AnimProp::Volume) out.push_back(&k);
  return out;
}

std::vector<std::int64_t> title_durations(const std::vector<Clip>& clips) {
  std::vector<std::int64_t> out;
  for (const Clip& c : clips)
    if (c.kind == ClipKind::Title) out.push_back(c.duration.us);
  return out;
}

// Goes through text and back because the replacement of bad bytes happens while dumping; the
// default handler would throw on them instead.
json high_severity_issues(const std::vector<DesignIssue>& issues) {
  json out = json::array();
  for (const DesignIssue& issue : issues) {
    if (issue.severity != "high") continue;
    // Text that isn't UTF-8 (a clip's own words quoted in a note) can't be sent as it is: its bad
    // bytes are shown as U+FFFD, and the finding still counts.
    out.push_back(json::parse(to_json(issue).dump(-1, ' ', false, json::error_handler_t::replace)));
  }
  return out;
}

std::vector<std::string> geometry_keys_in(const json& args) {
  static constexpr std::array<const char*, 4> keys{"x", "y", "width", "height"};
  std::vector<std::string> out;
  if (!args.is_object()) return out;
  for (const char* key : keys)
    if (args.contains(key)) out.emplace_back(key);
  return out;
}

// Copies the views into strings of their own, for callers that keep them longer than the JSON
// value.
std::vector<std::string> json_array_strings(const json* value) {
  std::vector<std::string> out;
  for (std::string_view s : json_array_strs(value)) out.emplace_back(s);
  return out;
}

// The views point at the strings inside `value`, so they hold only while it is alive and
// unchanged. Elements that aren't strings are skipped, so positions may not match those of the
// array.
std::vector<std::string_view> json_array_strs(const json* value) {
  std::vector<std::string_view> out;
  if (!value || !value->is_array()) return out;
  for (const json& e : *value)
    if (e.is_string()) out.emplace_back(e.get_ref<const std::string&>());
  return out;
}

}  // namespace qm_mcp::design_review
