// project_apply through the tool router: the samples built, read back with project_spec and
// built again into the same project; every layer type; scene timing and numbers that aren't
// whole; replace and aspect; the stacking of overlapping layers; groups and layouts; keyframes
// and expressions; failures that leave the project, its text and its history exactly as they
// were and name the failing part; one undo step for the whole build.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "encode/media_tools.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "tools_support.hpp"

namespace tools_spec_apply_test {

namespace fs = std::filesystem;
namespace media_tools = qm_engine::encode::testing;
using nlohmann::json;
using qm_core::edit::Document;
using qm_core::model::clip::Clip;
using qm_core::model::project::Project;
using tools_support::first_json;
using tools_support::first_text;
using tools_support::is_error;

// The spec with every "id" member left out, for comparing two builds of the same video.
json without_ids(json spec) {
  // The spec comes in by value, so the caller's copy keeps its ids. Only the top-level "layers"
  // are handled, which is enough for what project_spec writes: it lists the layers there even when
  // they were built from scenes.
  if (spec.contains("layers"))
    for (json& layer : spec["layers"]) layer.erase("id");
  return spec;
}

// A sample's preset layers as pages of their own, with the same values, so the round trip reads
// back the pages as given.
json with_pages(json spec) {
  // Changes the layer in place. A layer without a type reads as "" here and is left alone, as is a
  // code layer that already has its own page.
  const auto page = [](json& layer) {
    if (layer.value("type", "") == "code" && layer.contains("preset")) {
      // The preset's name has to be read before the erase below takes it away. A "bar-chart" layer
      // becomes a div of class bar-chart around {{value}}, and its values stay on the layer for
      // that placeholder.
      layer["html"] = "<div class=\"" + layer["preset"].get<std::string>() + "\">{{value}}</div>";
      layer.erase("preset");
    }
  };
  // Layers can sit inside scenes or at the top level, so both places are walked. The contains
  // checks matter because operator[] on a json object that isn't const adds a missing member as
  // null, and the spec would then differ from the one given.
  if (spec.contains("scenes"))
    for (json& scene : spec["scenes"])
      for (json& layer : scene["layers"]) page(layer);
  if (spec.contains("layers"))
    for (json& layer : spec["layers"]) page(layer);
  return spec;
}

// For tests that work on hosts of their own; the fixture's call does the same on host_. The args
// are the tool's whole argument object, so a spec still has to be wrapped under "spec", as applied
// does.
json tool(qm_mcp::MemoryHost& host, std::string_view name, json args = json::object()) {
  return qm_mcp::dispatch::call_tool(host, name, std::move(args));
}
json spec_of(qm_mcp::MemoryHost& host) { return first_json(tool(host, "project_spec")); }
// Gives back the raw answer, errors included, so that each caller decides whether a failure is
// expected.
json applied(qm_mcp::MemoryHost& host, json spec) {
  return tool(host, "project_apply", json{{"spec", std::move(spec)}});
}

// GoogleTest makes a new fixture object for each test, so host_ and its history start fresh every
// time. Tests with a table of cases that must not affect each other make a MemoryHost per case
// instead.
class SpecApply : public ::testing::Test {
 protected:
  json call(std::string_view name, json args = json::object()) {
    return qm_mcp::dispatch::call_tool(host_, name, std::move(args));
  }
  json apply(json spec) { return call("project_apply", json{{"spec", std::move(spec)}}); }
  // A failed build is recorded with EXPECT, since ASSERT can't be used in a function that returns
  // a value. The caller then gets a null json, and its next at() on a member throws, which ends
  // the test with the tool's own text already in the report.
  json apply_ok(json spec) {
    const json r = apply(std::move(spec));
    EXPECT_FALSE(is_error(r)) << first_text(r);
    return is_error(r) ? json() : first_json(r);
  }
  json spec_now() {
    const json r = call("project_spec");
    EXPECT_FALSE(is_error(r)) << first_text(r);
    return is_error(r) ? json() : first_json(r);
  }
  // Runs f on the open document and hands its result out. The callback of with_project has to
  // return an Answer, so the real result travels through the captured optional and the Answer is a
  // null nobody reads.
  template <typename F>
  auto read(F&& f) {
    std::optional<std::invoke_result_t<F, Document&>> out;
    (void)host_.with_project([&](Document& d) -> qm_mcp::Answer {
      out = f(d);
      return json(nullptr);
    });
    // Throws if the callback never ran, so a test can't go on with a made-up result.
    return out.value();
  }
  // A copy, which later calls don't change. Keep it in a named variable while using pointers from
  // clip, because they point into this copy.
  Project project() {
    return read([](Document& d) { return d.project(); });
  }
  // The project's text and its history, all that a failed call must leave as it was.
  struct State {
    std::string text;
    std::vector<std::string> undo, redo;
    // Compares the text and both label lists in order, so a lost, added or renamed step shows even
    // when the project's text is the same.
    bool operator==(const State&) const = default;
  };
  // Steps are known by their labels alone. Two steps with the same label are still told apart by
  // the length of the list.
  State state() {
    return read([](Document& d) {
      State s{d.compact_text(), {}, {}};
      for (const auto& step : d.undo_steps()) s.undo.push_back(step.label);
      for (const auto& step : d.redo_steps()) s.redo.push_back(step.label);
      return s;
    });
  }
  // Finds a clip by the text form of its id, as the tools answer it. The pointer is into p and
  // null when no clip matches, so callers check it before use; passing a temporary Project would
  // leave it dangling.
  const Clip* clip(const Project& p, const json& id) {
    for (const Clip& c : p.timeline.clips)
      if (c.id.to_string() == id.get<std::string>()) return &c;
    return nullptr;
  }

