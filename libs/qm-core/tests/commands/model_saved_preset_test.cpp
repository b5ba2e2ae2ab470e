// Saved presets: built from a group or one layer, their length and outline, their media moved
// into the presets folder and back, and the layers put back into a project with their variables
// set by name through `preset_variables_set`.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/preset/items.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/preset/saved_preset.hpp"
#include "qm/core/rec/api.hpp"
#include "support/clip_fixtures.hpp"

namespace model_saved_preset_test {

using namespace qm_test::clips;
namespace fs = std::filesystem;
namespace mp = qm_core::model::preset;
namespace rec = qm_core::rec;
using qm_core::model::clip::ClipGroup;
using qm_core::model::clip::GroupPart;
using qm_core::model::clip::ShapeContent;
using qm_core::model::clip::TextContent;
using json = nlohmann::json;

GroupPart part(int n, std::string name) {
  GroupPart p;
  p.id = gid(n);
  p.name = std::move(name);
  p.inner = true;
  return p;
}

// An end card inside a scene: a "Card" sub-group holding a "Title" sub-group, starting at 12 s,
// on a project with three lanes; a layer outside the group and an unused media item.
Project scene() {
  ClipGroup outer;
  outer.id = gid(1);
  outer.name = "Scene";
  // Each clip stores the root group plus the path of sub-groups down to it, outermost first.
  // Copying the root keeps the id and name the same on all the layers, which is what makes them
  // one group.
  ClipGroup in_card = outer;
  in_card.parts = {part(2, "Card")};
  ClipGroup in_title = outer;
  in_title.parts = {part(2, "Card"), part(3, "Title")};

  // The title runs from 13.5 s to 16.5 s and so outlasts the bar, which ends at 16 s. It therefore
  // sets the card's length.
  Clip words = title(1, 13.5, 3);
  TextContent thanks;
  thanks.text = "Thanks";
  thanks.size = 80;
  thanks.weight = 700;
  thanks.color = "#FFFFFF";
  words.content = qm_core::model::clip::ClipContent(std::move(thanks));
  words.group = in_title;
  // An old variable binding is planted here so that the test can see it removed when the preset is
  // built.
  words.preset_vars.push_back({});
  Clip bar = clip(2, TrackKind::Shapes, 12, 4, ClipKind::Shape);
  bar.content = qm_core::model::clip::ClipContent(ShapeContent{});
  std::get<ShapeContent>(*bar.content).fill = "#224466";
  bar.group = in_card;
  Clip logo = with_media(clip(3, TrackKind::Images, 12.5, 2, ClipKind::Image), 1);
  logo.group = in_card;
  // This layer belongs to the scene but to no sub-group, so a preset made from the card must leave
  // out both it and its media.
  Clip other = with_media(clip(4, TrackKind::Screen, 0, 20), 2);
  other.group = outer;
  return project({words, bar, logo, other},
                 {media(1, MediaKind::image, std::nullopt), media(2, MediaKind::video, 30.0),
                  media(3, MediaKind::image, std::nullopt)});
}

TEST(SavedPreset, BuiltFromAGroupOrOneLayer) {
  const Project p = scene();
  // The id names a sub-group, not the root group, so the lookup has to search the layers' parts as
  // well.
  auto card = mp::Preset::from_clips(p, gid(2).to_string(), "  ");
  ASSERT_TRUE(card);
  EXPECT_EQ(card->version, 2u);
  EXPECT_EQ(card->name, "Card") << "a blank name takes the group's";
  ASSERT_EQ(card->clips.size(), 3u);
  for (const Clip& c : card->clips) {
    ASSERT_TRUE(c.group);
    EXPECT_EQ(c.group->id, gid(2)) << "re-rooted at the chosen group";
    EXPECT_TRUE(c.preset_vars.empty());
  }
  // The project's title keeps both parts, Card and Title. In the preset Card has become the root,
  // so only Title is left as a part.
  EXPECT_EQ(find(p, cid(1)).group->parts.size(), 2u);
  // The layer is found by its id, so the test doesn't depend on the order of the preset's clips.
  const auto& words = *std::find_if(card->clips.begin(), card->clips.end(),
                                    [](const Clip& c) { return c.id == cid(1); });
  // Times are moved so that the earliest layer, the bar at 12 s, starts at zero: 13.5 - 12 = 1.5
  // s.
  EXPECT_EQ(words.start, secs(1.5));
  EXPECT_EQ(words.group->parts.size(), 1u);
  // The length is the latest end among the layers: the title's 1.5 + 3 s, against 4 s for the bar.
  EXPECT_EQ(card->length(), secs(4.5));
  // Only the logo's picture goes along. The video belongs to a layer outside the card, and no
  // layer uses the third item.
  ASSERT_EQ(card->media.size(), 1u);
  EXPECT_EQ(card->media.front().id, mid(1));
  EXPECT_EQ(card->aspect, p.aspect);
  EXPECT_EQ(card->stack.size(), 3u) << "the lanes of its own layers only";

  auto named = mp::Preset::from_clips(p, gid(1).to_string(), " End card ");
  ASSERT_TRUE(named);
  EXPECT_EQ(named->name, "End card");
  // An entry holds a name, the number of layers and the depth. Card counts 3 because the title
  // nested deeper inside it is included.
  EXPECT_EQ(named->outline(), (std::vector<mp::OutlineEntry>{{"Card", 3, 1}, {"Title", 1, 2}}));
  // With Card as the root it is no longer listed itself, and Title moves up from depth 2 to depth
  // 1.
  EXPECT_EQ(card->outline(), (std::vector<mp::OutlineEntry>{{"Title", 1, 1}}));
  // An id that matches no group and text that isn't an id at all both give an empty result.
  EXPECT_FALSE(mp::Preset::from_clips(p, gid(9).to_string(), "x"));
  EXPECT_FALSE(mp::Preset::from_clips(p, "NOT-AN-ID", "x"));

  // A single layer is stored without its group, lanes or media and moved from 12 s to zero. With
  // no group to take a name from, a blank name becomes "Layer".
  auto layer = mp::Preset::from_clip(p, cid(2).to_string(), "");
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer->name, "Layer");
  EXPECT_EQ(layer->clips.front().start, Time{});
  EXPECT_FALSE(layer->clips.front().group);
  EXPECT_TRUE(layer->stack.empty());
  EXPECT_TRUE(layer->media.empty());
  EXPECT_FALSE(mp::Preset::from_clip(p, cid(9).to_string(), ""));
  EXPECT_EQ(mp::Preset{}.length(), Time{});

