// The edit road as the page walks it: a mirror of the project from project_get, patched from
// each EditReply's ProjectDelta, stays equal to project_get through 200 seeded edits, and
// undoing every step gives back the project as it was opened.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"
#include "support/test_app.hpp"

namespace qm_desktop {
namespace {

using nlohmann::json;
using qm_core::model::project::Project;
using testing::TestApp;

// What the page does with a delta: records replaced or added by id, removed ids dropped, the
// lists and project-level parts taken over as they come.
void patch_list(json& list, const json& records, const json& removed) {
  for (const auto& r : records) {
    auto it = std::ranges::find_if(list, [&](const json& e) { return e["id"] == r["id"]; });
    if (it != list.end())
      *it = r;
    else
      list.push_back(r);
  }
  for (const auto& id : removed)
    list.erase(
        std::remove_if(list.begin(), list.end(), [&](const json& e) { return e["id"] == id; }),
        list.end());
}

json& member(json& object, const char* key) {
  if (!object.contains(key)) object[key] = json::array();
  return object[key];
}

void patch(json& mirror, const json& delta) {
  json& timeline = mirror["timeline"];
  patch_list(member(timeline, "clips"), delta["clips"], delta["removed_clips"]);
  patch_list(member(mirror, "media"), delta["media"], delta["removed_media"]);
  patch_list(member(timeline, "markers"), delta["markers"], delta["removed_markers"]);
  patch_list(member(timeline, "zooms"), delta["zooms"], delta["removed_zooms"]);
  if (delta.contains("shorts"))
    patch_list(member(timeline, "shorts"), delta["shorts"],
               delta.value("removed_shorts", json::array()));
  if (!delta["lanes"].empty()) timeline["lanes"] = delta["lanes"];
  if (delta.contains("stack")) timeline["stack"] = delta["stack"];
  timeline["play_area"] = delta["play_area"];
  if (delta.contains("beat")) timeline["beat"] = delta["beat"];
  for (const char* key : {"background", "aspect", "backdrop", "presentation", "folders"})
    mirror[key] = delta[key];
  patch_list(member(mirror, "effects"), delta["effects"], delta["removed_effects"]);
}

// Both read back as projects, with the lists whose order the page doesn't keep sorted by id.
Project normal(const json& tree) {
  auto project = qm_core::rec::from_tree<Project>(tree);
  EXPECT_TRUE(project) << (project ? "" : project.error().message);
  if (!project) return {};
  auto by_id = [](const auto& a, const auto& b) { return a.id.to_string() < b.id.to_string(); };
  std::ranges::sort(project->timeline.clips, by_id);
  std::ranges::sort(project->timeline.markers, by_id);
  return std::move(*project);
}

class EditRoad : public ::testing::Test {
 protected:
  TestApp t;
  std::mt19937 random{45};

  std::vector<std::string> clip_ids(const json& mirror) {
    std::vector<std::string> out;
    for (const auto& c : mirror["timeline"]["clips"]) out.push_back(c["id"]);
    return out;
  }
  std::int64_t upto(std::int64_t n) {
    return std::uniform_int_distribution<std::int64_t>(0, n)(random);
  }

