/*
 * Describes the AI review types as static records of field names, required flags and help text,
 * and works out which proposed changes of a review build on one another. For the second job,
 * footprint_of turns change lists into a set of item names, and dependencies_of takes such sets in
 * proposal order and links each one to the earlier ones it shares a name with. The two functions
 * at the end remove entries from a review in place. Nothing here holds mutable state of its own,
 * so results depend only on the arguments.
 */
#include "qm/core/edit/review.hpp"

#include <algorithm>
#include <utility>

#include "qm/core/edit/patch.hpp"

namespace qm_core::edit {

namespace rec = qm_core::rec;
namespace ch = change;

// The pointer parameter has no name and is never read: its type alone picks the overload. The
// record is returned by reference, so it has to stay static; the same holds for the other describe
// functions.
const rec::RecordDesc& describe(const AiReviewOutcome*) {
  using T = AiReviewOutcome;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::id>("id", rec::required, "The review."),
      rec::field<&T::accepted>("accepted", rec::required,
                               "Labels of the changes that were kept, in change order."),
      rec::field<&T::rejected>("rejected", rec::required,
                               "Labels of the changes that were dropped."),
      rec::field<&T::steps>("steps", rec::required, "Undo steps the review left behind."),
  };
  static constexpr rec::RecordDesc desc{"AiReviewOutcome", fields, "How an AI review ended.",
                                        "qm_core::edit::AiReviewOutcome"};
  return desc;
}

const rec::RecordDesc& describe(const AiChangeSummary*) {
  using T = AiChangeSummary;
  // Only start_us and end_us are optional here, so a reader must be ready for a change that
  // carries no time span.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::id>("id", rec::required, "The change, unique within its review."),
      rec::field<&T::label>("label", rec::required, "What the change does."),
      rec::field<&T::accepted>("accepted", rec::required, "Ticked: the project shows it."),
      rec::field<&T::depends_on>("depends_on", rec::required,
                                 "Earlier changes of the review that this one builds on."),
      rec::field<&T::clips>("clips", rec::required, "Clips it adds, removes or changes."),
      rec::field<&T::start_us>("start_us", rec::optional,
                               "Earliest start of those clips, before or after (µs)."),
      rec::field<&T::end_us>("end_us", rec::optional,
                             "Latest end of those clips, before or after (µs)."),
      rec::field<&T::project>("project", rec::required,
                              "It touches lanes, markers, zooms, the play area, the stack order "
                              "or project settings."),
  };
  static constexpr rec::RecordDesc desc{"AiChangeSummary", fields,
                                        "One proposed change of an open AI review.",
                                        "qm_core::edit::AiChangeSummary"};
  return desc;
}

const rec::RecordDesc& describe(const AiReviewSummary*) {
  using T = AiReviewSummary;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::id>("id", rec::required, "The review."),
      rec::field<&T::source>("source", rec::required, "Who proposed the changes."),
      rec::field<&T::title>("title", rec::required, "The review's title; may be empty."),
      rec::field<&T::changes>("changes", rec::required, "Its changes, in the order proposed."),
      rec::field<&T::decidable>("decidable", rec::required,
                                "Changes can be ticked and unticked: nothing was edited on top "
                                "of them."),
  };
  static constexpr rec::RecordDesc desc{"AiReviewSummary", fields, "An open AI review.",
                                        "qm_core::edit::AiReviewSummary"};
  return desc;
}

const rec::EnumDesc& describe(const ReviewKeepChoice*) {
  // An entry holds a name and a help text but not the enumerator it stands for, so check how
  // enum_desc matches them to ReviewKeepChoice before reordering or adding one.
  static constexpr rec::EnumValue values[] = {
      {"ticked", "The ticked changes (Accept N)."},
      {"all", "Every change (Accept all)."},
      {"none", "None (Reject all)."},
  };
  static constexpr auto desc = rec::enum_desc<ReviewKeepChoice>(
      "ReviewKeepChoice", values, "Which changes stay when a review ends.",
      "qm_core::edit::ReviewKeepChoice");
  return desc;
}

const rec::RecordDesc& describe(const ReviewSet*) {
  using T = ReviewSet;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::review_id>("review_id", rec::required, "The open review."),
      rec::field<&T::change_ids>("change_ids", rec::required, "Changes to tick or untick."),
      rec::field<&T::accepted>("accepted", rec::required, "true ticks; false unticks."),
  };
  static constexpr rec::RecordDesc desc{
      "ReviewSet", fields,
      "Ticks or unticks changes of an open AI review, with the changes they build on (ticking)\n"
      "or that build on them (unticking).",
      "qm_core::edit::ReviewSet"};
  return desc;
}

