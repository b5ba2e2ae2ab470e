/*
 * Works out the edit changes that make, alter, copy and delete shorts. The project comes in const,
 * so a body leaves it as it was and returns a list of changes. Bodies that edit an existing short
 * look it up, change a copy and hand both states to commit_short, which checks the limits. A
 * failed lookup or check returns an error in place of the list, so a request is worked out whole
 * or refused whole.
 */
#include "commands/body.hpp"
#include "qm/core/commands/short/short_add.hpp"
#include "qm/core/commands/short/short_delete.hpp"
#include "qm/core/commands/short/short_duplicate.hpp"
#include "qm/core/commands/short/short_modify.hpp"
#include "qm/core/commands/short/short_piece_add.hpp"
#include "qm/core/commands/short/short_piece_modify.hpp"
#include "qm/core/commands/short/short_piece_remove.hpp"
#include "qm/core/commands/short/short_piece_split.hpp"
#include "qm/core/commands/short/short_pieces_reorder.hpp"
#include "qm/core/commands/short/shorts_from_markers.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "commands/text_cleanup.hpp"
#include "qm/core/model/project/check.hpp"
#include "qm/core/model/project/list_walks.hpp"
#include "qm/core/model/project/piece_lists.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::shorts {

namespace {

using edit::CoreError;
using model::shorts::Short;
using model::shorts::ShortPiece;

// In microseconds, so 1 s: a marker stretch shorter than this makes no short, while one of exactly
// 1 s does.
constexpr std::int64_t shortest_part_from_markers = 1'000'000;

std::unexpected<CoreError> invalid(std::string reason) {
  return std::unexpected(CoreError::invalid(std::move(reason)));
}

// Gives a pointer to the project's own short. Callers read through it and copy the short before
// changing anything, which also keeps the old state at hand for the change record.
std::expected<const Short*, CoreError> find_short(const Project& project, const ShortId& id) {
  const Short* s = project.timeline.find_short(id);
  if (!s) return std::unexpected(CoreError::not_found("short", id));
  return s;
}

// The position also holds in a fresh copy of the short, since copying keeps the order of pieces.
// It stops being valid once pieces are inserted or erased.
std::expected<std::size_t, CoreError> piece_index(const Short& s, const PieceId& id) {
  for (std::size_t i = 0; i < s.pieces.size(); ++i)
    if (s.pieces[i].id == id) return i;
  return std::unexpected(CoreError::not_found("piece", id));
}

std::string range_order_reason(Time start, Time end) {
  return fmt::format("range end ({}) must be after start ({})", end.us, start.us);
}

// Every change of a short goes through here: the changed short must keep the limits, and an
// unchanged one records nothing.
Result commit_short(const Project& project, const Short& before, Short after) {
  // The check comes before the comparison, so even a request that changes nothing is refused when
  // the short breaks the limits of the present timeline.
  if (auto ok = model::shorts::check(after, project.timeline.duration()); !ok)
    return std::unexpected(std::move(ok.error()));
  std::vector<edit::Change> list;
  // An empty list is a success, not an error.
  if (after == before) return list;
  // Both states go into the change; the old one is copied because it still belongs to the project.
  list.emplace_back(edit::change::ShortChanged{before, std::move(after)});
  return list;
}

Result added(const Project& project, Short s) {
  if (auto ok = model::shorts::check(s, project.timeline.duration()); !ok)
    return std::unexpected(std::move(ok.error()));
  std::vector<edit::Change> list;
  list.emplace_back(edit::change::ShortAdded{std::move(s)});
  return list;
}

std::string numbered_title(std::size_t n) { return fmt::format("Short {}", n); }

}  // namespace