  qm_mcp::MemoryHost host_{tools_support::project_with()};
};

TEST_F(SpecApply, SamplesRoundTripThroughProjectSpec) {
  const json examples = first_json(call("project_examples")).at("examples");
  // The three tables below are indexed by sample, so a sample added or moved has to be added or
  // moved in them too.
  ASSERT_EQ(examples.size(), 3u);
  const char* titles[] = {"SaaS launch reel (9:16): hook, proof, product UI chart, logo outro",
                          "Sale promo (16:9): kinetic headline, price drop, promo code",
                          "Feature list card (1:1): a frame with auto layout and line icons"};
  const std::size_t clips[] = {5, 3, 5};
  const char* aspects[] = {"9:16", "16:9", "1:1"};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(titles[i]);
    EXPECT_EQ(examples[i].at("what"), titles[i]);
    // The pages replace the presets before the first build, so that what project_spec writes can
    // be held against the spec that was given. The presets themselves are covered by
    // TheCodeSamplesApplyWithTheirPresets.
    const json spec = with_pages(examples[i].at("spec"));
    ASSERT_TRUE(spec.is_object());

    qm_mcp::MemoryHost first{tools_support::project_with()};
    const json built = applied(first, spec);
    ASSERT_FALSE(is_error(built)) << first_text(built);
    const json read_back = spec_of(first);
    EXPECT_EQ(read_back.at("layers").size(), clips[i]);
    EXPECT_EQ(read_back.at("aspect"), aspects[i]);
    EXPECT_EQ(read_back.at("background"), spec.at("background"));
    // Each layout as given, with the layout's other settings at their defaults.
    const json given_layouts = spec.value("layouts", json::object());
    // Walks the given keys rather than comparing whole layouts, because the read-back also holds
    // settings the sample never mentioned. A sample without layouts makes this loop empty.
    for (const auto& [name, layout] : given_layouts.items())
      for (const auto& [key, value] : layout.items())
        EXPECT_EQ(read_back.at("layouts").at(name).at(key), value) << name << "." << key;

    // The read-back spec builds the same project again, into a new project and over the old.
    json again = read_back;
    // Matters for the build over the old project: without it the new clips would join the existing
    // ones, and the first sample would end with ten instead of five. In the new project there is
    // nothing to clear.
    again["replace"] = true;
    qm_mcp::MemoryHost second{tools_support::project_with()};
    const json rebuilt = applied(second, again);
    ASSERT_FALSE(is_error(rebuilt)) << first_text(rebuilt);
    EXPECT_EQ(without_ids(spec_of(second)), without_ids(read_back));
    ASSERT_FALSE(is_error(applied(first, again)));
    EXPECT_EQ(without_ids(spec_of(first)), without_ids(read_back));
  }
}

TEST_F(SpecApply, SampleResultNamesScenesAndLayers) {
  // The card sample lists its layers at the top level, which is why the answer's "scenes" is
  // expected to be empty.
  const json card = first_json(call("project_examples")).at("examples")[2].at("spec");
  const json r = apply_ok(card);
  EXPECT_EQ(r.at("ok"), true);
  EXPECT_EQ(r.at("scenes"), json::array());
  ASSERT_EQ(r.at("layers").size(), 5u);
  // The answer holds a list of ids per layer, since one layer may make several clips. Here each
  // layer makes exactly one.
  for (const json& ids : r.at("layers")) EXPECT_EQ(ids.size(), 1u);
  EXPECT_EQ(r.at("duration_us"), 5'000'000);
  // Stops the test if there is no step, because back() on an empty vector is undefined.
  ASSERT_EQ(state().undo.size(), 1u);
  EXPECT_EQ(r.at("undo"), state().undo.back());
  // The five layers are one group "card" with its column layout.
  const Project p = project();
  for (const json& ids : r.at("layers")) {
    const Clip* c = clip(p, ids[0]);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->group.has_value());
    EXPECT_EQ(c->group->name, "card");
    EXPECT_TRUE(c->group->layout.has_value());
  }
}