  // The file form: optional parts left out, read back to the same record.
  const std::string text = rec::to_text(*card);
  const json tree = json::parse(text);
  EXPECT_FALSE(tree.contains("use_when"));
  EXPECT_FALSE(tree.contains("variables"));
  auto read = rec::from_text<mp::Preset>(text);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(*read, *card);
  // Media may be missing and reads as empty, but the name is required, as the refusal below shows.
  auto minimal = rec::from_text<mp::Preset>(R"({"version":2,"name":"x","clips":[]})");
  ASSERT_TRUE(minimal) << minimal.error().message;
  EXPECT_TRUE(minimal->media.empty());
  EXPECT_FALSE(rec::from_text<mp::Preset>(R"({"version":2,"clips":[]})"));
}

// The process id keeps test runs side by side from sharing a folder. Anything left under the same
// path is deleted first, so calling this twice with one name in a run wipes the earlier files.
fs::path work_dir(const std::string& name) {
  const char* root = std::getenv("QM_TEST_WORK_DIR");
  fs::path dir = fs::path(root ? root : fs::temp_directory_path().string()) /
                 ("saved-preset-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Missing parent folders are created first, because opening a file for writing doesn't create
// them.
void write_file(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(SavedPreset, OutlineListsEachSubGroupBeforeTheNextOne) {
  // A member of "B" is stored between the two members of "A"'s sub-group: the outline still
  // lists "A" with everything inside it before "B".
  const auto member = [](int n, std::vector<GroupPart> parts) {
    Clip c = title(n, 0, 1);
    c.group = ClipGroup{gid(1), "Card", std::move(parts)};
    return c;
  };
  const GroupPart a{gid(2), "A"}, a1{gid(3), "A1"}, b{gid(4), "B"}, b1{gid(5), "B1"};
  mp::Preset preset;
  // Layer 4 sits directly in the root, so it adds to no entry.
  preset.clips = {member(1, {a}), member(2, {b, b1}), member(3, {a, a1}),
                  member(4, {}),  member(5, {a, a1}), member(6, {b})};
  // A counts layers 1, 3 and 5, and A1 only 3 and 5. B counts 2 and 6, and B1 only 2. Sub-groups
  // keep the order in which they first appear beside their siblings.
  EXPECT_EQ(preset.outline(),
            (std::vector<mp::OutlineEntry>{{"A", 3, 1}, {"A1", 2, 2}, {"B", 2, 1}, {"B1", 1, 2}}));
  EXPECT_TRUE(mp::Preset{}.outline().empty());
}

TEST(SavedPreset, MediaPackedIntoThePresetsFolderAndBack) {
  const fs::path dir = work_dir("pack");
  const fs::path presets = dir / "presets";
  // Three different files share one name, which forces the copies to be numbered. Their contents
  // differ so that a mix-up can be noticed.
  write_file(dir / "a" / "photo.png", "first");
  write_file(dir / "b" / "photo.png", "second");
  write_file(dir / "c" / "photo.png", "third");
  write_file(presets / "Preset files" / "kept.png", "kept");
  mp::Preset p;
  const auto at = [&](int n, std::string path) {
    auto m = media(n, MediaKind::image, std::nullopt);
    m.path = std::move(path);
    return m;
  };
  // The list covers one file named twice, two more with the same name, a file already in the
  // folder by full path and by relative path, and one that doesn't exist.
  p.media = {at(1, (dir / "a" / "photo.png").string()),
             at(2, (dir / "a" / "photo.png").string()),
             at(3, (dir / "b" / "photo.png").string()),
             at(4, (dir / "c" / "photo.png").string()),
             at(5, (presets / "Preset files" / "kept.png").string()),
             at(6, "Preset files/kept.png"),
             at(7, (dir / "missing.png").string())};
  // The missing file doesn't make packing fail: its entry simply keeps the path it had.
  ASSERT_TRUE(p.pack_media(presets));
  std::vector<std::string> paths;
  for (const auto& m : p.media) paths.push_back(m.path);
  // Packed paths are relative to the presets folder. The numbering starts at 2, and the file
  // already in the folder is neither copied nor renamed.
  EXPECT_EQ(paths, (std::vector<std::string>{"Preset files/photo.png", "Preset files/photo.png",
                                             "Preset files/photo 2.png", "Preset files/photo 3.png",
                                             "Preset files/kept.png", "Preset files/kept.png",
                                             (dir / "missing.png").string()}));
  // The path alone doesn't prove the right file was copied, so the numbered copy's contents are
  // read back too.
  std::ifstream second(presets / "Preset files" / "photo 2.png");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(second), {}), "second");
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(presets / "Preset files")) ++files;
  // The four are the three photos and the kept file.
  EXPECT_EQ(files, 4u) << "one copy of the file named twice";

  // Resolving is the reverse step: relative paths are joined to the presets folder, while an
  // absolute path stays as it is.
  p.resolve_media_paths(presets);
  EXPECT_EQ(p.media[2].path, (presets / "Preset files" / "photo 2.png").string());
  EXPECT_EQ(p.media[6].path, (dir / "missing.png").string());

  // A folder that can't be made is the error, and entries handled before it keep their paths.
  write_file(dir / "blocker", "a file where the folder should be");
  mp::Preset q;
  // The source picture exists, so the only thing that can fail is making a folder beneath a
  // regular file.
  q.media = {at(1, (dir / "a" / "photo.png").string())};
  auto refused = q.pack_media(dir / "blocker");
  EXPECT_FALSE(refused);
  fs::remove_all(dir);
}