  json random_edit(int step, const json& mirror, std::string& command, json& args) {
    const auto ids = clip_ids(mirror);
    const int kind = ids.empty() ? 0 : static_cast<int>(upto(7));
    const auto some_clip = [&] {
      return json::array({ids[static_cast<std::size_t>(upto(ids.size() - 1))]});
    };
    const auto text = [&](int n) {
      return json{{"command", "clip_add_text"},
                  {"args", {{"text", "Title " + std::to_string(n)}, {"start", upto(20) * 500000}}}};
    };
    command = "command_execute";
    switch (kind) {
      case 0:
        args = {{"call", text(step)}};
        break;
      case 1:
        args = {{"call",
                 {{"command", "clip_modify"},
                  {"args", {{"clip_ids", some_clip()}, {"opacity", upto(100) / 100.0}}}}}};
        break;
      case 2:
        args = {{"call",
                 {{"command", "clip_move"},
                  {"args", {{"clip_ids", some_clip()}, {"delta", (upto(8) - 4) * 250000}}}}}};
        break;
      case 3:
        args = {{"call", {{"command", "clip_delete"}, {"args", {{"clip_ids", some_clip()}}}}}};
        break;
      case 4:
        args = {{"call",
                 {{"command", "marker_add"},
                  {"args", {{"kind", "note"}, {"time", upto(40) * 250000}, {"title", "m"}}}}}};
        break;
      case 5:
        args = {{"call",
                 {{"command", "project_set_background"},
                  {"args", {{"color", step % 2 ? "#203040" : "#405060"}}}}}};
        break;
      case 6:
        command = "command_batch";
        args = {{"label", "Add two"}, {"calls", json::array({text(step), text(step + 1000)})}};
        break;
      default:
        // A drag: repeated edits under one merge key fold into one step.
        args = {
            {"call",
             {{"command", "clip_modify"}, {"args", {{"clip_ids", some_clip()}, {"opacity", 0.5}}}}},
            {"merge", "drag"}};
    }
    return args;
  }
};

TEST_F(EditRoad, MirrorFollowsEveryReplyAndUndoingAllGivesTheOpenedProject) {
  t.ok("project_new", {{"title", "Road"}});
  const json opened = t.ok("project_get");
  json mirror = opened;
  int applied = 0;
  for (int step = 0; step < 200; ++step) {
    std::string command;
    json args;
    random_edit(step, mirror, command, args);
    const auto reply = t.call(command, args);
    if (reply.ok) {
      ++applied;
      ASSERT_TRUE(reply.value.contains("change") && reply.value.contains("undo_label"));
      patch(mirror, reply.value["delta"]);
    } else {
      // A refused edit changes nothing and says why in the program's error form.
      ASSERT_EQ(reply.value["kind"], "command") << reply.value.dump();
      ASSERT_TRUE(reply.value["code"].get<std::string>().starts_with("core."));
    }
    ASSERT_EQ(normal(mirror), normal(t.ok("project_get")))
        << "after step " << step << " " << args.dump();
  }
  EXPECT_GT(applied, 150);

  int undone = 0;
  for (;;) {
    const json reply = t.ok("history_undo");
    patch(mirror, reply["delta"]);
    ASSERT_EQ(normal(mirror), normal(t.ok("project_get"))) << "after undo " << undone;
    ++undone;
    if (reply["undo_label"].is_null()) break;
    ASSERT_LT(undone, 400);
  }
  EXPECT_EQ(normal(t.ok("project_get")), normal(opened));
  EXPECT_EQ(normal(mirror), normal(opened));
  // Nothing left: undo answers an empty change with both labels as they are.
  const json empty = t.ok("history_undo");
  EXPECT_EQ(empty["change"]["clips"], json::array());
  EXPECT_TRUE(empty["undo_label"].is_null());
  EXPECT_FALSE(empty["redo_label"].is_null());
}

TEST_F(EditRoad, RepliesCarryLabelsMergesAndBatchFailures) {
  t.ok("project_new", {{"title", "Labels"}});
  const json fresh = t.ok("history_undo");
  EXPECT_TRUE(fresh["undo_label"].is_null());
  EXPECT_TRUE(fresh["redo_label"].is_null());

  const json added =
      t.ok("command_execute",
           {{"call", {{"command", "clip_add_text"}, {"args", {{"text", "A"}, {"start", 0}}}}}});
  const std::string id = added["change"]["clips"][0];
  EXPECT_EQ(added["delta"]["clips"][0]["id"], id);
  EXPECT_FALSE(added["delta"].contains("shorts"));
  EXPECT_FALSE(added["delta"].contains("stack"));
  const auto modify = [&](double opacity) {
    return json{
        {"call",
         {{"command", "clip_modify"}, {"args", {{"clip_ids", {id}}, {"opacity", opacity}}}}},
        {"merge", "drag"}};
  };
  const json first = t.ok("command_execute", modify(0.2));
  const json second = t.ok("command_execute", modify(0.3));
  EXPECT_EQ(first["undo_label"], second["undo_label"]);
  // One undo takes the whole drag back; the next takes the clip away.
  t.ok("history_undo");
  const json removed = t.ok("history_undo");
  EXPECT_EQ(removed["delta"]["removed_clips"], json::array({id}));
  const json redone = t.ok("history_redo");
  EXPECT_EQ(redone["delta"]["clips"][0]["id"], id);

  // The second call of three fails: the batch is rolled back with its index.
  const json good = {{"command", "clip_add_text"}, {"args", {{"text", "B"}, {"start", 0}}}};
  const json bad = {{"command", "clip_delete"},
                    {"args", {{"clip_ids", {"7c0a2b9e-53f1-4b7e-9a34-2b0e6f1d8c55"}}}}};
  const json before = t.ok("project_get");
  const auto failed = t.call("command_batch", {{"label", "Three"}, {"calls", {good, bad, good}}});
  ASSERT_FALSE(failed.ok);
  EXPECT_EQ(failed.value["code"], "core.batch_failed");
  EXPECT_EQ(failed.value["params"], json({{"index", "1"}}));
  EXPECT_EQ(t.ok("project_get"), before);
  // A batch of one answers the call's own error.
  const auto single = t.call("command_batch", {{"label", "One"}, {"calls", {bad}}});
  EXPECT_EQ(single.value["code"], "core.not_found");
  // An empty batch changes nothing, so it takes no step: the last step's label stays on top.
  EXPECT_EQ(t.ok("command_batch", {{"label", "Nothing"}, {"calls", json::array()}})["undo_label"],
            "Add text");
  // Reviews: an empty change list is refused before anything; an unknown review is not open.
  EXPECT_EQ(
      t.call("review_set",
             {{"call", {{"review_id", 3}, {"change_ids", json::array()}, {"accepted", true}}}})
          .value["params"]["reason"],
      "change_ids: name at least one change");
  EXPECT_EQ(
      t.call("review_finish", {{"call", {{"review_id", 3}, {"keep", "none"}}}}).value["message"],
      "that AI review is no longer open");
}

}  // namespace
}  // namespace qm_desktop