TEST_F(SpecApply, TheCodeSamplesApplyWithTheirPresets) {
  const json examples = first_json(call("project_examples")).at("examples");
  // In the order of the samples, and within one in the order of the timeline's clips. The third
  // sample has no row, so the loop runs over this table and not over the examples.
  const std::vector<std::vector<std::string>> presets{
      {"stat-counter", "bar-chart", "logo-outro"}, {"headline-slam", "price-drop", "promo-code"}};
  for (std::size_t i = 0; i < presets.size(); ++i) {
    SCOPED_TRACE(i);
    qm_mcp::MemoryHost host{tools_support::project_with()};
    const json r = applied(host, examples[i].at("spec"));
    ASSERT_FALSE(is_error(r)) << first_text(r);
    std::vector<std::string> used;
    (void)host.with_project([&](Document& d) -> qm_mcp::Answer {
      // Clips that aren't code are skipped: the first sample builds five clips and three of them
      // count, while all three of the second do. A code clip without a preset adds an empty text,
      // so the comparison fails instead of passing over it.
      for (const Clip& c : d.project().timeline.clips)
        if (c.content)
          if (const auto* code = std::get_if<qm_core::model::clip::CodeContent>(&*c.content))
            used.push_back(code->preset.value_or(""));
      return json(nullptr);
    });
    EXPECT_EQ(used, presets[i]);
  }
}

TEST_F(SpecApply, EveryLayerTypeBuildsAndReadsBack) {
  // The media layer needs a real file, so ffmpeg draws a single red frame of 64x36 into a folder
  // of its own. The test stops early if that fails, as the later checks would only repeat the same
  // problem.
  const fs::path dir = media_tools::scratch_dir();
  const fs::path picture = dir / "still.png";
  const auto made =
      media_tools::run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=c=red:s=64x36",
                        "-frames:v", "1", "-y", picture.native()});
  ASSERT_EQ(made.exit_code, 0) << made.err;

  struct Case {
    json layer;
    const char* read_as;  // the type project_spec gives the clip; null: not written
  };
  // The order is relied on below, where index 6 is the media layer. The type read back is that of
  // the clip and not of the layer that made it: an icon comes back as a shape, a recipe as text,
  // and a command as whatever its command added.
  const Case cases[] = {
      {{{"type", "text"}, {"text", "Title"}}, "text"},
      {{{"type", "shape"}, {"shape", "rectangle"}, {"fill", "#FF0000"}}, "shape"},
      {{{"type", "icon"}, {"icon", "star"}}, "shape"},
      {{{"type", "code"}, {"html", "<b>page</b>"}}, "code"},
      {{{"type", "recipe"}, {"recipe", "blur_rise"}, {"text", "Rise"}}, "text"},
      {{{"type", "caption"}, {"text", "Said out loud"}}, "caption"},
      {{{"type", "media"}, {"path", picture.native()}}, "media"},
      {{{"type", "generator"}, {"generator", "matrix_rain"}}, "generator"},
      {{{"type", "command"},
        {"command", "clip_add_shape"},
        {"args", {{"shape", "ellipse"}, {"start", 0}, {"duration", 1'000'000}}}},
       "shape"},
  };
  json layers = json::array();
  for (const Case& c : cases) layers.push_back(c.layer);
  // All the types go into one spec, so this also shows that they build together in a single call.
  const json r = apply_ok(json{{"layers", layers}});
  ASSERT_EQ(r.at("layers").size(), std::size(cases));
  const json spec = spec_now();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].layer.dump());
    const json& ids = r["layers"][i];
    // Guards ids[0] below. A layer may give more than one clip, and the first one stands for it.
    ASSERT_GE(ids.size(), 1u);
    // Looked up by id, so the test doesn't depend on the order in which project_spec writes the
    // layers.
    const auto written = std::ranges::find_if(spec.at("layers"),
                                              [&](const json& l) { return l.at("id") == ids[0]; });
    if (!cases[i].read_as) {
      EXPECT_EQ(written, spec.at("layers").end());
      continue;
    }
    ASSERT_NE(written, spec.at("layers").end());
    EXPECT_EQ(written->at("type"), cases[i].read_as) << written->dump();
  }
  // The picture came in as the project's media.
  const Project p = project();
  ASSERT_EQ(p.media.size(), 1u);
  const Clip* still = clip(p, r["layers"][6][0]);
  ASSERT_NE(still, nullptr);
  EXPECT_EQ(still->media_id, p.media[0].id);
  // Every type builds again from what project_spec wrote, icons (path shapes) too.
  qm_mcp::MemoryHost second{tools_support::project_with()};
  // Goes into a project that has never seen the picture, so the media layer has to be written with
  // enough to bring the file in again.
  json again = spec;
  again["replace"] = true;
  const json rebuilt = applied(second, again);
  ASSERT_FALSE(is_error(rebuilt)) << first_text(rebuilt);
  // The recipe's one clip was a group of one, which a build doesn't make.
  json expected = without_ids(spec);
  for (json& layer : expected["layers"]) layer.erase("group");
  EXPECT_EQ(without_ids(spec_of(second)), expected);
  // The same file again reuses the entry; nothing more is imported.
  apply_ok(json{{"layers", json::array({json{{"type", "media"}, {"path", picture.native()}}})}});
  // Still one entry after two layers that name the same path. A second entry here would mean each
  // use of a file imports it anew.
  EXPECT_EQ(project().media.size(), 1u);
  fs::remove_all(dir);
}