namespace short_add {

Result run(const Project& project, const ShortAdd& args) {
  if (args.pieces.empty()) return invalid("pieces must list at least one item");
  Short s;
  // A missing title and a blank one both end as an empty view, so the next line handles them
  // alike. The view points into args, which outlives it.
  const std::string_view given = args.title ? text::trim_space(*args.title) : std::string_view{};
  // The number is the count of shorts plus one: with three shorts in the project, an untitled
  // fourth becomes "Short 4".
  s.title = given.empty() ? numbered_title(project.timeline.shorts.size() + 1) : std::string(given);
  s.id = ShortId::random();
  std::vector<std::pair<Time, Time>> ranges;
  for (const PieceSpan& span : args.pieces) ranges.emplace_back(span.start, span.end);
  // Turns the plain start and end pairs into pieces, or gives the error that is passed on below.
  auto pieces = model::shorts::pieces_from_ranges(ranges);
  if (!pieces) return std::unexpected(std::move(pieces.error()));
  s.pieces = std::move(*pieces);
  // A blank headline counts as none. Other text is kept with its outer spaces, which
  // project_for_short trims when it makes the text clip.
  if (args.headline && !text::trim_space(args.headline->text).empty()) s.headline = args.headline;
  // May stay unset, which project_for_short reads as the project's own shape.
  s.aspect = args.aspect;
  if (args.framing) s.framing = *args.framing;
  if (args.captions) s.captions = *args.captions;
  return added(project, std::move(s));
}

}  // namespace short_add

namespace short_delete {

Result run(const Project& project, const ShortDelete& args) {
  if (args.short_ids.empty()) return invalid("short_ids must list at least one item");
  std::vector<edit::Change> list;
  for (const ShortId& id : args.short_ids) {
    // One unknown id refuses the whole request, including the ids already gone through.
    auto s = find_short(project, id);
    if (!s) return std::unexpected(std::move(s.error()));
    // Carries a full copy of the short, not just its id.
    list.emplace_back(edit::change::ShortRemoved{**s});
  }
  return list;
}

}  // namespace short_delete

namespace short_duplicate {

Result run(const Project& project, const ShortDuplicate& args) {
  auto found = find_short(project, args.short_id);
  if (!found) return std::unexpected(std::move(found.error()));
  const Short& source = **found;
  Short copy = source;
  copy.id = ShortId::random();
  // Pieces are looked up by id, so the copy's pieces get their own ids instead of sharing those of
  // the source.
  for (ShortPiece& piece : copy.pieces) piece.id = PieceId::random();
  if (args.aspect) {
    copy.aspect = args.aspect;
    // The shape is put after the title so that versions of one short can be told apart; without a
    // new shape, "Intro" becomes "Intro copy".
    copy.title = fmt::format("{} {}", source.title, args.aspect->fmt());
  } else {
    copy.title = fmt::format("{} copy", source.title);
  }
  // A copy of a short that no longer fits the timeline is made all the same.
  std::vector<edit::Change> list;
  list.emplace_back(edit::change::ShortAdded{std::move(copy)});
  return list;
}

}  // namespace short_duplicate

namespace short_modify {

Result run(const Project& project, const ShortModify& args) {
  auto found = find_short(project, args.short_id);
  if (!found) return std::unexpected(std::move(found.error()));
  // Starts from the present state, so an argument left out keeps its field as it is.
  Short s = **found;
  if (args.title) {
    const std::string_view title = text::trim_space(*args.title);
    // Unlike short_add, which falls back to a numbered title, a blank title is an error here.
    if (title.empty()) return invalid("a short needs a title");
    s.title = std::string(title);
  }
  if (args.aspect) s.aspect = args.aspect;
  if (args.framing) s.framing = *args.framing;
  if (args.included) s.included = *args.included;
  if (args.captions) s.captions = *args.captions;
  // Three cases: no headline argument keeps the old one, blank text removes it, and other text
  // replaces it together with its place and hold.
  if (args.headline) {
    const std::string_view words = text::trim_space(args.headline->text);
    if (words.empty()) {
      s.headline.reset();
    } else {
      s.headline = model::shorts::ShortHeadline{std::string(words), args.headline->place,
                                                args.headline->hold};
    }
  }
  return commit_short(project, **found, std::move(s));
}

}  // namespace short_modify

