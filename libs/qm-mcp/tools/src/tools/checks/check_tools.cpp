/*
 * Answers four checking tools by reading their JSON arguments, running the matching check on a
 * copy of the project and wrapping the findings as a JSON text result. Three of them only report.
 * `design_review` can also turn its findings into commands, and with both `fix` and `apply` it
 * runs them on the live document, then folds the steps together when words were lifted too. The
 * `_entry` functions describe the tools and their arguments to the caller.
 */
#include "tools/checks/check_tools.hpp"

#include <limits>
#include <optional>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"
#include "qm/core/logic/loop_check.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/design_review/design_fix.hpp"
#include "tools/design_review/project_steps.hpp"
#include "tools/design_review/readable_words.hpp"
#include "tools/design_review/review.hpp"
#include "tools/design_review/review_brief.hpp"
#include "tools/checks/export_check.hpp"
#include "tools/checks/layout.hpp"
#include "tools/shared/batch_steps.hpp"
#include "tools/host/project_steps.hpp"
#include "tools/json_access.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::check_tools {

namespace rec = qm_core::rec;
using nlohmann::json;
using qm_core::Time;
using qm_core::model::project::Project;

namespace {

// A whole number of microseconds; anything else counts as absent.
std::optional<std::int64_t> integer_arg(const json& args, std::string_view name) {
  // A missing argument and one of the wrong type both come back as none, so callers fall back to
  // their default instead of failing.
  const json* v = tools::member(args, name);
  if (!v) return std::nullopt;
  // Must come before the signed test, which is also true for unsigned values: 2^63 read as signed
  // would turn negative, whereas here it is capped at the largest int64.
  if (v->is_number_unsigned()) {
    const std::uint64_t u = v->get<std::uint64_t>();
    return static_cast<std::int64_t>(
        std::min<std::uint64_t>(u, std::numeric_limits<std::int64_t>::max()));
  }
  if (v->is_number_integer()) return v->get<std::int64_t>();
  return std::nullopt;
}

// A flag read as given, else its default.
bool flag(const json& args, std::string_view name, bool fallback) {
  // A value that isn't a boolean gives the fallback, not an error; `design_review` therefore
  // rejects such values before it gets here.
  const json* v = tools::member(args, name);
  return v && v->is_boolean() ? v->get<bool>() : fallback;
}

// No "required" list is written, so every argument of these tools is optional.
json object_schema(json properties) {
  return json{{"type", "object"}, {"properties", std::move(properties)}};
}

}  // namespace

Answer export_check(ToolHost& host, const json& args) {
  // Filled inside the callback and used after it, so the slow checks run on a copy and not while
  // the document is held by `with_project`.
  std::optional<Project> project;
  auto taken = host.with_project([&](qm_core::edit::Document& d) -> Answer {
    project = d.project();
    // The null only signals success; the project itself leaves through the captured variable.
    return json(nullptr);
  });
  if (!taken) return std::unexpected(std::move(taken.error()));
  if (!project) return std::unexpected(std::string("No project is open."));
  // The argument is the opposite of what `run_export_check` takes: quick true becomes full false,
  // and a missing `quick` means a full check.
  const bool quick = tools::true_member(args, "quick");
  const auto issues =
      export_check::run_export_check(*project, !quick, layout_check::host_frames(host));
  return dispatch::json_text_result(
      json{{"count", issues.size()}, {"issues", export_check::to_json(issues)}});
}

Answer layout_check(ToolHost& host, const json& args) {
  const auto start = integer_arg(args, "start");
  const auto end = integer_arg(args, "end");
  // Stays empty when neither bound is given. One bound alone is completed: only `start` runs to
  // the largest time, and only `end` begins at 0.
  std::optional<qm_core::Range> range;
  if (start || end)
    range = qm_core::Range{Time{start.value_or(0)},
                           Time{end.value_or(std::numeric_limits<std::int64_t>::max())}};
  auto project = steps::project_copy(host, "layout_check");
  if (!project) return std::unexpected(std::move(project.error()));
  const auto issues = layout_check::check_layout(*project, range, layout_check::host_frames(host));
  // `clean` is derived from the same list, so it is true exactly when `issues` is empty.
  return dispatch::json_text_result(
      json{{"issues", layout_check::to_json(issues)}, {"clean", issues.empty()}});
}