const rec::RecordDesc& describe(const ReviewFinish*) {
  using T = ReviewFinish;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::review_id>("review_id", rec::required, "The open review."),
      rec::field<&T::keep>("keep", rec::required, "Which changes stay."),
  };
  static constexpr rec::RecordDesc desc{"ReviewFinish", fields,
                                        "Ends an open AI review; what stays becomes one undo step.",
                                        "qm_core::edit::ReviewFinish"};
  return desc;
}

namespace {

// The colon between the two numbers keeps lanes apart: track 1 lane 12 gives "lane:1:12", while
// track 11 lane 2 gives "lane:11:2".
std::string lane_item(const model::timeline::LaneKey& k) {
  return "lane:" + std::to_string(static_cast<int>(k.track)) + ":" + std::to_string(k.lane_index);
}

// Adds the things a clip refers to, spelled with the same prefixes footprint_of uses. That way a
// change that adds a media item and a later one that adds a clip using it meet on the same
// "media:" name.
void add_clip_state(Footprint& out, const model::clip::Clip& c) {
  if (c.media_id) out.insert("media:" + c.media_id->to_string());
  if (c.parent) out.insert("clip:" + c.parent->to_string());
}

}  // namespace

// Merges all the lists into one set, so it suits a change made of several lists. The prefixes keep
// ids of different kinds from matching each other. No lists give an empty set, which shares
// nothing and so creates no dependency.
Footprint footprint_of(std::span<const ChangeList* const> lists) {
  Footprint out;
  for (const ChangeList* list : lists) {
    const Touched t = patch::touched(*list);
    for (const auto& id : t.clips) out.insert("clip:" + id.to_string());
    for (const auto& k : t.lanes) out.insert(lane_item(k));
    for (const auto& id : t.media) out.insert("media:" + id.to_string());
    for (const auto& id : t.markers) out.insert("marker:" + id.to_string());
    for (const auto& id : t.zooms) out.insert("zoom:" + id.to_string());
    for (const auto& id : t.shorts) out.insert("short:" + id.to_string());
    for (const auto& id : t.effects) out.insert("effect:" + id.to_string());
    // These three have no id, so a fixed name stands for the whole thing: two changes that both
    // alter the stack order count as related, whatever they moved.
    if (t.play_area_changed) out.insert("play area");
    if (t.stack_changed) out.insert("stack order");
    if (t.project_changed) out.insert("project settings");
    for (const Change& c : *list) {
      if (const auto* a = std::get_if<ch::ClipAdded>(&c)) {
        add_clip_state(out, a->clip);
      } else if (const auto* r = std::get_if<ch::ClipRemoved>(&c)) {
        add_clip_state(out, r->clip);
      } else if (const auto* cc = std::get_if<ch::ClipChanged>(&c)) {
        // Both states count. A clip switched from media A to media B is tied to earlier changes
        // that touch A as well as to those that touch B.
        add_clip_state(out, cc->before);
        add_clip_state(out, cc->after);
      }
    }
  }
  return out;
}

// Entry i lists, in ascending order, the positions of earlier footprints that share at least one
// item with footprint i. Looking only at j < i gives the links a direction and rules out cycles.
// Only direct sharing is listed: for {a}, {a, b}, {b} the result is {}, {0}, {1}, so a caller that
// needs the whole chain has to follow it. The values are positions, not change ids.
std::vector<std::vector<std::size_t>> dependencies_of(std::span<const Footprint> footprints) {
  std::vector<std::vector<std::size_t>> out(footprints.size());
  for (std::size_t i = 0; i < footprints.size(); ++i)
    for (std::size_t j = 0; j < i; ++j) {
      const Footprint& a = footprints[i];
      const Footprint& b = footprints[j];
      const bool shared = std::any_of(a.begin(), a.end(),
                                      [&](const std::string& item) { return b.contains(item); });
      if (shared) out[i].push_back(j);
    }
  return out;
}

// Both halves of the tag must match, so a squashed change of another review with the same change
// id removes nothing here. With review 7, surviving 2 and squashed tags (7,1), (7,2), (8,3),
// change 1 goes while 2 and 3 stay.
void drop_squashed_review_changes(AiReview& review, std::uint64_t surviving,
                                  std::uint64_t review_id, std::span<const ReviewTag> squashed) {
  std::erase_if(review.changes, [&](const AiReviewChange& c) {
    return c.id != surviving && std::find(squashed.begin(), squashed.end(),
                                          ReviewTag{review_id, c.id}) != squashed.end();
  });
}

// A change that still has something parked stays in the review even when its id matches. An
// unknown id leaves the review as it was.
void drop_undone_review_change(AiReview& review, std::uint64_t change_id) {
  std::erase_if(review.changes,
                [&](const AiReviewChange& c) { return c.id == change_id && c.parked.empty(); });
}

}  // namespace qm_core::edit
