// The spec module's three tools. project_apply finds the spec's media files first, outside the
// project, then builds the whole spec inside one project access as one undo step; a failure takes
// the step back. project_examples gives three specs to start from; project_spec reads the open
// project back in the same form.
#include "tools/spec/spec_tools.hpp"

#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/shared/batch_steps.hpp"
#include "tools/json_access.hpp"
#include "tools/modules/document_steps.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::spec {

using nlohmann::json;
using qm_core::edit::Document;

namespace {

// Both views point at string literals, which live as long as the program, so an Example can be
// constexpr and owns no memory. A view onto a temporary string would dangle here.
struct Example {
  std::string_view what;
  // The compiler sees plain text, so a JSON mistake shows up only when examples() parses it. The
  // raw literal ends at the first closing parenthesis followed by a double quote, so the spec text
  // can't contain that pair.
  std::string_view spec;  // JSON text
};

// Array order is the order project_examples answers in. Times are microseconds: the first spec's
// scenes last 2.2 + 3 + 3 + 3 = 11.2 s. The card's layers start at different times but end
// together, so a later start needs a shorter duration: 400000 + 4600000 and 1000000 + 4000000 both
// give 5000000. A key under layouts has to match the group name on its layers, as "hook" and
// "card" do. Each spec sets replace, so applying one clears the timeline first.
constexpr Example kExamples[] = {
    {"SaaS launch reel (9:16): hook, proof, product UI chart, logo outro",
     R"({"replace":true,"aspect":"9:16","background":"#0B0B12","layouts":{"hook":{"direction":"column","gap":24,"align":"center"}},
"scenes":[
 {"name":"Hook","duration":2200000,"layers":[
  {"type":"icon","icon":"sparkles","color":"#FFD23F","group":"hook","x":0.42,"y":0.3,"width":0.16,"height":0.09,"expressions":[{"kind":"oscillate","property":"rotation","amount":8,"period":2000000}]},
  {"type":"text","text":"Edit videos by editing text","size":120,"weight":800,"group":"hook","x":0.08,"y":0.4,"width":0.84,"height":0.2,"animator":{"unit":"word","y":40,"stagger":60000}}
 ]},
 {"name":"Proof","duration":3000000,"layers":[
  {"type":"code","preset":"stat-counter","vars":{"value":"12480","suffix":"+","label":"Videos shipped this month"}}
 ]},
 {"name":"Chart","duration":3000000,"layers":[
  {"type":"code","preset":"bar-chart","vars":{"title":"Hours saved per week","labels":"Jan, Feb, Mar, Apr","values":"4, 7, 9, 14","prefix":"","suffix":"h"}}
 ]},
 {"name":"Outro","duration":3000000,"layers":[
  {"type":"code","preset":"logo-outro","vars":{"name":"Quillmont","tagline":"Record once. Ship everywhere."}}
 ]}
]})"},
    {"Sale promo (16:9): kinetic headline, price drop, promo code",
     R"({"replace":true,"aspect":"16:9","background":"#0A0A0F",
"scenes":[
 {"duration":2200000,"layers":[
  {"type":"code","preset":"headline-slam","vars":{"words":"WEEKEND, MEGA, SALE"}}
 ]},
 {"duration":3000000,"layers":[
  {"type":"code","preset":"price-drop","vars":{"product":"Bomber Jacket","was":"129","now":"79"}}
 ]},
 {"duration":4000000,"layers":[
  {"type":"code","preset":"promo-code","vars":{"code":"WEEKEND30","discount":"30%"}}
 ]}
]})"},
    {"Feature list card (1:1): a frame with auto layout and line icons",
     R"({"replace":true,"aspect":"1:1","background":"#101014","layouts":{"card":{"direction":"column","gap":28,"padding":56,"align":"start"}},
"layers":[
 {"type":"shape","shape":"rectangle","fill":"#1C1C24","corner_radius":40,"group":"card","start":0,"duration":5000000,"x":0.1,"y":0.12,"width":0.8,"height":0.76},
 {"type":"text","text":"Why teams switch","size":72,"weight":800,"align":"left","group":"card","start":0,"duration":5000000,"x":0.15,"y":0.18,"width":0.7,"height":0.1},
 {"type":"text","text":"Captions in your voice, in seconds","size":44,"align":"left","group":"card","start":400000,"duration":4600000,"x":0.15,"y":0.32,"width":0.7,"height":0.08},
 {"type":"text","text":"Zooms that follow every click","size":44,"align":"left","group":"card","start":700000,"duration":4300000,"x":0.15,"y":0.42,"width":0.7,"height":0.08},
 {"type":"text","text":"One spec, every format","size":44,"align":"left","group":"card","start":1000000,"duration":4000000,"x":0.15,"y":0.52,"width":0.7,"height":0.08}
]})"},
};