TEST_F(SpecApply, RelativeMediaPathsAreFoundOnlyWhereTheFolderGateLooks) {
  const fs::path library = media_tools::scratch_dir();
  host_.options().library_folder = library;
  // The process id keeps two runs at the same time from writing or deleting each other's file,
  // since the working folder may be shared.
  const std::string name = "spec-still-" + std::to_string(::getpid()) + ".png";
  const fs::path beside_server = fs::current_path() / ("cwd-" + name);
  // Both files go however the test ends.
  struct Removed {
    std::vector<fs::path> paths;
    ~Removed() {
      std::error_code ec;
      for (const fs::path& p : paths) fs::remove_all(p, ec);
    }
  } removed{{library, beside_server}};
  // Both files really exist. The miss further down can then only come from where the path is
  // looked for, not from a file that was never made.
  for (const fs::path& at : {library / name, beside_server}) {
    const auto made =
        media_tools::run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=c=blue:s=32x32",
                          "-frames:v", "1", "-y", at.native()});
    ASSERT_EQ(made.exit_code, 0) << made.err;
  }
  const auto media_layer = [](const std::string& path) {
    return json{{"layers", json::array({json{{"type", "media"}, {"path", path}}})}};
  };
  // Under the library folder, as the gate placed it.
  apply_ok(media_layer(name));
  // The relative name was resolved before it was stored: the project holds the full path under the
  // library folder.
  EXPECT_EQ(project().media.at(0).path, (library / name).native());
  // Beside the server's working folder only: not there.
  const json missed = apply(media_layer("cwd-" + name));
  ASSERT_TRUE(is_error(missed));
  // The message repeats the path as the caller gave it, not the resolved one, and names the layer
  // that asked for it.
  EXPECT_EQ(first_text(missed), "layers[0] (media): no file at cwd-" + name);
}

