/*
 * Reports how far the optical-flow analysis of slow motion clips is, and can wait for it. A call
 * reads its arguments into a SlowMotionStatus record, takes the project out of the host, picks the
 * clips, and asks the flow engine about each in turn. The record's description also produces the
 * input schema, so parsing and the published arguments come from one place. The waiting is done
 * after with_project has returned, on the local project, so the host's document is not in use
 * meanwhile.
 */
#include "tools/slow_motion/slow_motion_status.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "qm/core/edit/core_error.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/engine/flow/plan.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::slow_motion {

namespace rec = qm_core::rec;
namespace flow = qm_engine::flow;
using nlohmann::json;
using qm_core::model::clip::Clip;
using qm_core::model::project::Project;

// The unnamed pointer is never read; its type alone selects this overload for the record
// templates. Both tables are static because the returned reference, and the description's own link
// to `fields`, must outlive the call.
const rec::RecordDesc& describe(const SlowMotionStatus*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&SlowMotionStatus::clip_id>(
          "clip_id", rec::defaulted,
          "One clip id from project_get; omit to check every Smooth clip in the project."),
      rec::field<&SlowMotionStatus::wait>(
          "wait", rec::defaulted, "Wait until analysis is ready (up to 45 s) before returning."),
  };
  static constexpr rec::RecordDesc desc{
      "SlowMotionStatus", fields,
      "Checks where Smooth slow motion's optical-flow analysis is for one clip or every\n"
      "Smooth clip in the project (starting any missing search in the background). Pass\n"
      "`wait: true` to wait until the analysis is ready before calling `render_frame`.",
      "qm_core::actions::SlowMotionStatus", rec::record_strict};
  return desc;
}

// There is no default case, so a compiler can warn when a new state is added. not_needed leaves
// the switch and shares the last return with any value outside the enum.
std::string_view state_name(flow::ClipFlow state) {
  switch (state) {
    case flow::ClipFlow::running:
      return "running";
    case flow::ClipFlow::ready:
      return "ready";
    case flow::ClipFlow::failed:
      return "failed";
    case flow::ClipFlow::not_needed:
      break;
  }
  return "not_needed";
}

// The pointers lead into project.timeline.clips, so they hold only while that project lives and
// its clip list is unchanged.
std::expected<std::vector<const Clip*>, std::string> slow_motion_clips(
    const SlowMotionStatus& request, const Project& project) {
  std::vector<const Clip*> out;
  if (request.clip_id) {
    for (const Clip& c : project.timeline.clips)
      if (c.id == *request.clip_id) return std::vector<const Clip*>{&c};
    return std::unexpected(qm_core::edit::CoreError::not_found("clip", *request.clip_id).message());
  }
  for (const Clip& c : project.timeline.clips)
    if (c.slow_motion == qm_core::model::clip::SlowMotion::Smooth) out.push_back(&c);
  // The empty braces select the default less-than; the sort moves pointers and compares the start
  // times they lead to.
  std::ranges::stable_sort(out, {}, [](const Clip* c) { return c->start.us; });
  return out;
}

Answer slow_motion_status(ToolHost& host, const json& args) {
  // Null arguments are read as an empty object, so a call with none at all checks every Smooth
  // clip.
  auto request = rec::from_tree<SlowMotionStatus>(args.is_null() ? json::object() : args);
  if (!request) return std::unexpected("arguments: " + request.error().message);
  // This local must outlive the loop below, because the clip pointers lead into it. The callback
  // only fills it and answers null to say that it worked.
  std::optional<Project> project;
  auto taken = host.with_project([&](qm_core::edit::Document& d) -> Answer {
    project = d.project();
    return json(nullptr);
  });
  if (!taken) return std::unexpected(std::move(taken.error()));
  // The optional is filled only when the callback ran, so it is tested before being dereferenced.
  if (!project) return std::unexpected(std::string("no project open"));
  auto clips = slow_motion_clips(*request, *project);
  if (!clips) return std::unexpected(std::move(clips.error()));

  // Stays true when there are no clips to report: a project without Smooth clips answers ready
  // with an empty list.
  bool ready = true;
  json items = json::array();
  for (const Clip* c : *clips) {
    // Asking starts the analysis of whatever the clip still lacks.
    const flow::ClipStatus s = request->wait
                                   ? flow::wait_clip(*project, *c, std::chrono::seconds(45))
                                   : flow::clip_status(*project, *c);
    // The engine's own progress counts only while running. A ready clip reports 1, and a failed
    // one or one that needs no analysis reports 0, so progress has to be read together with state.
    const double progress = s.status == flow::ClipFlow::running ? double(s.progress)
                            : s.status == flow::ClipFlow::ready ? 1.0
                                                                : 0.0;
    // A clip that needs no analysis does not hold back `ready`; a failed one does, as its analysis
    // is not there to render with.
    if (s.status == flow::ClipFlow::running || s.status == flow::ClipFlow::failed) ready = false;
    items.push_back(json{{"clip_id", c->id.to_string()},
                         {"state", std::string(state_name(s.status))},
                         {"progress", progress}});
  }
  return dispatch::json_text_result(json{{"ready", ready}, {"clips", std::move(items)}});
}

json slow_motion_status_entry() {
  return tools::tool_entry(
      "slow_motion_status",
      "Checks where Smooth slow motion's optical-flow analysis is for one clip (`clip_id`) or "
      "every Smooth clip in the project, starting any missing search in the background. Pass "
      "`wait: true` to wait until the analysis is ready (up to 45 s) before calling "
      "`render_frame`.",
      [] {
        // The schema comes from the same record that parses the call. The two erased keys belong
        // to a schema standing on its own and are not needed inside a tool entry.
        json schema = rec::root_schema<SlowMotionStatus>();
        schema.erase("$schema");
        schema.erase("title");
        return schema;
      }());
}

}  // namespace qm_mcp::slow_motion