Answer loop_check(ToolHost& host, const json& args) {
  auto project = steps::project_copy(host, "loop_check");
  if (!project) return std::unexpected(std::move(project.error()));
  // Each end falls back on its own: `from` to the play area's start or 0, `to` to the play area's
  // end or the timeline's length. A call may give one and leave the other.
  const auto& area = project->timeline.play_area;
  const std::int64_t from = integer_arg(args, "from").value_or(area ? area->start.us : 0);
  const std::int64_t to =
      integer_arg(args, "to").value_or(area ? area->end.us : project->timeline.duration().us);
  // Also catches an empty timeline without a play area, where both defaults are 0.
  if (to <= from) return std::unexpected(std::string("loop_check: `to` must be after `from`"));
  const auto issues = qm_core::logic::loop_check_issues(*project, Time{from}, Time{to});
  return dispatch::json_text_result(json{
      {"from", from}, {"to", to}, {"issues", rec::to_tree(issues)}, {"joins", issues.empty()}});
}

Answer design_review(ToolHost& host, const json& args) {
  // A switch given as anything but true or false would be read as off and the review would
  // quietly do less than asked.
  for (const char* key : {"layout", "fix", "apply", "remember"})
    if (const json* v = tools::member(args, key); v && !v->is_boolean() && !v->is_null())
      return std::unexpected(
          fmt::format("design_review: {} must be true or false (got {})", key, v->dump()));
  auto project = steps::project_copy(host, "design_review");
  if (!project) return std::unexpected(std::move(project.error()));
  const bool layout = flag(args, "layout", true);
  std::optional<std::string> brief;
  if (const std::string* b = tools::text_member(args, "brief")) brief = *b;
  const layout_check::FrameSource frames = layout_check::host_frames(host);

  // Without `fix` the review itself is the answer and `apply` is not looked at.
  if (!tools::true_member(args, "fix")) {
    // Remembering is on unless the call turns it off, because a later review compares against the
    // videos recorded here.
    const bool remember = flag(args, "remember", true);
    auto issues = design_review::review(*project, layout, remember, frames);
    return dispatch::json_text_result(review_brief::compose(*project, std::move(issues), brief));
  }
  // A review for fixing is never remembered; the fixes come from the findings the request keeps.
  auto kept = review_brief::classify(*project,
                                     design_review::review(*project, layout, false, frames), brief)
                  .kept;
  // Commands are collected for all kept findings first, so listing them and applying them start
  // from the same set.
  std::vector<qm_core::commands::CommandCall> calls;
  // Words too faint on what is drawn under them get their own colour lifted, measured on the
  // drawn frames, in the same undo step.
  std::set<std::string> faint;
  // One finding can add to both lists: a contrast issue may yield commands and also puts its clips
  // in `faint`. The set keeps a clip named by several issues once.
  for (const auto& issue : kept) {
    for (auto& c : design_fix::fix_commands(*project, issue)) calls.push_back(std::move(c));
    if (issue.rule == "contrast") faint.insert(issue.clip_ids.begin(), issue.clip_ids.end());
  }
  // With nothing to change, `apply` falls through to the listing below and answers with a count of
  // 0, leaving the document alone.
  if (tools::true_member(args, "apply") && (!calls.empty() || !faint.empty())) {
    // Counted before the list is moved into the batch, after which its size could no longer be
    // relied on.
    const std::size_t count = calls.size();
    // Read before the first edit, so that the later fold reaches back over both the batch and the
    // lifted words.
    auto mark = project_steps::read_undo_mark(host);
    if (!mark) return std::unexpected(std::move(mark.error()));
    auto applied = host.with_project(dispatch::design_fixes_batch(std::move(calls)));
    if (!applied) return std::unexpected(std::move(applied.error()));
    json answer{{"applied", count}};
    // Lifting comes after the batch because it measures drawn frames, which must already show the
    // other fixes. It makes further edits of its own, and only then is folding back to the mark
    // needed.
    if (!faint.empty()) {
      auto lifted = design_fix::lift_faint_words(host, faint);
      if (!lifted) return std::unexpected(std::move(lifted.error()));
      auto folded = host.with_project([&](qm_core::edit::Document& d) {
        return project_steps::step_squash_labelled(d, *mark, "Design fixes");
      });
      if (!folded) return std::unexpected(std::move(folded.error()));
      answer["lifted"] = *lifted;
    }
    // Announced once, after the last edit, so listeners see the finished state and not the one
    // between batch and lift.
    host.project_changed();
    return dispatch::json_text_result(answer);
  }
  // A dry run: the commands are written out in the order they would run, and the document isn't
  // touched.
  json listed = json::array();
  for (const auto& c : calls) listed.push_back(c.to_value());
  json answer{{"would_change", calls.size()}, {"calls", std::move(listed)}};
  // Listed apart from `calls` because the lift has no command until it measures frames;
  // `would_change` doesn't count these clips.
  if (!faint.empty()) answer["faint_words"] = faint;
  return dispatch::json_text_result(answer);
}