// Runs in a fixed order: check the argument, resolve media, edit the project, notify the host,
// wrap the answer. Each failure returns at once, so later stages can rely on the earlier ones.
Answer project_apply(ToolHost& host, const json& args) {
  const json* spec = tools::member(args, "spec");
  // A missing spec and an explicit null get the same error. An empty object passes this check and
  // goes on to the later stages.
  if (!spec || spec->is_null()) return std::unexpected(std::string("spec is required"));
  // An unusable media file ends the call here, before with_project, so there is no edit to take
  // back.
  auto media = media_prepass(host, *spec);
  if (!media) return std::unexpected(std::move(media.error()));
  // build_spec leaves its earlier commands in place when it fails, so it has to run inside
  // all_or_nothing. If scenes[1].layers[2] fails, scenes[0] and the two layers before it were
  // already handled, and the wrapper undoes them. The lambda holds references to args and media,
  // which both outlive this call.
  auto answer = host.with_project(
      dispatch::all_or_nothing([&](Document& d) { return build_spec(d, *spec, *media); }));
  if (!answer) return answer;
  // Reached only after a successful build and once project access has ended; a failed build sends
  // no change notice.
  host.project_changed();
  return dispatch::json_text_result(*answer);
}

// Only reads the document, so unlike project_apply it needs neither all_or_nothing nor
// project_changed.
Answer project_spec(ToolHost& host) {
  auto answer = host.with_project([](Document& d) -> Answer { return project_as_spec(d); });
  if (!answer) return answer;
  return dispatch::json_text_result(*answer);
}

}  // namespace

json examples() {
  json list = json::array();
  for (const Example& e : kExamples) {
    // With exceptions turned off, bad JSON comes back as a discarded value instead of throwing.
    json spec = json::parse(e.spec, nullptr, false);
    // A discarded value can't be written out as valid JSON. Null keeps the entry and its
    // description in the list, and the other examples are unaffected.
    if (spec.is_discarded()) spec = nullptr;
    list.push_back(json{{"spec", std::move(spec)}, {"what", e.what}});
  }
  return json{{"examples", std::move(list)}};
}

json definitions() {
  // json::object() is needed because bare braces would become null, while a schema's properties
  // must be an object. Two entries use this value, so it is not moved from.
  const json no_arguments = {{"type", "object"}, {"properties", json::object()}};
  // Marking spec as required informs the client but enforces nothing here, which is why
  // project_apply checks for it again.
  json apply_schema = {
      {"type", "object"},
      {"properties",
       {{"spec", {{"type", "object"}, {"description", "The spec (see the description)."}}}}},
      {"required", json::array({"spec"})}};
  // These names must match the strings compared in call(); a tool listed here but not handled
  // there would get no answer. The description is what a client has to write a spec from, so keep
  // its keys, units and defaults in step with what build_spec accepts.
  return json::array({
      tools::tool_entry(
          "project_apply",
          "Builds a video in ONE call from a spec (one undo step; nothing changes if any part "
          "fails, and the error names that part, e.g. scenes[1].layers[2]). Spec: {replace?: true "
          "(clear the timeline first), aspect?: \"16:9\"|\"9:16\"|\"1:1\"|\"4:5\", background?: "
          "\"#hex\", scenes?: [{name?, duration (µs), layers: [...]}] (layer start is from the "
          "scene's start; duration defaults to the rest of the scene), layers?: [...] (start is on "
          "the timeline)}. A layer: {type: text|shape|icon|code|recipe|caption|media|generator|comm"
          "and, start?, duration?, name?, group? (layers with the same group name are grouped; "
          "spec `layouts: {groupName: {direction: column|row, gap, padding, align: "
          "start|center|end}}` gives a group auto layout), x?, y?, width?, height? (0–1 of the "
          "canvas), opacity?, rotation?, style? (content fields, as clip_modify style), content? "
          "(the whole content, as project_spec gives it), keyframes?: [{property, keys: [{time (µs "
          "from the layer start), value, easing?}]}], expressions? (as clip_set_expressions), and "
          "the add command's own fields: text {text, size, weight, color, font, animator, effect, "
          "…}, shape {shape, fill, stroke, …}, icon {icon, color?, stroke_width?}, code {preset, "
          "vars} or {html}, recipe {recipe, text, subtitle, words, values}, caption {text, style}, "
          "media {path, track?, fit?}, generator {generator}; command {command, args} runs any "
          "edit command as is}. Other clip_modify fields (grade, frame, crop, fit, reveal, echo, "
          "rotate_x, rotate_y, z, flip_h, flip_v) apply too. Returns the new clip ids per layer.",
          std::move(apply_schema)),
      tools::tool_entry(
          "project_examples",
          "Complete project_apply specs to start from (a SaaS reel, a sale promo, an auto-layout "
          "card): copy one, change the words, colours and presets, and apply it.",
          no_arguments),
      tools::tool_entry(
          "project_spec",
          "The open project as a spec for project_apply: format, then every layer in stack order "
          "with its timing, place, content, keyframes and group. Edit it and send it back with "
          "replace: true to rebuild the project (media layers point at their files).",
          no_arguments),
  });
}

// An empty optional means the name is not one of this module's, while a tool that ran and failed
// returns an Answer holding an error. Callers must test the two separately.
std::optional<Answer> call(ToolHost& host, std::string_view name, const json& args) {
  if (name == "project_apply") return project_apply(host, args);
  // Uses neither host nor args, so it works without an open project and ignores whatever arguments
  // were sent.
  if (name == "project_examples") return dispatch::json_text_result(examples());
  if (name == "project_spec") return project_spec(host);
  return std::nullopt;
}

}  // namespace qm_mcp::spec