TEST_F(SpecApply, SceneTimingAndNumbersThatArentWhole) {
  struct Case {
    const char* name;
    json scenes;
    // start, duration of each layer's clip
    std::vector<std::pair<std::int64_t, std::int64_t>> clips;
    std::vector<std::int64_t> scene_starts;
  };
  // Builds a text layer and merges the extra members over it. A bare {} arrives as a null json,
  // and update throws on anything but an object, hence the check.
  const auto text = [](json extra) {
    json layer = {{"type", "text"}, {"text", "T"}};
    if (extra.is_object()) layer.update(extra);
    return layer;
  };
  // Worked through in microseconds. First case: the layers end at 1,000,000 and 500,000 +
  // 2,000,000, so the second scene starts at 2,500,000. Second: 3,000,000 - 1,000,000 leaves
  // 2,000,000. Third: only 50,000 is left, raised to 100,000, so the clip ends after its scene.
  // Fourth: the scene's length and both starts are dropped, the only readable duration makes the
  // scene 2,000,000 long, and the first layer fills that.
  const Case cases[] = {
      {"a scene lasts to its latest layer end",
       json::array({json{{"layers",
                          {text({{"duration", 1'000'000}}),
                           text({{"start", 500'000}, {"duration", 2'000'000}})}}},
                    json{{"duration", 1'000'000}, {"layers", {text({})}}}}),
       {{0, 1'000'000}, {500'000, 2'000'000}, {2'500'000, 1'000'000}},
       {0, 2'500'000}},
      {"without layer durations a scene lasts 3 s and layers fill it",
       json::array({json{{"layers", {text({}), text({{"start", 1'000'000}})}}}}),
       {{0, 3'000'000}, {1'000'000, 2'000'000}},
       {0}},
      {"a layer near the scene's end still lasts 100 ms",
       json::array({json{{"duration", 3'000'000}, {"layers", {text({{"start", 2'950'000}})}}}}),
       {{2'950'000, 100'000}},
       {0}},
      {"fractions, texts and numbers too large count as missing",
       json::array({json{{"duration", 4'000'000.5},
                         {"layers",
                          {text({{"start", 500'000.5}, {"duration", "1000000"}}),
                           text({{"start", 1e30}, {"duration", 2'000'000}})}}}}),
       {{0, 2'000'000}, {0, 2'000'000}},
       {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new project for each case, so clips of an earlier one can't influence where these land.
    qm_mcp::MemoryHost host{tools_support::project_with()};
    const json r = tool(host, "project_apply", json{{"spec", {{"scenes", c.scenes}}}});
    ASSERT_FALSE(is_error(r)) << first_text(r);
    const json out = first_json(r);
    std::vector<std::int64_t> starts;
    std::vector<std::pair<std::int64_t, std::int64_t>> clips;
    std::optional<Project> p;
    (void)host.with_project([&](Document& d) -> qm_mcp::Answer {
      p = d.project();
      return json(nullptr);
    });
    // Clips are gathered in the order of the answer's ids and not of the timeline, so they line up
    // with the layers as listed in the case. An id that matches no clip adds nothing, and the
    // lists then differ in length.
    for (const json& scene : out.at("scenes")) {
      starts.push_back(scene.at("start"));
      for (const json& ids : scene.at("layers"))
        for (const Clip& cl : p->timeline.clips)
          if (cl.id.to_string() == ids.at(0)) clips.emplace_back(cl.start.us, cl.duration.us);
    }
    EXPECT_EQ(starts, c.scene_starts);
    EXPECT_EQ(clips, c.clips);
  }
}

TEST_F(SpecApply, TopLevelLayerWithoutDurationTakesTheAddCommandsOwn) {
  // The add command called directly sets the measure. Comparing with its clip means the default
  // length isn't written down here and may change without breaking the test.
  const json own = first_json(call("clip_add_text", json{{"text", "Plain"}, {"start", 0}}));
  const json r = apply_ok(json{
      {"layers", json::array({json{{"type", "text"}, {"text", "Spec"}, {"start", 4'000'000}}})}});
  const Project p = project();
  const Clip* plain = clip(p, own.at("added_clip_ids")[0]);
  const Clip* built = clip(p, r["layers"][0][0]);
  ASSERT_TRUE(plain && built);
  EXPECT_EQ(built->start.us, 4'000'000);
  EXPECT_EQ(built->duration, plain->duration);
}

TEST_F(SpecApply, ReplaceAndAspect) {
  struct Case {
    const char* name;
    json spec;
    std::size_t clips_after;  // from one clip before
    const char* aspect_after;
    bool makes_step;
  };
  // Only a real boolean true clears the timeline, so a text "true" can't delete someone's work by
  // accident. A setting equal to the current one makes no step, which keeps undo free of steps
  // that do nothing.
  const Case cases[] = {
      {"replace true clears the timeline", {{"replace", true}}, 0, "16:9", true},
      {"replace as a text deletes nothing", {{"replace", "true"}}, 1, "16:9", false},
      {"replace false deletes nothing", {{"replace", false}}, 1, "16:9", false},
      {"the current aspect applies nothing", {{"aspect", "16:9"}}, 1, "16:9", false},
      {"another aspect is set", {{"aspect", "9:16"}}, 1, "9:16", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qm_mcp::MemoryHost host{tools_support::project_with()};
    const json old = tool(host, "clip_add_text", json{{"text", "Old"}, {"start", 0}});
    ASSERT_FALSE(is_error(old)) << first_text(old);
    const json r = applied(host, c.spec);
    ASSERT_FALSE(is_error(r)) << first_text(r);
    std::size_t clips = 0, steps = 0;
    std::string aspect;
    (void)host.with_project([&](Document& d) -> qm_mcp::Answer {
      clips = d.project().timeline.clips.size();
      steps = d.undo_steps().size();
      // Dumped as json, so the text includes its quotes. The expected aspect goes through json and
      // dump as well to have the same form.
      aspect = qm_core::rec::to_tree(d.project().aspect).dump();
      return json(nullptr);
    });
    EXPECT_EQ(clips, c.clips_after);
    EXPECT_EQ(aspect, json(c.aspect_after).dump());
    // The clip added before the call is one step already, so a call that changes something ends at
    // two.
    EXPECT_EQ(steps, c.makes_step ? 2u : 1u);
    // The newest step: this call's when it made one, else the one before it.
    EXPECT_EQ(first_json(r).at("undo") == "Add text", !c.makes_step) << first_text(r);
  }
}

TEST_F(SpecApply, EmptySpecAnswersTheProjectAsItIs) {
  const json r = apply_ok(json::object());
  // The whole answer is compared: the lists are present though empty, and "undo" is null because
  // there is no step to name.
  EXPECT_EQ(r, json::parse(R"({"ok":true,"scenes":[],"layers":[],"duration_us":0,"undo":null})"));
  EXPECT_TRUE(state().undo.empty());
  // Replace on an empty timeline deletes nothing either.
  apply_ok(json{{"replace", true}});
  EXPECT_TRUE(state().undo.empty());
}

TEST_F(SpecApply, LaterLayersCoveringEarlierOnesDrawInFront) {
  // Two titles on one lane with a shape between them in the list: the order comes from what
  // the shape covers.
  const auto title = [](std::int64_t start, double x) {
    return json{{"type", "text"}, {"text", "T"}, {"start", start}, {"duration", 1'000'000},
                {"x", x},         {"y", 0.1},    {"width", 0.2},   {"height", 0.2}};
  };
  const auto shape = [](double x) {
    return json{{"type", "shape"}, {"shape", "rectangle"},
                {"start", 0},      {"duration", 1'000'000},
                {"x", x},          {"y", 0.1},
                {"width", 0.2},    {"height", 0.2}};
  };
  struct Case {
    const char* name;
    double shape_x;
    bool shape_in_front;
  };
  // The shape and the first title share time, height and vertical place, so only x decides. Both
  // are 0.2 wide: at 0.15 they are 0.05 apart and overlap, at 0.3 they are 0.2 apart and merely
  // meet. The second title starts at 2 s, after the shape has ended at 1 s, so it never meets the
  // shape and can share the first title's lane.
  const Case cases[] = {
      {"a shape over the first title is in front of the titles' lane", 0.15, true},
      {"a shape only touching it gives no relation: the lane used last is in front", 0.3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qm_mcp::MemoryHost host{tools_support::project_with()};
    const json spec = {
        {"layers", json::array({title(0, 0.1), shape(c.shape_x), title(2'000'000, 0.6)})}};
    const json r = applied(host, spec);
    ASSERT_FALSE(is_error(r)) << first_text(r);
    std::vector<qm_core::model::timeline::LaneKey> stack;
    std::optional<Project> p;
    (void)host.with_project([&](Document& d) -> qm_mcp::Answer {
      p = d.project();
      return json(nullptr);
    });
    const auto lane_of = [&](const json& id) {
      for (const Clip& cl : p->timeline.clips)
        if (cl.id.to_string() == id.get<std::string>())
          return qm_core::model::timeline::LaneKey{cl.track, cl.lane_index};
      return qm_core::model::timeline::LaneKey{};
    };
    const json out = first_json(r);
    const auto titles = lane_of(out["layers"][0][0]);
    // The test only makes sense if both titles share a lane; otherwise there would be no single
    // titles' lane to compare with.
    ASSERT_EQ(titles, lane_of(out["layers"][2][0]));
    const auto shapes = lane_of(out["layers"][1][0]);
    const auto order = p->timeline.lane_stack();
    // A place in the stack as an index, where a higher one is further in front. A lane that isn't
    // in the stack would get the index past the end.
    const auto at = [&](const auto& k) { return std::ranges::find(order, k) - order.begin(); };
    EXPECT_EQ(at(shapes) > at(titles), c.shape_in_front);
  }
}

TEST_F(SpecApply, NoStackCommandWhenTheLanesAlreadyStandSo) {
  const auto text = [](const char* words) {
    return json{{"type", "text"}, {"text", words}, {"start", 0}, {"duration", 1'000'000}};
  };
  // Both texts cover the same second, and the later one has to be in front.
  const json spec = {{"layers", json::array({text("Back"), text("Front")})}};
  apply_ok(spec);
  // An empty stack means no order was stored, so the lanes' natural order already gave the right
  // result and the build added no command for it.
  EXPECT_TRUE(project().timeline.stack.empty());
}

TEST_F(SpecApply, GroupsOfTwoOrMoreWithTheirLayouts) {
  const auto layer = [](const char* group) {
    return json{{"type", "text"}, {"text", group}, {"group", group}, {"duration", 1'000'000}};
  };
  // The pair isn't adjacent in the list, so members are collected by name over all the layers.
  // "alone" has a layout but just one member: the build still succeeds, and makes neither the
  // group nor its layout.
  const json r = apply_ok(json{
      {"layers", json::array({layer("pair"), layer("alone"), layer("pair")})},
      {"layouts",
       {{"pair", {{"direction", "row"}, {"gap", 12}}}, {"alone", {{"direction", "column"}}}}}});
  const Project p = project();
  const Clip* a = clip(p, r["layers"][0][0]);
  const Clip* alone = clip(p, r["layers"][1][0]);
  const Clip* b = clip(p, r["layers"][2][0]);
  ASSERT_TRUE(a && alone && b);
  EXPECT_FALSE(alone->group.has_value());
  ASSERT_TRUE(a->group && b->group);
  // Belonging together is a matter of the shared id; the name alone wouldn't prove that both clips
  // are in one group.
  EXPECT_EQ(a->group->id, b->group->id);
  EXPECT_EQ(a->group->name, "pair");
  ASSERT_TRUE(a->group->layout.has_value());
  EXPECT_EQ(spec_now().at("layouts").at("pair").at("direction"), "row");
}

TEST_F(SpecApply, CommandLayerUsesOnlyItsCommand) {
  const json r = apply_ok(json{
      {"layers",
       json::array({
           json{{"type", "command"},
                {"command", "clip_add_text"},
                {"args", {{"text", "Raw"}, {"start", 0}, {"duration", 1'000'000}}},
                {"group", "g"},
                {"x", 0.9},
                {"name", "ignored"},
                {"keyframes",
                 json::array({json{{"property", "opacity"},
                                   {"keys", json::array({json{{"time", 0}, {"value", 0}}})}}})}},
           json{{"type", "text"}, {"text", "Other"}, {"group", "g"}, {"duration", 1'000'000}},
       })}});
  // The second layer is there for the group check: if the command layer counted as a member, "g"
  // would have two and be made. The place, the name and the keyframes beside the command are
  // passed over without an error.
  const Project p = project();
  const Clip* raw = clip(p, r["layers"][0][0]);
  ASSERT_NE(raw, nullptr);
  EXPECT_FALSE(raw->group.has_value());
  EXPECT_NE(raw->transform.x, 0.9f);
  EXPECT_NE(raw->label, "ignored");
  EXPECT_TRUE(raw->keyframes.empty());
}

TEST_F(SpecApply, KeyframesAndExpressionsReadBack) {
  const json r = apply_ok(json{
      {"layers",
       json::array({json{
           {"type", "text"},
           {"text", "Moving"},
           {"start", 1'000'000},
           {"duration", 2'000'000},
           {"name", "Mover"},
           {"opacity", 0.5},
           {"rotation", 10},
           {"keyframes", json::array({
                             json{{"property", "opacity"},
                                  {"keys", json::array({json{{"time", 0}, {"value", 0}},
                                                        json{{"time", 500'000}, {"value", 1}}})}},
                             json{{"property", "scale"},
                                  {"keys", json::array({json{{"time", 250'000}, {"value", 2}}})}},
                         })},
           {"expressions", json::array({json{{"kind", "oscillate"},
                                             {"property", "rotation"},
                                             {"amount", 8},
                                             {"period", 2'000'000}}})}}})}});
  const json layer = spec_now().at("layers").at(0);
  EXPECT_EQ(layer.at("id"), r["layers"][0][0]);
  EXPECT_EQ(layer.at("start"), 1'000'000);
  EXPECT_EQ(layer.at("name"), "Mover");
  // 0.5 has an exact binary form, so it can be compared without a tolerance. The rotation was
  // given as the integer 10, and json compares integers and floating numbers by value.
  EXPECT_EQ(layer.at("opacity"), 0.5);
  EXPECT_EQ(layer.at("rotation"), 10.0);
  ASSERT_EQ(layer.at("keyframes").size(), 2u);
  EXPECT_EQ(layer["keyframes"][0].at("property"), "opacity");
  // The layer starts at 1,000,000, so times on the timeline would read 1,000,000 and 1,500,000.
  // Getting back 0 and 500,000 shows they are written the way the spec takes them.
  std::vector<std::int64_t> times;
  for (const json& k : layer["keyframes"][0].at("keys")) times.push_back(k.at("time"));
  EXPECT_EQ(times, (std::vector<std::int64_t>{0, 500'000}));  // from the layer's start
  EXPECT_EQ(layer["keyframes"][1].at("property"), "scale");
  ASSERT_EQ(layer.at("expressions").size(), 1u);
  EXPECT_EQ(layer["expressions"][0].at("kind"), "oscillate");
}

TEST_F(SpecApply, FailuresNameThePartAndChangeNothing) {
  const char* kinds = "(text, shape, icon, code, recipe, caption, media, generator or command)";
  // Placed before the failing layer in many cases, so that part of the build has been made by the
  // time the call fails and has to be taken back.
  const json good = {{"type", "text"}, {"text", "Kept?"}, {"duration", 1'000'000}};
  struct Case {
    const char* name;
    json args;
    std::string message;  // the whole text, or its start when `prefix`
    bool prefix = false;
  };
  // A message starts with the path of the part, then the layer's type in brackets, empty when
  // there is none, then the command that failed if one was run. A command that isn't a name shows
  // as "?". Where the reason is the command's own text, only the start is compared. The layout
  // case has to stay last, as the code below finds it by position.
  const Case cases[] = {
      {"no spec", json::object(), "spec is required"},
      {"a media layer without a path",
       {{"spec", {{"layers", {good, json{{"type", "media"}}}}}}},
       "layers[1] (media): path is required"},
      {"a media file that isn't there",
       {{"spec",
         {{"scenes",
           {json{{"layers", {json{{"type", "media"}, {"path", "/no/such/clip.mp4"}}}}}}}}}},
       "scenes[0].layers[0] (media): no file at /no/such/clip.mp4"},
      {"a layer without a type",
       {{"spec", {{"scenes", {json{{"layers", {good, json{{"text", "x"}}}}}}}}}},
       std::string("scenes[0].layers[1] (): type is required ") + kinds},
      {"a type that isn't one",
       {{"spec", {{"layers", {good, json{{"type", "video"}}}}}}},
       std::string("layers[1] (video): unknown type \"video\" ") + kinds},
      {"an add command failing in the third scene",
       {{"spec",
         {{"scenes",
           {json{{"layers", {good}}}, json{{"layers", {good}}},
            json{{"layers", {good, json{{"type", "text"}, {"text", "x"}, {"size", -50}}}}}}}}}},
       "scenes[2].layers[1] (text) (clip_add_text): ",
       true},
      {"a command layer whose command isn't a name",
       {{"spec", {{"layers", {good, json{{"type", "command"}, {"command", 5}}}}}}},
       "layers[1] (command) (?): ",
       true},
      {"a keyframe entry that isn't an object",
       {{"spec", {{"layers", {json{{"type", "text"}, {"text", "k"}, {"keyframes", {"fade"}}}}}}}},
       "layers[0] (text).keyframes[0] (keyframe_set): an entry is an object {property, keys}"},
      {"a place that doesn't read",
       {{"spec", {{"layers", {good, json{{"type", "text"}, {"text", "p"}, {"x", "left"}}}}}}},
       "layers[1] (text) place/style (clip_modify): ",
       true},
      {"an aspect that isn't one",
       {{"spec", {{"layers", {good}}, {"aspect", 5}}}},
       "aspect (project_set_aspect): ",
       true},
      {"a layout that doesn't read",
       {{"spec", {{"layers", {good, good}}, {"layouts", {{"g", "tight"}}}}}},
       "",
       true},
  };
  // The layout case needs its two layers grouped.
  json layout_case = cases[std::size(cases) - 1].args;
  // A group of one isn't made, so with fewer than two members there would be no group for the bad
  // layout to fail on.
  for (json& l : layout_case["spec"]["layers"]) l["group"] = "g";

  const json kept = call("clip_add_text", json{{"text", "Before"}, {"start", 0}});
  ASSERT_FALSE(is_error(kept)) << first_text(kept);
  // Taken with one step in the history, so a failure that removes too much, such as the earlier
  // step, is caught as well as one that leaves something behind.
  const State before = state();
  ASSERT_EQ(before.undo.size(), 1u);
  // All the cases run on the same project one after another, and each is held against the same
  // first state.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const bool is_layout = i == std::size(cases) - 1;
    const json r = call("project_apply", is_layout ? layout_case : c.args);
    ASSERT_TRUE(is_error(r)) << first_text(r);
    if (is_layout)
      EXPECT_TRUE(first_text(r).starts_with("layouts.g (clip_group_layout): ")) << first_text(r);
    else if (c.prefix)
      EXPECT_TRUE(first_text(r).starts_with(c.message) && first_text(r).size() > c.message.size())
          << first_text(r);
    else
      EXPECT_EQ(first_text(r), c.message);
    EXPECT_EQ(state(), before);
    // Nothing of the half-built call can be redone either.
    (void)call("history_redo");
    EXPECT_EQ(state(), before);
  }
}

TEST(SpecTools, WithoutAProjectTheHostSaysSo) {
  // Made without a project, unlike host_ in the fixture.
  qm_mcp::MemoryHost host;
  const std::string no_project = "No project is open. Call project_new or project_open first.";
  for (const auto& [name, args] : std::vector<std::pair<const char*, json>>{
           {"project_apply", json{{"spec", json::object()}}}, {"project_spec", json::object()}}) {
    const json r = tool(host, name, args);
    EXPECT_TRUE(is_error(r)) << name;
    EXPECT_EQ(first_text(r), no_project) << name;
  }
  // The refused calls must not count as changes either.
  EXPECT_EQ(host.changes(), 0u);
  // The samples need no project.
  EXPECT_EQ(first_json(tool(host, "project_examples")).at("examples").size(), 3u);
}

TEST_F(SpecApply, OneUndoStepPerCallEvenFromTheSameClipCount) {
  // From before any build, to show that a single undo takes the whole card away.
  const State empty = state();
  const json card = first_json(call("project_examples")).at("examples")[2].at("spec");
  const json built = apply_ok(card);
  ASSERT_EQ(state().undo.size(), 1u);
  ASSERT_FALSE(is_error(call("history_undo")));
  // Only the text is compared, because the history isn't the same: the undone build can now be
  // redone.
  EXPECT_EQ(state().text, empty.text);
  ASSERT_FALSE(is_error(call("history_redo")));

  // Two builds that both start from five clips stay two steps; a failing third leaves both.
  apply_ok(json{{"background", "#111111"}});
  // The lambda runs at once, so the state is taken after the second build and can still be const.
  const State two = [&] {
    apply_ok(json{{"background", "#222222"}});
    return state();
  }();
  // The card, then "#111111", then "#222222". Neither background build changes the number of
  // clips, so that number can't be what separates one call's step from the next.
  EXPECT_EQ(two.undo.size(), 3u);
  ASSERT_TRUE(
      is_error(apply(json{{"background", "#333333"}, {"layers", {json{{"type", "nope"}}}}})));
  EXPECT_EQ(state(), two);
  // One undo leads back to the first of the two backgrounds. Had the two builds been joined into
  // one step, the card's own background would be back instead.
  ASSERT_FALSE(is_error(call("history_undo")));
  EXPECT_EQ(project().background, "#111111");
}

}  // namespace tools_spec_apply_test