json export_check_entry() {
  return tools::tool_entry(
      "export_check",
      "The edit check the Export dialog runs before exporting: what a viewer would trip over, "
      "measured (never taste). Kinds: contrast (words too faint on what's behind them), "
      "text_off_frame (a title running off the frame), face_covered (a caption or card over the "
      "speaker's face), cut_flash (a blink of background at a cut, or a clip a frame or two "
      "long), clipped_word (a cut through the middle of a spoken word), loudness (sound with no "
      "loudness target: project_set_presentation {mix: {loudness: -14}} levels it), clipping "
      "(a sound file cut off at full scale, so distorted; not in a quick check), cloud_media "
      "(footage on a cloud or network drive: the export downloads it as it goes, so it can take "
      "longer; text names the drives; not in a quick check). Each issue has at_us, clip_ids and "
      "the words involved. Changes nothing; renders frames, so it takes a moment on long videos. "
      "`quick: true` skips the rendered checks (contrast, text_off_frame).",
      object_schema(json{{"quick", {{"type", "boolean"}}}}));
}

json layout_check_entry() {
  return tools::tool_entry(
      "layout_check",
      "Checks the layout before you export (and after big changes): text that runs off the "
      "frame or into its 4% edge margin, text taller than its box, titles on top of each other, "
      "and words too faint against what's behind them (WCAG contrast; 3:1 for big text, 4.5:1 "
      "for small). Only moments when layers are at rest count (entrances and exits are "
      "skipped). Returns each problem once with its clip_id, words, start/end (µs) and what to "
      "do; an empty list means it's clean. `start`/`end` (µs) check part of the timeline.",
      object_schema(json{{"start", {{"type", "integer"}}}, {"end", {{"type", "integer"}}}}));
}

json loop_check_entry() {
  return tools::tool_entry(
      "loop_check",
      "Checks that a stretch of the timeline loops cleanly: each layer's place, size, turn, "
      "tilt, opacity, blur and draw-on are compared at the loop's start and end (with pivots, "
      "parents and group motion), and everything that would jump when it plays round is listed "
      "with its clip_id, what jumps, the two values and what to do. Layers that show at only one "
      "end and video footage (whose last frame isn't its first) are listed too. `from`/`to` (µs) "
      "default to the play area, or the whole timeline. An empty list means the loop joins.",
      object_schema(json{{"from", {{"type", "integer"}}}, {"to", {{"type", "integer"}}}}));
}

// The defaults live in the handler, not in this schema: `layout` and `remember` count as true when
// left out, `fix` and `apply` as false.
json design_review_entry() {
  json p = json::object();
  p["brief"] = json{
      {"type", "string"},
      {"description", "The person's request in their words (look, music, pace); notes count too."}};
  p["layout"] = json{{"type", "boolean"}};
  p["fix"] = json{{"type", "boolean"},
                  {"description", "Show the commands that settle the notes marked auto."}};
  p["apply"] =
      json{{"type", "boolean"}, {"description", "With fix: make those changes, one undo step."}};
  p["remember"] =
      json{{"type", "boolean"},
           {"description", "false: don't record this video for the repeats-a-recent-one note."}};
  return tools::tool_entry(
      "design_review",
      "Designer review of the project: copy, fonts, colours, scale, readability, black/still "
      "frames, pacing, sound, ending, textures, repetition, and layout_check. Returns score, "
      "grade (A = finished), `defects`, `suggestions`, and `set_aside`. Fix defects, then "
      "high/medium suggestions. `layout: false` skips rendered layout check.",
      object_schema(std::move(p)));
}

}  // namespace qm_mcp::check_tools
