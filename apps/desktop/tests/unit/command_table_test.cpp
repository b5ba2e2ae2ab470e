// Every name of the command list reaches the dispatcher: unknown names are left to the bridge,
// a missing or mistyped argument is refused with the bridge's text before any body runs, and
// each command either answers from its body or says it isn't in this build yet.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <set>

#include "front/bodies.hpp"
#include "lists/command_list.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/review.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/library/assets/relabel.hpp"
#include "qm/library/projects/list_entry.hpp"
#include "records/click_rect.hpp"
#include "records/preview_records.hpp"
#include "records/export_request.hpp"
#include "support/test_app.hpp"

namespace qm_desktop {
namespace {

namespace rec = qm_core::rec;
using nlohmann::json;
using testing::TestApp;

// A value every reader of that form takes.
json valid_value(const rec::TypeOps* form) {
  using qm_core::commands::CommandCall;
  if (form == rec::ops<CommandCall>())
    return {{"command", "project_set_background"}, {"args", {{"color", "#101010"}}}};
  if (form == rec::ops<qm_core::edit::ReviewSet>())
    return {{"review_id", 1}, {"change_ids", {1}}, {"accepted", true}};
  if (form == rec::ops<qm_core::edit::ReviewFinish>()) return {{"review_id", 1}, {"keep", "all"}};
  if (form == rec::ops<records::StageRect>())
    return {{"x", 0}, {"y", 0}, {"width", 64}, {"height", 36}};
  if (form == rec::ops<records::ViewportLayout>())
    return {{"orbit", {0, 0}},   {"target", {0, 0}},          {"distance", 1},
            {"void", {0, 0, 0}}, {"view_pane", {0, 0, 1, 1}}, {"aspect", 1.5}};
  if (form == rec::ops<records::Ghosts>())
    return {{"clip", "7c0a2b9e-53f1-4b7e-9a34-2b0e6f1d8c55"}, {"keys", json::array()}};
  if (form == rec::ops<records::LoopSpan>()) return {{"start", 0}, {"end", 0}, {"last", 0}};
  if (form == rec::ops<records::PreviewQuality>()) return "auto";
  if (form == rec::ops<std::array<std::uint32_t, 2>>()) return {64, 36};
  if (form == rec::ops<std::array<float, 3>>()) return {0, 0, 0};
  // A request the export commands read and then refuse, so that nothing is exported.
  if (form == rec::ops<records::ExportRequest>())
    return {{"name", "x"},
            {"width", 2},
            {"height", 2},
            {"fps", 1},
            {"quality", "x"},
            {"codec", "x"},
            {"play_area_only", false},
            {"format", "mov"}};
  if (form == rec::ops<records::QueueRequest>())
    return {{"items", json::array()}, {"short_side", 144}, {"fps", 1},
            {"quality", "x"},         {"codec", "x"},      {"folder_name", "x"}};
  switch (form->kind) {
    case rec::Kind::String:
      return "x";
    case rec::Kind::Bool:
      return false;
    case rec::Kind::U32:
    case rec::Kind::U64:
    case rec::Kind::I64:
      return 0;
    case rec::Kind::F64:
      return 0.5;
    case rec::Kind::Uuid:
      return "7c0a2b9e-53f1-4b7e-9a34-2b0e6f1d8c55";
    case rec::Kind::List:
      return json::array();
    case rec::Kind::Map:
    case rec::Kind::Record:
      return json::object();
    default:
      return nullptr;
  }
}

// A value no reader of that form takes, and the start of the reader's reason for it.
std::pair<json, std::string> wrong_value(const rec::TypeOps* form) {
  if (form->kind == rec::Kind::String) return {5, "invalid type: integer `5`, expected a string"};
  if (form->kind == rec::Kind::Bool)
    return {"yes", "invalid type: string \"yes\", expected a boolean"};
  if (form->kind == rec::Kind::Uuid)
    return {5, "invalid type: integer `5`, expected a formatted UUID string"};
  if (form->kind == rec::Kind::Enum) return {5, "invalid type: integer `5`"};
  return {"x", "invalid type: string \"x\""};
}

json valid_payload(const lists::CommandSpec& spec) {
  json payload = json::object();
  for (const auto& p : spec.params) payload[p.key] = valid_value(p.form);
  // Free-form arguments whose bodies read a form of their own.
  if (spec.name == std::string_view("speech_cleanup_plan"))
    payload["request"] = {{"kind", "dead_air"}};
  return payload;
}

TEST(CommandTable, HoldsTheProgramsCommands) {
  const auto specs = lists::command_specs();
  EXPECT_EQ(specs.size(), 282u);
  std::size_t inline_count = 0;
  for (const auto& s : specs) inline_count += s.mode == lists::Mode::inline_call;
  EXPECT_EQ(inline_count, 122u);
  // Every built body answers a command of the list.
  for (const auto& body : front::command_bodies())
    EXPECT_NE(lists::find_command(body.name), nullptr) << body.name;
  EXPECT_NE(lists::find_command("capture_request_permission"), nullptr);  // 26 bytes
}

TEST(CommandTable, UnknownNamesAreTheBridgesToAnswer) {
  TestApp t;
  for (const std::string name : {"Project_Get", "project_get ", " project_get", "project",
                                 "projectx", "capture_request_permissions", "project_gett"}) {
    bool answered = false;
    EXPECT_FALSE(front::dispatch_command(*t.app, base::IpcCall{name, json::object(), "main"},
                                         [&](base::IpcReply) { answered = true; }))
        << name;
    EXPECT_FALSE(answered);
  }
  EXPECT_EQ(t.call("Project_Get").value, json("Command Project_Get not found"));
}

TEST(CommandTable, MissingAndMistypedArgumentsAreRefusedBeforeTheBody) {
  TestApp t;
  int checked = 0;
  for (const auto& spec : lists::command_specs()) {
    const lists::Param* first_required = nullptr;
    for (const auto& p : spec.params)
      if (p.presence == lists::Presence::required) {
        first_required = &p;
        break;
      }
    if (!first_required) continue;
    const std::string name(spec.name), key(first_required->key);
    const auto missing = t.call(name, json::object());
    EXPECT_FALSE(missing.ok) << name;
    EXPECT_EQ(missing.value, json("invalid args `" + key + "` for command `" + name +
                                  "`: command " + name + " missing required key " + key));
    if (first_required->form == rec::ops<rec::JsonValue>()) continue;
    json payload = valid_payload(spec);
    auto [wrong, reason] = wrong_value(first_required->form);
    payload[key] = wrong;
    const auto mistyped = t.call(name, payload);
    ASSERT_FALSE(mistyped.ok) << name;
    ASSERT_TRUE(mistyped.value.is_string()) << name << " " << mistyped.value.dump();
    EXPECT_TRUE(mistyped.value.get<std::string>().starts_with(
        "invalid args `" + key + "` for command `" + name + "`: " + reason))
        << mistyped.value.get<std::string>();
    ++checked;
  }
  EXPECT_GT(checked, 140);
}

TEST(CommandTable, EachCommandAnswersOrSaysItIsNotInThisBuild) {
  TestApp t;
  std::set<std::string> built;
  for (const auto& b : front::command_bodies()) built.insert(std::string(b.name));
  for (const auto& spec : lists::command_specs()) {
    const std::string name(spec.name);
    const auto reply = t.call(name, valid_payload(spec));
    const json not_built = base::not_in_this_build(name).to_json();
    if (!built.contains(name)) {
      EXPECT_FALSE(reply.ok) << name;
      EXPECT_EQ(reply.value, not_built) << name;
      continue;
    }
    // The body ran: its own answer or its own refusal, never the reader's or the fallback.
    EXPECT_NE(reply.value, not_built) << name;
    if (!reply.ok && reply.value.is_string()) {
      EXPECT_FALSE(reply.value.get<std::string>().starts_with("invalid args")) << name;
    }
  }
  EXPECT_EQ(t.call("capture_permission").value, json(true));
  EXPECT_EQ(t.call("preview_streamed").value, json(true));
  // The fallback's form, on the first command without a body.
  std::string unbuilt;
  for (const auto& spec : lists::command_specs())
    if (unbuilt.empty() && !built.contains(std::string(spec.name))) unbuilt = spec.name;
  // With every command built, the fallback's own form.
  const json fallback = unbuilt.empty()
                            ? base::not_in_this_build(unbuilt = "some_command").to_json()
                            : t.call(unbuilt, valid_payload(*lists::find_command(unbuilt))).value;
  EXPECT_EQ(fallback["code"], "app.notInThisBuild");
  EXPECT_EQ(fallback["message"], unbuilt + " isn't in this build yet");
  EXPECT_EQ(fallback["params"], json({{"command", unbuilt}}));
}

// The check every TestApp call makes of a command whose list names its answer's record: the
// record's own text passes, as text or as a value; another kind, the same keys in another order,
// a key the record doesn't have or one it always writes left out fails.
TEST(CommandTable, AnswersThatStrayFromTheirListedRecordAreCaught) {
  using testing::expect_listed_answer;
  qm_library::projects::ProjectListEntry entry;
  entry.path = "/library/P.quillmont";
  entry.title = "P";
  const std::string text = rec::to_text(entry);
  expect_listed_answer("project_duplicate", base::IpcReply{true, nullptr, text});
  expect_listed_answer("project_save", base::IpcReply{true, json("/library/P.quillmont")});
  // Refusals and commands whose answers are free-form aren't read.
  expect_listed_answer("project_save", base::IpcReply{false, json::object()});
  expect_listed_answer("ai_media_run", base::IpcReply{true, json(5)});

  EXPECT_NONFATAL_FAILURE(expect_listed_answer("project_save", base::IpcReply{true, json(nullptr)}),
                          "project_save answered what its listed record doesn't read");
  EXPECT_NONFATAL_FAILURE(
      expect_listed_answer("project_duplicate", base::IpcReply{true, rec::to_tree(entry)}),
      "project_duplicate answered other than its listed record writes");
  json extra = rec::to_tree(entry);
  extra["shown"] = true;
  EXPECT_NONFATAL_FAILURE(expect_listed_answer("project_duplicate", base::IpcReply{true, extra}),
                          "project_duplicate answered");
  json short_of_one = rec::to_tree(entry);
  short_of_one.erase("title");
  EXPECT_NONFATAL_FAILURE(
      expect_listed_answer("project_duplicate", base::IpcReply{true, short_of_one}),
      "project_duplicate answered");
}

TEST(CommandTable, ArgumentsReadByTheirCamelCaseKeysOnly) {
  TestApp t;
  // Snake case is another key; extra keys don't matter; null counts as not given when optional.
  EXPECT_EQ(t.call("window_set_rtl", {{"r_t_l", true}}).value,
            json("invalid args `rtl` for command `window_set_rtl`: command window_set_rtl "
                 "missing required key rtl"));
  EXPECT_TRUE(t.call("window_set_rtl", {{"rtl", true}, {"extra", 1}}).ok);
  EXPECT_TRUE(t.call("reveal_in_finder", {{"path", "/"}, {"background", nullptr}}).ok);
  // A required text given as null is a wrong type; an i64 refuses fractions, a u32 negatives.
  EXPECT_EQ(t.call("project_trash", {{"path", nullptr}}).value,
            json("invalid args `path` for command `project_trash`: invalid type: null, expected a "
                 "string"));
  EXPECT_TRUE(t.call("preview_seek", {{"timeUs", 1.5}})
                  .value.get<std::string>()
                  .starts_with("invalid args `timeUs` for command `preview_seek`: invalid type: "
                               "floating point `1.5`"));
  EXPECT_TRUE(t.call("export_still", {{"name", "a"}, {"timeUs", 0}, {"width", -1}, {"height", 1}})
                  .value.get<std::string>()
                  .starts_with("invalid args `width` for command `export_still`: invalid value: "
                               "integer `-1`"));
  // A raw byte body has no keyed arguments.
  auto raw =
      front::call_command(*t.app, base::IpcCall{"project_new", base::RawBody{"bytes", {}}, "main"});
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->value, json("invalid args `title` for command `project_new`: command project_new "
                             "expected a value for key title but the IPC call used a bytes "
                             "payload"));
}

TEST(CommandTable, RelabelAndClickRectRecordsReadAsTheLibraryAndTheWindowTakeThem) {
  TestApp t;
  const auto relabel = [&](json change) {
    return t.call("asset_library_relabel", {{"paths", {"/a.png"}}, {"change", std::move(change)}});
  };
  // A change that reads reaches the body, which refuses a file outside the library.
  const json reached = base::app_error_internal("/a.png isn't in the library").to_json();
  for (const json& change : {json::object(), json::array(), json({"logo"}),
                             json({{"tags", nullptr}, {"add_tags", {"x"}}})})
    EXPECT_EQ(relabel(change).value, reached) << change.dump();
  const std::string prefix = "invalid args `change` for command `asset_library_relabel`: ";
  EXPECT_EQ(relabel({{"add_tags", nullptr}}).value,
            json(prefix + "invalid type: null, expected a sequence"));
  EXPECT_EQ(relabel({{"tags", {1}}}).value,
            json(prefix + "invalid type: integer `1`, expected a string"));
  EXPECT_EQ(relabel(json::array({nullptr, nullptr, json::array(), json::array(), 5})).value,
            json(prefix + "invalid length 5, expected fewer elements in array"));
  EXPECT_EQ(relabel("logo").value,
            json(prefix + "invalid type: string \"logo\", expected struct Relabel"));
  const std::string rects = "invalid args `rects` for command `window_click_shape`: ";
  EXPECT_EQ(t.call("window_click_shape", {{"label", "x"}, {"rects", {{1, 2, 3}}}}).value,
            json(rects + "invalid length 3, expected struct ClickRect with 4 elements"));
  EXPECT_EQ(t.call("window_click_shape", {{"label", "x"}, {"rects", "all"}}).value,
            json(rects + "invalid type: string \"all\", expected a sequence"));
  EXPECT_EQ(t.call("window_click_shape",
                   {{"label", "x"}, {"rects", {{{"x", 1}, {"y", "2"}, {"w", 3}, {"h", 4}}}}})
                .value,
            json(rects + "invalid type: string \"2\", expected f64"));
}

// A batch request reads as an object or as an array of all seven values, its outputs as objects
// or arrays of all four; a missing short or shape is left for the command to refuse.
TEST(CommandTable, BatchRequestsReadInBothForms) {
  TestApp t;
  const auto batch = [&](json request) {
    return t.call("export_batch", {{"request", std::move(request)}}).value;
  };
  const json pick_one =
      base::app_error_coded("shorts.pickOne", {}, "Pick at least one short to export.").to_json();
  const json neither = base::app_error_internal("a queue item needs a short or a shape").to_json();
  const std::string prefix = "invalid args `request` for command `export_batch`: ";
  const struct {
    json request;
    json answer;
  } cases[] = {
      {{{"items", json::array()},
        {"short_side", 144},
        {"fps", 30},
        {"quality", "web"},
        {"codec", "vp9"},
        {"folder", nullptr},
        {"folder_name", "B"}},
       pick_one},
      {json::array({json::array(), 144, 30, "web", "vp9", nullptr, "B"}), pick_one},
      {json::array({json::array({{{"name", "only a name"}}}), 144, 30, "web", "vp9", nullptr, "B"}),
       neither},
      {json::array({json::array({json::array({nullptr, nullptr, "fill", "arrays"})}), 144, 30,
                    "web", "vp9", nullptr, "B"}),
       neither},
      {json::array({json::array(), 144, 30, "web", "vp9", nullptr}),
       json(prefix + "invalid length 6, expected struct QueueRequest with 7 elements")},
      {json::array({json::array({json::array({nullptr, nullptr, "fit"})}), 144, 30, "web", "vp9",
                    nullptr, "B"}),
       json(prefix + "invalid length 3, expected struct QueueItem with 4 elements")},
      {json::array({json::array({{{"name", "x"}, {"reframe", "stretch"}}}), 144, 30, "web", "vp9",
                    nullptr, "B"}),
       json(prefix + "unknown variant `stretch`, expected one of `fit`, `fill`, `follow_cursor`")},
      {"batch", json(prefix + "invalid type: string \"batch\", expected struct QueueRequest")},
  };
  for (const auto& c : cases) EXPECT_EQ(batch(c.request), c.answer) << c.request.dump();
}

}  // namespace
}  // namespace qm_desktop
