/*
 * Backs two tools: one lists suggested ranges for shorts, the other turns an existing short into a
 * project package of its own. Both check their arguments first, then read the open project inside
 * host.with_project and carry the result out through a captured local, since the callback itself
 * answers with a null placeholder. detach_short does the cutting on a copy: it empties the
 * timeline and refills it piece by piece through cut_copy, so the open project stays as it was.
 */
#include "tools/shorts/shorts_tools.hpp"

#include <algorithm>
#include <map>
#include <optional>

#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"
#include "qm/core/logic/shorts_suggest.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/model/clip/time_map.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/library/package/package.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/json_access.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::shorts_tools {

namespace rec = qm_core::rec;
using nlohmann::json;
using qm_core::ClipId;
using qm_core::Time;
using qm_core::model::clip::Clip;
using qm_core::model::project::Project;
namespace shorts = qm_core::model::shorts;

// The pointer only picks the overload. The tables are static, so the returned reference stays good
// after the call.
const rec::RecordDesc& describe(const SuggestOptions*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&SuggestOptions::count>("count", rec::defaulted, "How many to suggest."),
      rec::field<&SuggestOptions::min_length>("min_length", rec::defaulted,
                                              "Shortest, in microseconds."),
      rec::field<&SuggestOptions::max_length>("max_length", rec::defaulted,
                                              "Longest, in microseconds."),
  };
  static constexpr rec::RecordDesc desc{"SuggestOptions", fields, "Options of a suggestion run.",
                                        "qm_mcp::shorts_tools::SuggestOptions"};
  return desc;
}

namespace {

bool is_caption(const Clip& c) { return c.kind == qm_core::model::clip::ClipKind::Caption; }

// A copy of the clip cut to [from, to) of the timeline (inside the clip), starting at `at`.
Clip cut_copy(const Clip& clip, Time from, Time to, Time at) {
  Clip c = clip;
  // One clip can be cut into several pieces, so the copy needs an id of its own.
  c.id = ClipId::random();
  // The time lost from the front: a clip starting at 2 s and cut from 5 s has a head of 3 s. The
  // source start moves by what the time map gives for that head, not by the head itself, because
  // the two differ when the clip isn't played at normal speed.
  const std::int64_t head = from.us - clip.start.us;
  if (head > 0) {
    c.source_in = Time{clip.source_in.us + static_cast<std::int64_t>(qm_core::model::timing::source_offset(
                                               clip.time_map(), double(head)))};
    // Key times count from the clip's start. With a head of 3 s, a key at 5 s moves to 2 s, and
    // one at 1 s is kept at -2 s rather than dropped.
    for (auto& key : c.keyframes) key.time = Time{key.time.us - head};
    // A fade goes when its end of the clip was cut away; otherwise the piece would fade in at a
    // place where the long video doesn't.
    c.fade_in = Time{};
  }
  if (to < qm_core::model::timeline::clip_end(clip)) c.fade_out = Time{};
  c.start = at;
  c.duration = Time{to.us - from.us};
  return c;
}

Clip headline_clip(const shorts::ShortHeadline& headline, Time length) {
  Clip c;
  c.id = ClipId::random();
  c.kind = qm_core::model::clip::ClipKind::Title;
  c.track = qm_core::model::clip::TrackKind::Titles;
  c.start = Time{};
  // Capped at the short's length, so the title never makes the project longer than its pieces.
  c.duration = Time{std::min(headline.hold.us, length.us)};
  qm_core::model::clip::TextContent text;
  text.text = headline.text;
  text.size = 72;
  text.weight = 700;
  text.color = "#FFFFFF";
  c.content = qm_core::model::clip::ClipContent(std::move(text));
  // Fractions of the frame: 0.08 + 0.84 leaves 0.08 on the right, so the box is centred across. In
  // the middle place, 0.42 plus half of 0.16 puts its centre at 0.5.
  c.transform.x = 0.08f;
  c.transform.width = 0.84f;
  c.transform.height = 0.16f;
  c.transform.y = headline.place == shorts::HeadlinePlace::top      ? 0.08f
                  : headline.place == shorts::HeadlinePlace::middle ? 0.42f
                                                                    : 0.68f;
  return c;
}

}  // namespace