// The card's layers put back at 2 s, each layer binding the variables that target it.
Project put_back(const mp::Preset& preset) {
  // The project starts with the preset's media only, so media 2 and 3 of the original scene are
  // not in it.
  Project p = project({}, preset.media);
  // The layer is taken by value, so shifting it and adding bindings leaves the preset as it was.
  for (Clip c : preset.clips) {
    c.start = Time::from_us(c.start.us + secs(2).us);
    // A preset keeps its variables in one list with targets, while a placed layer carries its own
    // bindings. A variable with two targets, such as an accent colour on two layers, becomes one
    // binding on each, with that target's field.
    for (const mp::PresetVar& v : preset.variables)
      for (const mp::VarTarget& t : v.targets)
        if (t.clip == c.id)
          c.preset_vars.push_back(
              {v.name, v.label, v.kind, t.field, v.default_value, v.max, v.range, v.options});
    // The move has to come after the loops, which still read the layer's id.
    p.timeline.clips.push_back(std::move(c));
  }
  // Applies a patch with no edits and expects the assembled project to be accepted. A refusal is
  // reported, but the project is still returned.
  EXPECT_TRUE(qm_core::edit::patch::apply({}, p));
  return p;
}

TEST(SavedPreset, PutBackItsVariablesSetEachKind) {
  using K = mp::VarKind;
  using F = mp::VarField;
  auto preset = mp::Preset::from_clips(scene(), gid(2).to_string(), "Card");
  ASSERT_TRUE(preset);
  const auto var = [](std::string name, K kind, std::vector<mp::VarTarget> targets,
                      std::string designed) {
    mp::PresetVar v;
    // The name is copied here before the next line moves it into the label. In the other order the
    // name could end up empty.
    v.name = name;
    v.label = std::move(name);
    v.kind = kind;
    v.targets = std::move(targets);
    v.default_value = std::move(designed);
    return v;
  };
  preset->variables = {
      var("Title", K::Text, {{cid(1), F::Text}}, "Thanks"),
      var("Accent", K::Colour, {{cid(2), F::Color}, {cid(1), F::Color}}, "#224466"),
      var("Logo", K::Media, {{cid(3), F::Media}}, ""),
      var("Size", K::Number, {{cid(1), F::Size}}, "80"),
      var("Show logo", K::Toggle, {{cid(3), F::Visible}}, "true"),
      var("Align", K::Choice, {{cid(1), F::Align}}, "center"),
  };
  // The limits are set by position, so these indexes must follow the order of the list above: 0 is
  // Title, 3 Size, 4 Show logo and 5 Align.
  preset->variables[0].max = 12;
  preset->variables[3].range = std::array<float, 2>{10, 200};
  preset->variables[4].optional = true;
  preset->variables[5].options = {"left", "center", "right"};
  // The preset is written out and read back before use, so the cases below run on variables that
  // have been through the file form.
  auto read = rec::from_text<mp::Preset>(rec::to_text(*preset));
  ASSERT_TRUE(read) << read.error().message;
  ASSERT_EQ(*read, *preset);
  const Project p = put_back(*read);

  const auto set = [&](const json& values) {
    qm_core::commands::preset::apply::PresetVariablesSet a;
    // The call names only the bar, yet it also sets variables bound to the title and the logo, so
    // one layer is enough to reach its whole group.
    a.clip_id = cid(2);
    for (const auto& [k, v] : values.items()) a.values.emplace(k, rec::JsonValue(v));
    return qm_core::commands::preset::set_preset_variables(p, a,
                                                           qm_core::catalog::presets::builtin());
  };
  struct Case {
    json values;
    std::string refusal;                      // "" when accepted
    // Left null for refusals, since the loop moves on before it would be called.
    std::function<void(const Project&)> then;  // what the accepted value did
  };
  // Returns a copy of the title's content, so the result doesn't depend on how long the project
  // lives.
  const auto text_of = [](const Project& q) {
    return std::get<TextContent>(*find(q, cid(1)).content);
  };
  // The JSON library reads a list of pairs that begin with a string as an object, so each first
  // entry is a name with its value. "300" is refused for its range and not its type, so numbers
  // may arrive as text. Media 3 is refused because the project holds only the preset's own
  // picture. "Left" is refused because options are matched by exact case.
  const std::vector<Case> cases = {
      {{{"Title", "See you"}},
       "",
       [&](const Project& q) { EXPECT_EQ(text_of(q).text, "See you"); }},
      {{{"Title", "Far too long words"}}, "\"Title\" is longer than 12 characters", nullptr},
      {{{"Accent", "#FF8800"}},
       "",
       [&](const Project& q) {
         // One value has to reach both targets: the title's text colour and the bar's fill.
         EXPECT_EQ(text_of(q).color, "#FF8800");
         EXPECT_EQ(std::get<ShapeContent>(*find(q, cid(2)).content).fill, "#FF8800");
       }},
      {{{"Accent", "orange"}}, "\"Accent\" needs a colour like #4F7CFF", nullptr},
      {{{"Logo", mid(1).to_string()}},
       "",
       [&](const Project& q) { EXPECT_EQ(find(q, cid(3)).media_id, mid(1)); }},
      {{{"Logo", mid(3).to_string()}},
       "\"Logo\" needs the id of a picture or video in the project",
       nullptr},
      {{{"Size", 120}}, "", [&](const Project& q) { EXPECT_EQ(text_of(q).size, 120.0f); }},
      {{{"Size", "300"}}, "\"Size\" must be between 10 and 200", nullptr},
      {{{"Size", "large"}}, "\"Size\" needs a number", nullptr},
      {{{"Show logo", false}},
       "",
       [&](const Project& q) { EXPECT_EQ(find(q, cid(3)).transform.opacity, 0.0f); }},
      {{{"Show logo", "perhaps"}}, "\"Show logo\" needs true or false", nullptr},
      {{{"Align", "left"}},
       "",
       [&](const Project& q) {
         EXPECT_EQ(text_of(q).align, qm_core::model::clip::TextAlign::left);
       }},
      {{{"Align", "Left"}}, "\"Align\" must be one of: left, center, right", nullptr},
  };
  for (const Case& c : cases) {
    // Adds the case's values to any failure message, because all the cases share the same
    // assertions.
    SCOPED_TRACE(c.values.dump());
    auto r = set(c.values);
    if (!c.refusal.empty()) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message(), c.refusal);
      // A refused call gives no patch, so there is nothing to apply or check.
      continue;
    }
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_FALSE(r->empty());
    // The patch is applied to the same starting project each time, so no case sees the changes of
    // an earlier one.
    c.then(applied(p, *r));
  }
}

}  // namespace model_saved_preset_test