namespace short_piece_add {

Result run(const Project& project, const ShortPieceAdd& args) {
  auto found = find_short(project, args.short_id);
  if (!found) return std::unexpected(std::move(found.error()));
  // Equal times are refused too, so a piece of no length cannot be added.
  if (args.end <= args.start) return invalid(range_order_reason(args.start, args.end));
  Short s = **found;
  ShortPiece piece{PieceId::random(), Range{args.start, args.end}};
  // With three pieces, index 1 puts the new one between the first and second. An index of 3 or
  // more, or none, puts it at the end.
  if (args.index && *args.index < s.pieces.size())
    s.pieces.insert(s.pieces.begin() + static_cast<std::ptrdiff_t>(*args.index), std::move(piece));
  else
    s.pieces.push_back(std::move(piece));
  return commit_short(project, **found, std::move(s));
}

}  // namespace short_piece_add

namespace short_piece_modify {

Result run(const Project& project, const ShortPieceModify& args) {
  auto found = find_short(project, args.short_id);
  if (!found) return std::unexpected(std::move(found.error()));
  auto at = piece_index(**found, args.piece_id);
  if (!at) return std::unexpected(std::move(at.error()));
  Short s = **found;
  // Refers to the piece inside the copy, so the short that commit_short compares against stays
  // unchanged.
  Range& range = s.pieces[*at].range;
  const Time start = args.start.value_or(range.start);
  const Time end = args.end.value_or(range.end);
  // Checked after the missing side is filled in from the piece: moving only the start of a 2 s to
  // 5 s piece to 6 s is refused, as the end stays at 5 s.
  if (end <= start) return invalid(range_order_reason(start, end));
  range = Range{start, end};
  return commit_short(project, **found, std::move(s));
}

}  // namespace short_piece_modify

namespace short_piece_remove {

Result run(const Project& project, const ShortPieceRemove& args) {
  if (args.piece_ids.empty()) return invalid("piece_ids must list at least one item");
  auto found = find_short(project, args.short_id);
  if (!found) return std::unexpected(std::move(found.error()));
  // Ids are checked against the unchanged short before anything is erased. An unknown one refuses
  // the request, and a repeated one is found each time and does no harm.
  for (const PieceId& id : args.piece_ids)
    if (auto at = piece_index(**found, id); !at) return std::unexpected(std::move(at.error()));
  Short s = **found;
  std::erase_if(s.pieces, [&](const ShortPiece& p) {
    return std::find(args.piece_ids.begin(), args.piece_ids.end(), p.id) != args.piece_ids.end();
  });
  if (s.pieces.empty())
    return invalid("a short keeps at least one piece: delete the short with short_delete");
  return commit_short(project, **found, std::move(s));
}

}  // namespace short_piece_remove

namespace short_piece_split {

Result run(const Project& project, const ShortPieceSplit& args) {
  auto found = find_short(project, args.short_id);
  if (!found) return std::unexpected(std::move(found.error()));
  auto at = piece_index(**found, args.piece_id);
  if (!at) return std::unexpected(std::move(at.error()));
  Short s = **found;
  // A copy, not a reference: the end is overwritten below, and the second half still needs the old
  // one.
  const Range range = s.pieces[*at].range;
  // Both comparisons are strict, so neither half can be empty.
  if (!(range.start < args.at && args.at < range.end))
    return invalid("the split must fall inside the piece");
  s.pieces[*at].range.end = args.at;
  // The first half keeps the old id and the second gets a new one right after it. A piece of 2 s
  // to 8 s split at 5 s becomes 2 s to 5 s and 5 s to 8 s.
  s.pieces.insert(s.pieces.begin() + static_cast<std::ptrdiff_t>(*at) + 1,
                  ShortPiece{PieceId::random(), Range{args.at, range.end}});
  return commit_short(project, **found, std::move(s));
}

}  // namespace short_piece_split