std::expected<Project, std::string> detach_short(const Project& project, const qm_core::ShortId& id) {
  const shorts::Short* s = project.timeline.find_short(id);
  if (!s) return std::unexpected(std::string("no short with that id"));
  // Starts from a full copy, so whatever isn't replaced below carries over from the long project.
  Project out = project;
  out.id = rec::Uuid::random();
  out.metadata.title = s->title.empty() ? project.metadata.title + " (short)" : s->title;
  if (s->aspect) out.aspect = *s->aspect;
  out.timeline.clips.clear();
  out.timeline.shorts.clear();
  out.timeline.play_area.reset();
  // Zooms and markers sit at the long video's times; the short's cut makes its own.
  out.timeline.zooms.clear();
  out.timeline.markers.clear();

  // Where the next piece begins in the new timeline. Pieces 10–15 s and 40–48 s begin at 0 and 5
  // s, and `at` ends at 13 s. A clip at 12–20 s meets the first piece in 12–15 s, so its copy
  // starts at 2 s and lasts 3 s.
  Time at{};
  for (const shorts::ShortPiece& piece : s->pieces) {
    // An empty or reversed range adds no clips and must not move `at`, which would otherwise stand
    // still or go back.
    if (piece.range.end <= piece.range.start) continue;
    // Made anew for each piece: a clip that appears in two pieces has two copies, and a child must
    // follow the copy in its own piece.
    std::map<ClipId, ClipId> renamed;
    const std::size_t first = out.timeline.clips.size();
    for (const Clip& clip : project.timeline.clips) {
      const Time from = std::max(clip.start, piece.range.start);
      const Time to = std::min(qm_core::model::timeline::clip_end(clip), piece.range.end);
      // A clip that only touches the piece's edge has no time in it and is left out.
      if (!(from < to)) continue;
      if (is_caption(clip) && std::holds_alternative<shorts::captions::Off>(s->captions)) continue;
      Clip c = cut_copy(clip, from, to, Time{at.us + (from.us - piece.range.start.us)});
      renamed[clip.id] = c.id;
      out.timeline.clips.push_back(std::move(c));
    }
    // Parents follow into the same piece; a parent left outside it lets its child go.
    for (std::size_t i = first; i < out.timeline.clips.size(); ++i) {
      // Done after the whole piece is copied, because a parent may come later in the clip list
      // than its child. The ids still name the long video's clips here, and `first` keeps earlier
      // pieces, already renamed, out of the lookup.
      auto& parent = out.timeline.clips[i].parent;
      if (!parent) continue;
      const auto found = renamed.find(*parent);
      if (found == renamed.end()) parent.reset();
      else parent = found->second;
    }
    // Moves by the piece's full length, not by its last clip's end, so empty time inside a piece
    // is kept.
    at = Time{at.us + (piece.range.end.us - piece.range.start.us)};
  }
  // Skipped pieces add nothing, so zero means that no piece had any length.
  if (at.us == 0) return std::unexpected(std::string("that short has no pieces to detach"));
  // Footage fills the short's shape, or fits inside it, as the short frames it.
  if (s->aspect && !(*s->aspect == project.aspect))
    for (Clip& c : out.timeline.clips)
      if (!c.content && qm_core::model::timeline::is_visual_track(c.track))
        c.fit = qm_core::model::clip::ContentFit{
            s->framing == shorts::ShortFraming::fit ? qm_core::model::clip::ImageFit::contain
                                                    : qm_core::model::clip::ImageFit::cover};
  // `at` is now the whole length of the short, which limits how long the headline stays.
  if (s->headline && !s->headline->text.empty())
    out.timeline.clips.push_back(headline_clip(*s->headline, at));
  return out;
}