namespace short_pieces_reorder {

Result run(const Project& project, const ShortPiecesReorder& args) {
  auto found = find_short(project, args.short_id);
  if (!found) return std::unexpected(std::move(found.error()));
  const Short& before = **found;
  std::vector<PieceId> distinct = args.piece_ids;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  // For pieces A, B, C the first test refuses A, B, B (two distinct ids), and the second refuses
  // A, B, C, C (three distinct, four given). A foreign id in place of C passes both counts and is
  // left to pieces_by_id.
  if (distinct.size() != before.pieces.size() || distinct.size() != args.piece_ids.size())
    return invalid("piece_ids must list every piece of the short once");
  auto pieces = model::shorts::pieces_by_id(args.piece_ids, before.pieces);
  if (!pieces) return std::unexpected(std::move(pieces.error()));
  Short s = before;
  s.pieces.clear();
  // These pointers lead into the pieces of the old short, so clearing the copy's list did not
  // disturb them.
  for (const auto* piece : *pieces) s.pieces.push_back(*piece);
  return commit_short(project, before, std::move(s));
}

}  // namespace short_pieces_reorder

namespace shorts_from_markers {

using model::marker::Marker;
using model::marker::MarkerKind;

Result run(const Project& project, const ShortsFromMarkers& args) {
  const Time timeline_end = project.timeline.duration();
  std::vector<const Marker*> candidates =
      model::markers_of_kind(project.timeline.markers, args.kind);
  // Equal times are settled by id, so the same markers give the same order, and with it the same
  // numbering.
  std::stable_sort(candidates.begin(), candidates.end(), [](const Marker* a, const Marker* b) {
    if (a->time != b->time) return a->time < b->time;
    return a->id < b->id;
  });
  const std::vector<const Marker*> chapters = model::chapter_markers(candidates);

  // Continues from the shorts already there and rises for titled markers too: with two shorts
  // present, a titled marker uses up 3 and an untitled one after it becomes "Short 4".
  std::size_t counter = project.timeline.shorts.size();
  std::vector<edit::Change> list;
  for (const Marker* m : candidates) {
    Time end{};
    // A marker's own range comes first, even for a chapter, and is cut at the end of the timeline.
    if (m->range_end && *m->range_end > m->time) {
      end = std::min(*m->range_end, timeline_end);
    } else if (m->kind == MarkerKind::chapter) {
      // A chapter runs to the next later chapter, the last one to the end. In a 40 s timeline,
      // chapters at 0, 10 and 25 s give 0 to 10, 10 to 25 and 25 to 40. Chapters at the same time
      // share one end.
      end = timeline_end;
      for (const Marker* c : chapters)
        if (c->time > m->time) {
          end = c->time;
          break;
        }
    } else {
      // Other markers without a usable range mark a point, which has no length to make a piece
      // from.
      continue;
    }
    const Time start = m->time;
    // The start is never negative here, so the length cannot overflow.
    if (start.us < 0 || end <= start || end.us - start.us < shortest_part_from_markers) continue;
    ++counter;
    Short s;
    s.id = ShortId::random();
    const std::string_view title = text::trim_space(m->title);
    s.title = title.empty() ? numbered_title(counter) : std::string(title);
    s.pieces.push_back(ShortPiece{PieceId::random(), Range{start, end}});
    s.aspect = args.aspect;
    // One short that breaks the limits refuses the whole batch, whereas a stretch that is too
    // short was merely skipped above.
    if (auto ok = model::shorts::check(s, timeline_end); !ok)
      return std::unexpected(std::move(ok.error()));
    list.emplace_back(edit::change::ShortAdded{std::move(s)});
  }
  if (list.empty())
    return invalid("no chapter or range marker long enough (1 s) to make a short from");
  return list;
}

}  // namespace shorts_from_markers

}  // namespace qm_core::commands::shorts