Answer shorts_suggest(ToolHost& host, const json& args) {
  // The defaults go in first and given arguments replace them, so the record reader sees one
  // complete object and checks the types. Arguments with other names are not copied.
  json options = json::object();
  options["count"] = 5;
  options["min_length"] = 15'000'000;
  options["max_length"] = 60'000'000;
  for (const char* key : {"count", "min_length", "max_length"})
    if (const json* given = tools::member(args, key)) options[key] = *given;
  auto read = rec::from_tree<SuggestOptions>(options);
  if (!read) return std::unexpected(std::move(read.error().message));
  json list;
  auto ran = host.with_project([&](qm_core::edit::Document& d) -> Answer {
    qm_core::logic::shorts_suggest::SuggestRequest request;
    request.count = read->count;
    request.min_length = read->min_length;
    request.max_length = read->max_length;
    list = rec::to_tree(qm_core::logic::shorts_suggest::suggest(d.project(), request));
    return json(nullptr);
  });
  if (!ran) return std::unexpected(std::move(ran.error()));
  // Keeps the answer a list, even when no tree was filled in.
  if (list.is_null()) list = json::array();
  return dispatch::json_text_result(list);
}

Answer short_detach(ToolHost& host, const json& args) {
  const json* given = tools::member(args, "short_id");
  if (!given) return std::unexpected(std::string("short_id is required"));
  auto id = rec::from_tree<qm_core::ShortId>(*given);
  if (!id) return std::unexpected(std::string("short_id is not a short's id"));
  // Two layers: the optional is empty until the callback has run, and the expected inside holds
  // either the new project or the reason it could not be made.
  std::optional<std::expected<Project, std::string>> detached;
  auto ran = host.with_project([&](qm_core::edit::Document& d) -> Answer {
    detached = detach_short(d.project(), *id);
    return json(nullptr);
  });
  // The order of these checks matters: the host's error first, then whether the callback ran, then
  // the short's own error. Only after all three may `**detached` be read.
  if (!ran) return std::unexpected(std::move(ran.error()));
  if (!detached) return std::unexpected(std::string("no project"));
  if (!*detached) return std::unexpected(std::move(detached->error()));
  // Written once the callback has returned, from the detached copy alone.
  auto path = qm_library::package::create_project_package(host.library_folder(), **detached);
  if (!path) return std::unexpected(path.error().message());
  return dispatch::json_text_result(
      json{{"path", path->string()}, {"title", (*detached)->metadata.title}});
}

// Nothing is listed as required, because shorts_suggest fills in what is left out. The default
// lengths in the text repeat its 15'000'000 and 60'000'000 µs, so change them together.
json shorts_suggest_entry() {
  json p = json::object();
  p["count"] = json{{"type", "integer"}, {"minimum", 1}, {"maximum", 20}};
  p["min_length"] = json{{"type", "integer"}};
  p["max_length"] = json{{"type", "integer"}};
  return tools::tool_entry(
      "shorts_suggest",
      "Read-only. Suggests parts of the video to make shorts of, from the transcript (no model, "
      "no key): each starts and ends on a sentence, lasts min_length–max_length (µs, default "
      "15–60 s), and is scored 0–100 by how it opens (a question, a quick first line), how "
      "dense the speech is, how cleanly it ends and how few fillers it has. Skips what is "
      "already a short. Returns [{range, title, score, reasons}], in time order; make the ones "
      "you want with short_add. Needs a transcript (transcribe first).",
      json{{"type", "object"}, {"properties", std::move(p)}});
}

json short_detach_entry() {
  return tools::tool_entry(
      "short_detach",
      "Makes a short its own project, for a cut of its own (different layers or effects): its "
      "pieces end to end, in its shape, framed, captioned and titled as the short shows them, "
      "saved in the library. The open project keeps its short. Returns the new project's path "
      "(project_open it to edit it).",
      json{{"type", "object"},
           {"properties", {{"short_id", {{"type", "string"}}}}},
           {"required", json::array({"short_id"})}});
}

}  // namespace qm_mcp::shorts_tools
