// Project templates: the built-in texts, their readers' messages, the fill check, the transcript
// line helpers and the fill drafts. Every reader here reads JSON text.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "qm/core/catalog/template_fill_check.hpp"
#include "qm/core/catalog/template_lines.hpp"
#include "qm/core/catalog/templates.hpp"
#include "qm/core/rec/api.hpp"
#include "support/catalog_reads.hpp"

namespace catalog_templates_test {

namespace pt = qm_core::catalog::project_template;
namespace rec = qm_core::rec;
using json = nlohmann::json;
using qm_core::Time;

using qm_test::read_ok;
using qm_test::text_error;

json base_template() {
  // The smallest template the other tests build on. The keys left out, such as `looks`, `pace`,
  // `source` and `example_fill`, are those with defaults, and `scenes` is empty so that a test can
  // add just the scenes it needs.
  return json::parse(R"({
    "id": "t", "version": 1, "name": "T", "status": "shipped", "evidence": "e",
    "use_when": "u", "aspect": "9:16", "length_s": [10, 90],
    "captions": {"style": "s", "position": "bottom", "max_words": 3, "font": "Inter", "scale": 1},
    "music": {"moods": ["warm"], "kind": "track", "volume": 0.5},
    "max_sound_hits": 3, "scenes": []})");
}

// The base with some top-level members replaced or added.
std::string with(json j, const json& members) {
  // A member is replaced whole, never merged: passing an empty `pace` gives an empty object. `j`
  // is a copy, so the caller's base can be used again for the next case.
  for (const auto& [k, v] : members.items()) j[k] = v;
  return j.dump();
}

std::string data_dir() {
  return (std::filesystem::path(QM_TEST_SOURCE_DIR) / ".." / "catalog" / "data" / "templates")
      .string();
}

// ---- the built-in templates ----

TEST(BuiltinTemplates, EveryCarriedTextReadsAndTheCatalogueKeepsThemInOrder) {
  // Counted apart from the reader: the template files in the data folder.
  std::size_t files = 0;
  // The comparison yields 0 or 1, so other kinds of file in the folder don't count.
  for (const auto& e : std::filesystem::directory_iterator(data_dir()))
    files += e.path().extension() == ".json";
  ASSERT_EQ(pt::builtin_template_texts().size(), files);
  for (std::string_view text : pt::builtin_template_texts()) {
    auto t = pt::read_template(text);
    EXPECT_TRUE(t.has_value()) << (t ? "" : t.error().message);
  }

  struct Row {
    std::string_view id;
    std::uint32_t version;
    std::string_view name;
    pt::TemplateSource source;
    std::string_view aspect;
    pt::SecondsSpan length;
    std::uint64_t sound_hits;
    std::size_t scenes;
    pt::TemplateStatus status;
  };
  // The rows stand in the catalogue's order and are compared by index. A template file added to
  // the folder fails the size checks below until it has a row here.
  const Row rows[] = {
      {"ugc-talking-head",
       2,
       "UGC talking head",
       pt::TemplateSource::take,
       "9:16",
       {10, 90},
       3,
       5,
       pt::TemplateStatus::shipped},
      {"saas-launch-30s",
       5,
       "30 s SaaS explainer",
       pt::TemplateSource::recording,
       "16:9",
       {15, 45},
       4,
       3,
       pt::TemplateStatus::shipped},
      {"explainer",
       1,
       "Explainer",
       pt::TemplateSource::topic,
       "16:9",
       {12, 40},
       3,
       4,
       pt::TemplateStatus::shipped},
  };
  const auto& all = pt::all();
  ASSERT_EQ(all.size(), files);
  // Also keeps `rows[i]` in the loop within the table.
  ASSERT_EQ(all.size(), std::size(rows));
  for (std::size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(rows[i].id);
    EXPECT_EQ(all[i].id, rows[i].id);
    EXPECT_EQ(all[i].version, rows[i].version);
    EXPECT_EQ(all[i].name, rows[i].name);
    EXPECT_EQ(all[i].status, rows[i].status);
    EXPECT_EQ(all[i].source, rows[i].source);
    EXPECT_EQ(all[i].aspect, rows[i].aspect);
    EXPECT_EQ(all[i].length_s, rows[i].length);
    EXPECT_EQ(all[i].max_sound_hits, rows[i].sound_hits);
    EXPECT_EQ(all[i].scenes.size(), rows[i].scenes);
  }
}

TEST(BuiltinTemplates, ScenesAndSlotsAreTheCataloguesOwn) {
  struct Slot {
    std::string_view tpl, scene, slot;
    pt::SlotKind kind;
    std::optional<std::uint64_t> min, max;
    bool required;
  };
  using K = pt::SlotKind;
  constexpr auto no = std::nullopt;
  // `no` stands for a bound the slot doesn't declare, which is compared as absent and not as zero.
  // The rows are looked up by name, so their order here is free.
  const Slot slots[] = {
      {"ugc-talking-head", "hook", "lines", K::transcript_lines, no, 2, true},
      {"ugc-talking-head", "hook", "word", K::words, 1, 2, false},
      {"ugc-talking-head", "hook", "name", K::words, 1, 4, false},
      {"ugc-talking-head", "hook", "role", K::words, 1, 6, false},
      {"ugc-talking-head", "problem", "lines", K::transcript_lines, no, 4, true},
      {"ugc-talking-head", "problem", "headline", K::words, 2, 7, false},
      {"ugc-talking-head", "product", "lines", K::transcript_lines, no, 8, true},
      {"ugc-talking-head", "product", "footage", K::footage, no, no, false},
      {"ugc-talking-head", "product", "label", K::words, 1, 2, false},
      {"ugc-talking-head", "product", "widgets", K::list, 2, 4, false},
      {"ugc-talking-head", "proof", "lines", K::transcript_lines, no, 3, true},
      {"ugc-talking-head", "proof", "number", K::number, no, no, false},
      {"ugc-talking-head", "proof", "unit", K::words, 1, 2, false},
      {"ugc-talking-head", "proof", "label", K::words, 2, 6, false},
      {"ugc-talking-head", "cta", "lines", K::transcript_lines, no, 2, true},
      {"ugc-talking-head", "cta", "keyword", K::words, 1, 2, false},
      {"saas-launch-30s", "open", "name", K::words, 1, 4, true},
      {"saas-launch-30s", "open", "line", K::words, 2, 16, false},
      {"saas-launch-30s", "app", "footage", K::footage, no, no, false},
      {"saas-launch-30s", "end", "button", K::words, 1, 4, false},
      {"saas-launch-30s", "end", "url", K::words, 1, 1, false},
      {"explainer", "hook", "question", K::words, 3, 10, true},
      {"explainer", "steps", "steps", K::list, 3, 5, true},
      {"explainer", "steps", "icons", K::list, 3, 5, false},
      {"explainer", "recap", "line", K::words, 3, 12, true},
      {"explainer", "end", "line", K::words, 2, 10, true},
  };
  std::size_t seen = 0;
  for (const pt::ProjectTemplate& t : pt::all())
    for (const pt::TemplateScene& s : t.scenes) seen += s.slots.size();
  // The loop below only proves that each listed slot exists. With distinct rows, equal totals also
  // prove that the catalogue has no slot beyond these.
  EXPECT_EQ(seen, std::size(slots));
  for (const Slot& row : slots) {
    SCOPED_TRACE(std::string(row.tpl) + " " + std::string(row.scene) + "." + std::string(row.slot));
    const pt::ProjectTemplate* t = pt::find(row.tpl);
    ASSERT_NE(t, nullptr);
    auto scene = std::find_if(t->scenes.begin(), t->scenes.end(),
                              [&](const auto& s) { return s.id == row.scene; });
    // Asserted, not expected, because the iterator is dereferenced next.
    ASSERT_NE(scene, t->scenes.end());
    auto slot = scene->slots.find(std::string(row.slot));
    ASSERT_NE(slot, scene->slots.end());
    EXPECT_EQ(slot->second.kind, row.kind);
    EXPECT_EQ(slot->second.min, row.min);
    EXPECT_EQ(slot->second.max, row.max);
    EXPECT_EQ(slot->second.required, row.required);
    EXPECT_FALSE(slot->second.hint.empty());
  }

  struct Scene {
    std::string_view tpl, id, role;
    pt::SecondsSpan seconds;
    bool required;
  };
  // Unlike the slots, scenes are compared by position: one index runs on through all the
  // templates, so these rows must follow template order and, inside a template, scene order.
  const Scene scenes[] = {
      {"ugc-talking-head", "hook", "hook", {1.0, 8.0}, true},
      {"ugc-talking-head", "problem", "problem", {1.5, 20.0}, false},
      {"ugc-talking-head", "product", "product", {2.0, 40.0}, true},
      {"ugc-talking-head", "proof", "proof", {1.0, 15.0}, false},
      {"ugc-talking-head", "cta", "cta", {1.0, 10.0}, false},
      {"saas-launch-30s", "open", "hook", {2.0, 3.0}, true},
      {"saas-launch-30s", "app", "product", {6.0, 40.0}, true},
      {"saas-launch-30s", "end", "cta", {4.0, 4.0}, true},
      {"explainer", "hook", "hook", {3.0, 4.0}, true},
      {"explainer", "steps", "steps", {5.0, 18.0}, true},
      {"explainer", "recap", "recap", {4.5, 6.0}, true},
      {"explainer", "end", "cta", {3.5, 4.5}, true},
  };
  std::size_t k = 0;
  for (const pt::ProjectTemplate& t : pt::all()) {
    for (const pt::TemplateScene& s : t.scenes) {
      // Stops before reading past the table if the catalogue has gained a scene; the check after
      // the loops catches the opposite case, a row that was never reached.
      ASSERT_LT(k, std::size(scenes));
      const Scene& row = scenes[k++];
      EXPECT_EQ(t.id, row.tpl);
      EXPECT_EQ(s.id, row.id);
      EXPECT_EQ(s.role, row.role);
      EXPECT_EQ(s.seconds, row.seconds) << s.id;
      EXPECT_EQ(s.required, row.required) << s.id;
    }
  }
  EXPECT_EQ(k, std::size(scenes));
}

TEST(BuiltinTemplates, CaptionsMusicAndPaceHoldTheirSettings) {
  const pt::ProjectTemplate* ugc = pt::find("ugc-talking-head");
  const pt::ProjectTemplate* saas = pt::find("saas-launch-30s");
  const pt::ProjectTemplate* expl = pt::find("explainer");
  // All three pointers are dereferenced below, so the test ends here if one of them wasn't found.
  ASSERT_TRUE(ugc && saas && expl);
  const json overrides = {
      {"sizing", "fit"},
      {"shadow", {{"color", "#000000"}, {"opacity", 0.9}, {"blur", 30}, {"x", 0}, {"y", 4}}}};
  for (const auto* t : {ugc, saas}) {
    EXPECT_EQ(t->captions.style, "mixed_serif");
    EXPECT_EQ(t->captions.accent, "#FFFFFF");
    EXPECT_EQ(t->captions.font, "Archivo Black");
    // The overrides are a map of wrapped JSON values; unwrapping them into one object lets the
    // nested shadow be compared in a single step.
    json got = json::object();
    for (const auto& [k, v] : t->captions.overrides) got[k] = v.get();
    EXPECT_EQ(got, overrides);
  }
  EXPECT_EQ(ugc->captions.max_words, 3);
  EXPECT_EQ(ugc->captions.scale, 1.2f);
  EXPECT_EQ(saas->captions.max_words, 4);
  EXPECT_EQ(saas->captions.scale, 1.0f);
  EXPECT_EQ(expl->captions.font, "Inter");
  EXPECT_FALSE(expl->captions.accent.has_value());
  EXPECT_TRUE(expl->captions.overrides.empty());

  EXPECT_EQ(ugc->music.moods, (std::vector<std::string>{"tech", "minimal", "warm", "energetic"}));
  EXPECT_EQ(ugc->music.volume, 0.3f);
  EXPECT_EQ(saas->music.volume, 0.25f);
  EXPECT_EQ(expl->music.moods, (std::vector<std::string>{"minimal", "tech", "warm"}));
  EXPECT_EQ(ugc->looks.size(), 6u);
  EXPECT_TRUE(saas->looks.empty());

  ASSERT_TRUE(ugc->pace && saas->pace);
  EXPECT_FALSE(expl->pace.has_value());
  EXPECT_EQ(ugc->pace->order, (std::vector<std::string>{"punch", "split", "insert", "plain"}));
  EXPECT_EQ(ugc->pace->beat_seconds, (pt::SecondsSpan{2.0, 3.5}));
  EXPECT_EQ(saas->pace->insert_fills, (std::vector<std::string>{"#F4F3EF", "#FFFFFF", "#14141B"}));
  EXPECT_EQ(saas->pace->split_font, "Archivo Black");

  const json example = expl->example_fill.get();
  EXPECT_EQ(example["scenes"]["hook"]["question"], "How does a rainbow form?");
  // The example is held as plain JSON and isn't checked when the template is read, so it is put
  // through the fill reader here to show that it has the shape of a real fill.
  auto fill = rec::from_tree<pt::TemplateFill>(example);
  ASSERT_TRUE(fill.has_value()) << fill.error().message;
  EXPECT_EQ(pt::json_text_field(fill->scenes["steps"], "steps"),
            "Sunlight hits raindrops, Each drop bends the light, The colours split apart, You see "
            "the arc");
}

// The preset catalogue is empty in this build: the ids the templates name are listed here, so
// they can be checked against it once it ships.
TEST(BuiltinTemplates, NamedPresetIdsAreListedAndWellFormed) {
  const std::set<std::string> listed = {
      "graphic.comment.reply_field",
      "graphic.cta.like_share_save",
      "presenter.corner_push",
      "presenter.glass_widgets",
      "presenter.headline_split",
      "presenter.punch_in",
      "presenter.split_sticker",
      "presenter.word_behind",
      "text.editorial",
      "text.explainer.how_it_works",
      "text.explainer.icon_step",
      "text.explainer.recap",
      "text.gradient_headline",
      "text.line_reveal",
      "text.moment.big_stat",
      "text.presenter.pill_lower_third",
      "text.product.condensed_bold",
      "text.product.editorial_italic",
      "text.product.heavy_display",
  };
  // Preset ids are named in three places: shots, overlays and the pace settings. A template field
  // that names presets in a new place has to be added to these loops, or its ids go unlisted
  // without any failure.
  std::set<std::string> named;
  for (const pt::ProjectTemplate& t : pt::all()) {
    for (const pt::TemplateScene& s : t.scenes) {
      // A shot's preset is optional, and a shot without one adds nothing.
      for (const pt::TemplateShot& shot : s.shots)
        if (shot.preset) named.insert(*shot.preset);
      for (const pt::TemplateOverlay& o : s.overlays) named.insert(o.preset);
    }
    if (t.pace) {
      named.insert(t.pace->punch);
      named.insert(t.pace->split);
      named.insert(t.pace->hook_title);
      named.insert(t.pace->insert_titles.begin(), t.pace->insert_titles.end());
    }
  }
  // Comparing sets works both ways: an id no template uses any more fails just like one that isn't
  // listed.
  EXPECT_EQ(named, listed);
  // A lower-case word and then one or more dotted parts, matched against the whole id:
  // "text.moment.big_stat" has two such parts, while a bare "text" would fail.
  const std::regex id("[a-z]+(\\.[a-z0-9_]+)+");
  for (const std::string& p : named) EXPECT_TRUE(std::regex_match(p, id)) << p;
}

TEST(BuiltinTemplates, FindIsExactAndLoadingHappensOnce) {
  EXPECT_NE(pt::find("explainer"), nullptr);
  // The id is neither trimmed nor folded, so a trailing blank or a capital makes it unknown.
  EXPECT_EQ(pt::find("explainer "), nullptr);
  EXPECT_EQ(pt::find("Explainer"), nullptr);
  const std::vector<pt::ProjectTemplate>* seen[2] = {};
  {
    // Both threads join at the end of this block, so the two pointers are complete when they are
    // compared.
    std::jthread a([&] { seen[0] = &pt::all(); });
    std::jthread b([&] { seen[1] = &pt::all(); });
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[0], &pt::all());
}

// ---- readers ----

TEST(TemplateReaders, AbsentKeysTakeTheirDefaults) {
  const pt::ProjectTemplate t = read_ok<pt::ProjectTemplate>(base_template().dump());
  EXPECT_TRUE(t.looks.empty());
  EXPECT_FALSE(t.zoom_on_clicks);
  EXPECT_FALSE(t.pace.has_value());
  EXPECT_EQ(t.source, pt::TemplateSource::take);
  EXPECT_TRUE(t.example_fill.is_null());
  EXPECT_FALSE(t.captions.accent.has_value());
  EXPECT_TRUE(t.captions.overrides.empty());

  const auto scene = read_ok<pt::TemplateScene>(
      R"({"id":"a","role":"r","seconds":[4.0,4.0],"required":false,"slots":{},"shots":[]})");
  EXPECT_TRUE(scene.beats.empty());
  EXPECT_TRUE(scene.overlays.empty());
  EXPECT_TRUE(scene.slots.empty());

  EXPECT_EQ(read_ok<pt::TemplateShot>("{}"), pt::TemplateShot{});
  // A record may also be written as an array of its fields in order. Fields past the end take
  // their defaults, so the empty array equals the empty object, and one element fills only the
  // first field, `preset`.
  EXPECT_EQ(read_ok<pt::TemplateShot>("[]"), pt::TemplateShot{});
  pt::TemplateShot preset_only;
  preset_only.preset = "presenter.punch_in";
  EXPECT_EQ(read_ok<pt::TemplateShot>(R"(["presenter.punch_in"])"), preset_only);
  EXPECT_EQ(read_ok<pt::TemplateShot>(R"({"preset":null})"), pt::TemplateShot{});

  // The positions are kind, min, max, hint, required. The array stops after the hint, so
  // `required` takes its default of false.
  const auto slot = read_ok<pt::TemplateSlot>(R"(["words", 1, 2, "Say it."])");
  EXPECT_EQ(slot.kind, pt::SlotKind::words);
  EXPECT_EQ(slot.min, 1u);
  EXPECT_EQ(slot.max, 2u);
  EXPECT_FALSE(slot.required);
  // A variant can be written as a plain string or as an object with the name as its key and null
  // inside; both read the same.
  EXPECT_EQ(read_ok<pt::TemplateSlot>(R"({"kind":{"words":null},"hint":"h","min":null})").kind,
            pt::SlotKind::words);

  // Five positions are given, style to scale. The two that follow, accent and overrides, have
  // defaults and may be left off.
  const auto captions = read_ok<pt::TemplateCaptions>(R"(["s","bottom",3,"Inter",1])");
  EXPECT_FALSE(captions.accent.has_value());
  EXPECT_TRUE(captions.overrides.empty());
  const auto overlay = read_ok<pt::TemplateOverlay>(
      R"({"preset":"p","values":{},"requires":[],"at":0.2,"top":null})");
  EXPECT_FALSE(overlay.top.has_value());
}

TEST(TemplateReaders, ValuesAreTakenAsWrittenAndMapsKeepByteOrder) {
  // The reader checks types but not sense: a span of 90 to 10 and version 0 are kept as written.
  // An unknown key is skipped with everything inside it, and the example keeps its nested arrays.
  const auto t = read_ok<pt::ProjectTemplate>(
      with(base_template(), {{"length_s", {90, 10}},
                             {"version", 0},
                             {"source", {{"topic", nullptr}}},
                             {"example_fill", {{"scenes", {{"a", {{"x", {1, {2, 3}}}}}}}}},
                             {"unknown_key", {{"deep", {1, 2}}}}}));
  EXPECT_EQ(t.length_s, (pt::SecondsSpan{90, 10}));
  EXPECT_EQ(t.version, 0u);
  EXPECT_EQ(t.source, pt::TemplateSource::topic);
  EXPECT_EQ(t.example_fill.get()["scenes"]["a"]["x"], json({1, {2, 3}}));

  // 255 is the largest `max_words` the type holds; 256 is refused in the table of bad inputs.
  // "sizing" occurs twice in the overrides and the later value, 3, stays.
  const auto c = read_ok<pt::TemplateCaptions>(
      R"({"style":"s","position":"p","max_words":255,"font":"f","scale":1,"accent":null,
          "overrides":{"sizing":1,"shadow":2,"sizing":3}})");
  EXPECT_EQ(c.max_words, 255);
  std::vector<std::string> keys;
  for (const auto& [k, v] : c.overrides) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"shadow", "sizing"}));
  EXPECT_EQ(c.overrides.at("sizing").get(), json(3));

  // Slots are a map too, so a repeated "word" is no error and its last hint, "4", wins. A repeated
  // field of a record, by contrast, is refused as a duplicate. The names come out in byte order,
  // not in the order written.
  const auto s = read_ok<pt::TemplateScene>(
      R"({"id":"a","role":"r","seconds":[1,2],"required":true,"shots":[],"slots":{
          "word":{"kind":"words","hint":"1"},"name":{"kind":"words","hint":"2"},
          "lines":{"kind":"transcript_lines","hint":"3"},"word":{"kind":"list","hint":"4"}}})");
  std::vector<std::string> names;
  for (const auto& [k, v] : s.slots) names.push_back(k);
  EXPECT_EQ(names, (std::vector<std::string>{"lines", "name", "word"}));
  EXPECT_EQ(s.slots.at("word").hint, "4");
}

TEST(TemplateReaders, BadInputsNameWhatWasExpected) {
  using Read = std::string (*)(std::string_view);
  // The reader is held as a plain function pointer, so that one table can mix cases for different
  // record types.
  struct Case {
    Read read;
    std::string text;
    std::string message;
  };
  const json base = base_template();
  // Left open, with a trailing comma, so that each case can append its own remaining members and
  // the closing brace.
  const std::string scene_head = R"({"id":"a","role":"r","seconds":[1,2],"required":true,)";
  // Has neither its closing brace nor `hook_font`; the case that uses it adds only the brace,
  // which makes `hook_font` the field reported.
  const std::string pace =
      R"({"beat_seconds":[2,3],"order":[],"punch":"p","split":"s","split_font":"f",)"
      R"("insert_titles":[],"insert_fills":[],"hook_title":"h")";
  const Read tpl = &text_error<pt::ProjectTemplate>;
  const Read scene = &text_error<pt::TemplateScene>;
  const Read slot = &text_error<pt::TemplateSlot>;
  const Read shot = &text_error<pt::TemplateShot>;
  const Read overlay = &text_error<pt::TemplateOverlay>;
  const Read captions = &text_error<pt::TemplateCaptions>;
  const Read music = &text_error<pt::TemplateMusic>;
  const Read pace_r = &text_error<pt::TemplatePace>;
  const Read fill = &text_error<pt::TemplateFill>;
  // For a record written as an array, the length reported is the index of the first required field
  // not given, not the number of elements. `["words"]` gives a slot's kind; min and max have
  // defaults, so the hint at index 3 is reported: length 3. The template with twelve elements
  // reports 16 in the same way. Two-number spans differ: too short is an invalid length, while a
  // third number is trailing characters.
  const Case cases[] = {
      {tpl, "12", "invalid type: integer `12`, expected struct ProjectTemplate"},
      {tpl, with(base, {{"pace", json::object()}}), "missing field `beat_seconds`"},
      {tpl, with(base, {{"pace", json::parse(pace + "}")}}), "missing field `hook_font`"},
      {tpl, with(base, {{"status", "live"}}),
       "unknown variant `live`, expected `draft` or `shipped`"},
      {tpl, with(base, {{"source", "Topic"}}),
       "unknown variant `Topic`, expected one of `take`, `recording`, `topic`"},
      {tpl, with(base, {{"status", nullptr}}), "expected value"},
      {tpl, with(base, {{"status", 1}}), "expected value"},
      {tpl, with(base, {{"version", 2.0}}), "invalid type: floating point `2.0`, expected u32"},
      {tpl, with(base, {{"version", -1}}), "invalid value: integer `-1`, expected u32"},
      {tpl, with(base, {{"version", 4294967296}}),
       "invalid value: integer `4294967296`, expected u32"},
      {tpl, with(base, {{"max_sound_hits", -1}}), "invalid value: integer `-1`, expected usize"},
      {tpl, with(base, {{"length_s", {10}}}), "invalid length 1, expected an array of length 2"},
      {tpl, with(base, {{"length_s", {10, 20, 30}}}), "trailing characters"},
      {tpl, with(base, {{"pace", "fast"}}),
       "invalid type: string \"fast\", expected struct TemplatePace"},
      {tpl, with(base, {{"captions", true}}),
       "invalid type: boolean `true`, expected struct TemplateCaptions"},
      {tpl, with(base, {{"music", 1}}), "invalid type: integer `1`, expected struct TemplateMusic"},
      {tpl, R"({"pace":null,"pace":null})", "duplicate field `pace`"},
      {tpl, R"({"id":"t"})", "missing field `version`"},
      {tpl,
       R"(["t",1,"T","draft","e","u","16:9",[1,2],)"
       R"(["s","p",1,"f",1],[[],"k",1],[]])",
       "invalid length 11, expected struct ProjectTemplate with 17 elements"},
      {tpl,
       R"(["t",1,"T","draft","e","u","16:9",[1,2],)"
       R"(["s","p",1,"f",1],[[],"k",1],[],3])",
       "invalid length 16, expected struct ProjectTemplate with 17 elements"},
      {tpl, R"(["t",1,"T","draft","e","u","16:9",[1,2],["s","p",1,"f",1]])",
       "invalid length 9, expected struct ProjectTemplate with 17 elements"},
      {captions, R"({"style":"s","position":"p","max_words":256,"font":"f","scale":1})",
       "invalid value: integer `256`, expected u8"},
      {captions,
       R"({"style":"s","position":"p","max_words":1,"font":"f","scale":1,"overrides":[]})",
       "invalid type: sequence, expected a map"},
      {captions, R"(["s","p",1,"f"])",
       "invalid length 4, expected struct TemplateCaptions with 7 elements"},
      {music, R"({"moods":[],"kind":"track"})", "missing field `volume`"},
      {music, R"({"moods":null,"kind":"track","volume":1})",
       "invalid type: null, expected a sequence"},
      {music, R"([[],"track"])", "invalid length 2, expected struct TemplateMusic with 3 elements"},
      {pace_r, R"([[2,3],[],"p"])",
       "invalid length 3, expected struct TemplatePace with 9 elements"},
      {scene, R"({"id":"a","role":"r","seconds":[1,2],"slots":{},"shots":[]})",
       "missing field `required`"},
      {scene, scene_head + R"("slots":{}})", "missing field `shots`"},
      {scene, scene_head + R"("seconds":[1],"slots":{},"shots":[]})", "duplicate field `seconds`"},
      {scene, R"({"id":"a","role":"r","seconds":[1],"required":true,"slots":{},"shots":[]})",
       "invalid length 1, expected an array of length 2"},
      {scene, R"({"id":"a","role":"r","seconds":[1,2,3],"required":true,"slots":{},"shots":[]})",
       "trailing characters"},
      {scene, R"({"id":"a","role":"r","seconds":1,"required":true,"slots":{},"shots":[]})",
       "invalid type: integer `1`, expected an array of length 2"},
      {scene, scene_head + R"("slots":[],"shots":[]})", "invalid type: sequence, expected a map"},
      {scene, scene_head + R"("slots":null,"shots":[]})", "invalid type: null, expected a map"},
      {scene, R"(["a","r",[1,2],true,{}])",
       "invalid length 5, expected struct TemplateScene with 8 elements"},
      {slot, R"({"kind":"words"})", "missing field `hint`"},
      {slot, R"({"hint":"h"})", "missing field `kind`"},
      {slot, R"({"kind":"words","hint":"h","min":1.0})",
       "invalid type: floating point `1.0`, expected usize"},
      {slot, R"({"kind":"words","hint":"h","min":-1})",
       "invalid value: integer `-1`, expected usize"},
      {slot, R"({"kind":"Words","hint":"h"})",
       "unknown variant `Words`, expected one of `transcript_lines`, `words`, `list`, `number`, "
       "`footage`"},
      {slot, R"(["words"])", "invalid length 3, expected struct TemplateSlot with 5 elements"},
      {shot, R"("presenter.punch_in")",
       "invalid type: string \"presenter.punch_in\", expected struct TemplateShot"},
      {shot, R"({"values":{"text":3}})", "invalid type: integer `3`, expected a string"},
      {overlay, R"({"values":{},"requires":[],"at":1})", "missing field `preset`"},
      {overlay, R"({"preset":"p","requires":[],"at":1})", "missing field `values`"},
      {overlay, R"({"preset":"p","values":{},"at":1})", "missing field `requires`"},
      {overlay, R"({"preset":"p","values":{},"requires":[]})", "missing field `at`"},
      {overlay, R"("p")", "invalid type: string \"p\", expected struct TemplateOverlay"},
      {overlay, R"(["p",{},[]])",
       "invalid length 4, expected struct TemplateOverlay with 6 elements"},
      {fill, R"({"take":"m"})", "missing field `scenes`"},
      {fill, R"([])", "invalid length 1, expected struct TemplateFill with 2 elements"},
      {fill, R"({"scenes":{"a":[]}})", "invalid type: sequence, expected a map"},
  };
  // Messages are compared whole, so a change in wording or in the listed order of variants fails
  // here.
  for (const Case& c : cases) EXPECT_EQ(c.read(c.text), c.message) << c.text;
}

// A built-in text with a broken scene is left out; the others still read.
TEST(TemplateReaders, OneBadSceneLosesTheWholeTemplate) {
  json t = json::parse(pt::builtin_template_texts()[0]);
  // Only one field of one scene goes, yet the template as a whole fails to read: there is no
  // partial result.
  t["scenes"][1].erase("required");
  auto r = pt::read_template(t.dump());
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().message.starts_with("missing field `required`"));
  // After the JSON value only white space may follow. The " x" is refused here, while a blank, a
  // line break and a tab are accepted at the end of the test.
  EXPECT_FALSE(pt::read_template(std::string(pt::builtin_template_texts()[2]) + " x").has_value());
  const std::string broken = t.dump();
  // The broken text stands in the middle to show that the reading goes on after it and that the
  // others keep their order. The entries are views, so `broken` has to live as long as they are
  // read.
  const std::string_view texts[] = {pt::builtin_template_texts()[1], broken,
                                    pt::builtin_template_texts()[2]};
  const auto kept = pt::read_templates(texts);
  // The size must be right before the two elements are indexed.
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].id, "saas-launch-30s");
  EXPECT_EQ(kept[1].id, "explainer");
  EXPECT_TRUE(
      pt::read_template(std::string(pt::builtin_template_texts()[2]) + " \n\t").has_value());
}

// ---- transcript lines ----

pt::Word word(std::string text, std::int64_t start_ms, std::int64_t end_ms, bool filler = false) {
  // Tests give times in milliseconds; Time itself counts microseconds, as the raw values further
  // down show.
  return pt::Word{std::move(text), Time::from_ms(start_ms), Time::from_ms(end_ms), filler};
}

std::vector<std::string> texts_of(const std::vector<pt::PhraseLine>& lines) {
  std::vector<std::string> out;
  // Puts the line's number in front of its text, so that one comparison covers both.
  for (const auto& l : lines) out.push_back(std::to_string(l.line_number) + ":" + l.text);
  return out;
}

TEST(PhraseLines, BreakAtEndMarksPausesAndEighteenWords) {
  // The pause here is only 50 ms, so it is the full stop that ends the first line.
  EXPECT_EQ(
      texts_of(pt::phrase_lines(std::vector{word("Hello.", 0, 200), word("World", 250, 400)})),
      (std::vector<std::string>{"1:Hello.", "2:World"}));

  std::vector<pt::Word> run;
  // Each word ends 10 ms before the next and none has an end mark, so only the limit of 18 words
  // can break this run: 18 words, then the 7 left over.
  for (int i = 0; i < 25; ++i) run.push_back(word("w" + std::to_string(i), i * 100, i * 100 + 90));
  const auto lines = pt::phrase_lines(run);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].end_word - lines[0].first_word, 18u);
  EXPECT_EQ(lines[1].first_word, 18u);
  // `end_word` is one past the last word, so the next line's first word equals it.
  EXPECT_EQ(lines[1].end_word, 25u);

  // A pause of exactly 700 ms breaks; 699.999 ms doesn't.
  std::vector<pt::Word> pause{word("a", 0, 100), word("b", 800, 900)};
  EXPECT_EQ(pt::phrase_lines(pause).size(), 2u);
  // 799,999 microseconds is one short of 800 ms, and the first word ends at 100 ms, which leaves a
  // pause of 699.999 ms.
  pause[1].start = Time{799'999};
  EXPECT_EQ(pt::phrase_lines(pause).size(), 1u);
}

TEST(PhraseLines, FillerOnlyLinesAreDroppedAndFillersLeaveTheText) {
  // The first line covers words 0 to 3: the leading filler counts for its range and start time but
  // not for its text, and the blanks round "So" are trimmed. "uh" and "..." each stand alone
  // between long pauses and are dropped, one as a filler and the other as mere punctuation.
  const std::vector<pt::Word> words{
      word("um", 0, 100, true), word(" So ", 150, 300),       word("it", 300, 400),
      word("works.", 400, 600), word("uh", 2000, 2100, true), word("...", 3000, 3100),
      word("Done", 4000, 4200),
  };
  const auto lines = pt::phrase_lines(words);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            (pt::PhraseLine{"So it works.", 1, 0, 4, Time::from_ms(0), Time::from_ms(600)}));
  // The number is 2 although two dropped pieces lie between, since only kept lines are counted.
  // The word indexes still refer to the full list, fillers included.
  EXPECT_EQ(lines[1], (pt::PhraseLine{"Done", 2, 6, 7, Time::from_ms(4000), Time::from_ms(4200)}));
}

TEST(SpeechSpans, JoinCloseWordsAndPadTheEnds) {
  struct Case {
    std::vector<pt::Word> words;
    std::vector<pt::SpeechSpan> spans;
  };
  // A span holds a start and a length, not an end, both in microseconds.
  auto span = [](std::int64_t start, std::int64_t length) {
    return pt::SpeechSpan{Time{start}, Time{length}};
  };
  // Each end is padded by 60 ms: a word from 1000 to 1400 ms becomes 940 to 1460, a length of 520.
  // The start never goes below zero, so a word at 20 ms starts at 0. A gap of 300 ms is bridged
  // and one of 350 ms is not. A filler doesn't bridge a gap either: the words on both sides of
  // "um" stay apart.
  const Case cases[] = {
      {{word("a", 1000, 1400)}, {span(940'000, 520'000)}},
      {{word("a", 20, 100)}, {span(0, 160'000)}},
      {{word("a", 1000, 1100), word("b", 1400, 1500)}, {span(940'000, 620'000)}},
      {{word("a", 1000, 1100), word("b", 1450, 1500)},
       {span(940'000, 220'000), span(1'390'000, 170'000)}},
      {{word("a", 1000, 1100), word("b", 1460, 1500)},
       {span(940'000, 220'000), span(1'400'000, 160'000)}},
      {{word("a", 1000, 1100), word("um", 1200, 2000, true), word("b", 2000, 2100)},
       {span(940'000, 220'000), span(1'940'000, 220'000)}},
  };
  for (const Case& c : cases) EXPECT_EQ(pt::speech_spans(c.words), c.spans);
}

TEST(CaptionChunks, GrowToTheMiddleLengthMergeShortJoinedPiecesAndMeetHalfway) {
  struct Case {
    std::vector<pt::Word> words;
    std::int64_t shortest_ms, longest_ms;
    std::vector<pt::CaptionChunk> chunks;
  };
  // Start and length in microseconds, while the words and limits of a case are in milliseconds.
  auto chunk = [](std::string t, std::int64_t start, std::int64_t length) {
    return pt::CaptionChunk{std::move(t), Time{start}, Time{length}};
  };
  // In the first case the middle of 1000 and 3000 is 2000 ms; adding "are" would take the chunk to
  // 2800. In the second, the 60 ms pads would overlap between 500 and 520, so both chunks meet at
  // 510. In the third, "yo" lasts only 80 ms, below the shortest length of 300, and joins "Hi." in
  // spite of its full stop. Fillers alone give no chunk.
  const Case cases[] = {
      {{word("Hello", 0, 400), word("there,", 450, 900), word("friend", 950, 1300),
        word("how", 1350, 1600), word("are", 2500, 2800), word("you?", 2850, 3200)},
       1000,
       3000,
       {chunk("Hello there, friend how", 0, 1'660'000), chunk("are you?", 2'440'000, 820'000)}},
      {{word("One.", 0, 500), word("Two", 520, 700), word("three", 720, 1200)},
       300,
       3000,
       {chunk("One.", 0, 510'000), chunk("Two three", 510'000, 750'000)}},
      {{word("Hi.", 0, 400), word("yo", 420, 500)}, 300, 3000, {chunk("Hi. yo", 0, 560'000)}},
      {{word("um", 0, 100, true)}, 300, 3000, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(
        pt::caption_chunks(c.words, Time::from_ms(c.shortest_ms), Time::from_ms(c.longest_ms)),
        c.chunks);
}

TEST(KeyPhrase, TakesTheLongestRunAndTrimsShortEnds) {
  struct Case {
    std::string_view text;
    std::size_t n;
    std::string_view phrase;
  };
  // Among runs of four words, "built the fastest editor" has the most letters, 21. Words of up to
  // three letters are then cut from the ends but not from the middle: "the big launch is on"
  // shrinks to "launch", yet "the" survives inside the first phrase. The last word left is kept
  // even when short, as "b" shows. A count of 0 works like 1, and on a tie the earlier word wins.
  const Case cases[] = {
      {"we built the fastest editor on the planet", 4, "built the fastest editor"},
      {"the big launch is on", 5, "launch"},
      {"pick the longest word please", 0, "longest"},
      {"tie here once", 0, "here"},
      {"", 3, ""},
      {"a b", 2, "b"},
      {"ünïcödé wörds", 1, "ünïcödé"},
  };
  for (const Case& c : cases) EXPECT_EQ(pt::key_phrase(c.text, c.n), c.phrase) << c.text;
}

TEST(FillMembers, TextAndLinesAreReadLoosely) {
  const json object = json::parse(R"({
    "padded": "  hi  ", "blank": "   ", "none": null, "yes": true, "obj": {"a": 1},
    "n": 12, "f": 2.5, "empty": [], "one_empty": [""], "mixed": [3, "x", {"k": 1}],
    "two_empty": ["", ""], "lines": [1, "2", 3.5, -1, 4]})");
  struct Case {
    std::string_view key;
    std::optional<std::string> text;
  };
  // Numbers become text; null, booleans and objects count as no text, as does a string that is
  // blank once trimmed. A list is joined with ", " and an object inside it is written out as
  // compact JSON. One empty piece joins to nothing and so is no text, but two give ", ", which is
  // returned untrimmed.
  const Case cases[] = {
      {"padded", "hi"},
      {"blank", std::nullopt},
      {"none", std::nullopt},
      {"yes", std::nullopt},
      {"obj", std::nullopt},
      {"missing", std::nullopt},
      {"n", "12"},
      {"f", "2.5"},
      {"empty", std::nullopt},
      {"one_empty", std::nullopt},
      {"mixed", R"(3, x, {"k":1})"},
      {"two_empty", ", "},
  };
  // The same members again as a map of wrapped values, since both helpers accept either form and
  // must agree.
  pt::JsonMap map;
  for (const auto& [k, v] : object.items()) map.emplace(k, rec::JsonValue(v));
  for (const Case& c : cases) {
    EXPECT_EQ(pt::json_text_field(object, c.key), c.text) << c.key;
    EXPECT_EQ(pt::json_text_field(map, c.key), c.text) << c.key;
  }
  // Only whole numbers from zero up are taken from the list: the text "2", 3.5 and -1 are passed
  // over without an error.
  EXPECT_EQ(pt::json_lines_field(object), (std::vector<std::uint64_t>{1, 4}));
  EXPECT_EQ(pt::json_lines_field(map), (std::vector<std::uint64_t>{1, 4}));
  // A line number given as text instead of a list yields no lines.
  EXPECT_TRUE(pt::json_lines_field(json::parse(R"({"lines": "1"})")).empty());
}

// ---- the fill check ----

// Two phrase lines: "We saved 150 hours." (spoken 1.26 s) and "Try it now." (0.92 s).
struct Take {
  std::vector<pt::Word> words{word("We", 0, 300),           word("saved", 300, 600),
                              word("150", 600, 900),        word("hours.", 900, 1200),
                              word("um", 1300, 1400, true), word("Try", 1400, 1700),
                              word("it", 1700, 1900),       word("now.", 1900, 2200)};
  // Built from `words`, so it has to be declared after it: members are initialised in the order of
  // their declaration.
  std::vector<pt::PhraseLine> lines = pt::phrase_lines(words);
};

pt::ProjectTemplate check_template() {
  json t = base_template();
  // Wide enough that the whole-length check never speaks up, so the cases below see only slot and
  // scene issues. Scene "s" accepts 1.5 to 3 s, which both lines of Take together meet: 1.26 and
  // 0.92 make 2.18 s.
  t["length_s"] = {0, 1000};
  t["scenes"] = json::parse(R"([
    {"id": "s", "role": "hook", "seconds": [1.5, 3.0], "required": true, "shots": [], "slots": {
      "lines": {"kind": "transcript_lines", "max": 2, "required": true, "hint": "Pick lines."},
      "w": {"kind": "words", "min": 2, "max": 3, "hint": "w"},
      "h": {"kind": "words", "max": 1, "hint": "h"},
      "l": {"kind": "list", "min": 2, "hint": "l"},
      "n": {"kind": "number", "hint": "n"},
      "f": {"kind": "footage", "hint": "f"},
      "r": {"kind": "words", "required": true, "hint": "Say who."}}},
    {"id": "t2", "role": "cta", "seconds": [0, 10], "required": false, "shots": [], "slots": {}}])");
  return read_ok<pt::ProjectTemplate>(t.dump());
}

pt::TemplateFill fill_of(const json& scenes) {
  auto f = rec::from_tree<pt::TemplateFill>(json{{"scenes", scenes}});
  // A fill that doesn't read is recorded as a failure here, and an empty one is returned so that
  // the caller can go on without touching an error as a value.
  EXPECT_TRUE(f.has_value()) << (f ? "" : f.error().message);
  return f ? *f : pt::TemplateFill{};
}

std::vector<std::string> issue_texts(const std::vector<pt::FillIssue>& issues) {
  std::vector<std::string> out;
  for (const auto& i : issues) {
    std::string s = i.slot + " " + i.problem;
    // `have` and `max` are shown only when the issue sets them, so their absence is tested too.
    // Whole numbers print without a decimal point, as in "have=3".
    if (i.have) s += " have=" + fmt::format("{}", *i.have);
    if (i.max) s += " max=" + fmt::format("{}", *i.max);
    out.push_back(s + " | " + i.action);
  }
  return out;
}

TEST(FillCheck, SlotValuesLinesAndScenes) {
  const Take take;
  ASSERT_EQ(take.lines.size(), 2u);
  const pt::ProjectTemplate tpl = check_template();
  // Stands in for the media library: "m1" is the only id that exists.
  const pt::MediaExists media = [](std::string_view id) { return id == "m1"; };
  const std::string brief = "We have 12 clients.";
  struct Case {
    std::string_view name;
    json scene;  // the fill object of scene "s", besides "r"
    std::vector<std::string> issues;
  };
  const Case cases[] = {
      {"clean",
       {{"lines", {1, 2}}, {"w", "two words"}, {"n", "150"}, {"f", "m1"}, {"option", "x"}},
       {}},
      {"one short line",
       {{"lines", {1}}},
       {"s.lines too_short | These lines run 1.3 s: use a longer line, at least 2 s."}},
      {"line used twice",
       {{"lines", {1, 2, 1}}},
       {"s.lines too_many have=3 max=2 | Pick 2 lines or fewer.",
        "s.lines line_used_twice | Line 1 is already in s: use it once.",
        "s.lines too_long have=3.4 max=3 | These lines run 3.4 s: use fewer, up to 3 s."}},
      {"no such line",
       {{"lines", {0, 1}}},
       {"s.lines no_such_line | Line 0 doesn't exist: there are 2."}},
      {"lines as text", {{"lines", {"1"}}}, {}},
      {"counts",
       {{"lines", {1, 2}}, {"w", "one two three four"}, {"h", "Click Here"}, {"l", ", , ,"}},
       {"s.h too_long have=2 max=1 | Shorten to 1 or fewer.",
        "s.h generic | Write the real words for this product.",
        "s.l too_short | Use at least 2, or leave this out.",
        "s.w too_long have=4 max=3 | Shorten to 3 or fewer."}},
      {"few words and arrays",
       {{"lines", {1, 2}}, {"w", "one"}, {"l", {"a", "b"}}, {"h", "headline please"}},
       {"s.h too_long have=2 max=1 | Shorten to 1 or fewer.",
        "s.w too_short | Use at least 2, or leave this out."}},
      {"generic is whole and case-blind",
       {{"lines", {1, 2}}, {"w", "YOUR TITLE"}, {"h", "HEADLINE"}},
       {"s.h generic | Write the real words for this product.",
        "s.w generic | Write the real words for this product."}},
      {"numbers",
       {{"lines", {1, 2}}, {"n", "$1,500"}},
       {"s.n not_in_brief | Use a number they said or the brief gives, or leave this out."}},
      {"number in words",
       {{"lines", {1, 2}}, {"n", "five"}},
       {"s.n not_in_brief | Use a number they said or the brief gives, or leave this out."}},
      {"digits inside a longer number", {{"lines", {1, 2}}, {"n", "5"}}, {}},
      {"trailing point, found in the brief", {{"lines", {1, 2}}, {"n", "12."}}, {}},
      {"footage",
       {{"lines", {1, 2}}, {"f", "m2"}},
       {"s.f no_such_footage | Use a media id from media_overview, or leave this out."}},
      {"unknown member",
       {{"lines", {1, 2}}, {"zzz", 1}},
       {"s.zzz unknown_slot | This scene only has: f, h, l, lines, n, r, w."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json scene = c.scene;
    // Slot "r" is required, so without this every case would carry an extra issue about it.
    scene["r"] = "Ann";
    json scenes = {{"s", scene}};
    EXPECT_EQ(
        issue_texts(pt::check_fill(tpl, fill_of(scenes), take.lines, take.words, brief, media)),
        c.issues);
  }
}

TEST(FillCheck, MissingScenesAndSlotsAndUnknownScenesComeFirst) {
  const Take take;
  const pt::ProjectTemplate tpl = check_template();
  const pt::MediaExists none = [](std::string_view) { return false; };
  // A required scene that is absent gives one issue, placed on its `lines` slot, and not one for
  // each required slot. Scene "t2" is optional and isn't mentioned.
  EXPECT_EQ(
      issue_texts(pt::check_fill(tpl, fill_of(json::object()), take.lines, take.words, "", none)),
      (std::vector<std::string>{"s.lines missing | Fill this scene: it's required."}));
  // Once the scene is there, even empty, each required slot gets its own issue, with the slot's
  // hint as the action. The unknown scene is reported before them.
  EXPECT_EQ(
      issue_texts(pt::check_fill(tpl, fill_of({{"nope", json::object()}, {"s", json::object()}}),
                                 take.lines, take.words, "", none)),
      (std::vector<std::string>{"nope unknown_scene | Use only these scenes: s, t2.",
                                "s.lines missing | Pick lines.", "s.r missing | Say who."}));
  // An empty list of lines counts as not filled.
  EXPECT_EQ(
      issue_texts(pt::check_fill(tpl, fill_of({{"s", {{"lines", json::array()}, {"r", "x"}}}}),
                                 take.lines, take.words, "", none)),
      (std::vector<std::string>{"s.lines missing | Pick lines."}));

  const pt::ProjectTemplate* ugc = pt::find("ugc-talking-head");
  ASSERT_NE(ugc, nullptr);
  // Of the five scenes only hook and product are required, so the other three give no issue.
  EXPECT_EQ(
      issue_texts(pt::check_fill(*ugc, fill_of(json::object()), take.lines, take.words, "", none)),
      (std::vector<std::string>{"hook.lines missing | Fill this scene: it's required.",
                                "product.lines missing | Fill this scene: it's required."}));
}

TEST(FillCheck, WholeLengthRoundsTheTotal) {
  // The base length of 10 to 90 s is kept, and the scene allows 0 to 100, so the only issue that
  // can arise is the one about the whole video.
  json t = base_template();
  t["scenes"] = json::parse(R"([{"id": "a", "role": "r", "seconds": [0, 100], "required": true,
      "shots": [], "slots": {"lines": {"kind": "transcript_lines", "hint": "h"}}}])");
  const auto tpl = read_ok<pt::ProjectTemplate>(t.dump());
  // One word spoken for 9.96 s once padded.
  const std::vector<pt::Word> words{word("Long.", 200, 10'040)};
  const auto lines = pt::phrase_lines(words);
  const auto issues = pt::check_fill(tpl, fill_of({{"a", {{"lines", {1}}}}}), lines, words, "",
                                     [](std::string_view) { return true; });
  ASSERT_EQ(issues.size(), 1u);
  // The word runs from 140 to 10,100 ms once padded, which is 9.96 s. The limit is tested on the
  // exact total, so this is too short, but the issue carries the rounded one: it reports 10 s
  // against a minimum of 10.
  EXPECT_EQ(issues[0], (pt::FillIssue{"scenes", "wrong_length", 10.0, 90.0,
                                      "The video would run 10 s: aim for 10 to 90 s."}));
  // When written out, the `action` member goes under the key "do".
  EXPECT_EQ(rec::to_tree(issues[0]),
            json::parse(R"({"slot":"scenes","problem":"wrong_length","have":10.0,"max":90.0,)"
                        R"("do":"The video would run 10 s: aim for 10 to 90 s."})"));
}

// ---- shots and drafts ----

TEST(TemplateShots, KeysAndUsableShots) {
  const pt::ProjectTemplate* ugc = pt::find("ugc-talking-head");
  ASSERT_NE(ugc, nullptr);
  // A shot with neither a preset nor anything else to show still has a key. The next check has the
  // form for a shot taken from a footage slot, and the one after it is simply the preset's id.
  EXPECT_EQ(pt::template_item_key(pt::TemplateShot{}), "plain");
  EXPECT_EQ(pt::template_item_key(ugc->scenes[2].shots[1]), "work:footage");
  EXPECT_EQ(pt::template_item_key(ugc->scenes[0].shots[0]), "presenter.word_behind");

  const pt::TemplateScene& hook = ugc->scenes[0];
  // Returns the keys of the hook's usable shots in the order the template lists them; `cutout`
  // says whether a cut-out of the speaker is available.
  auto keys = [&](const pt::JsonMap& fill, bool cutout) {
    std::vector<std::string> out;
    for (const auto* s : pt::usable_shots(hook, fill, cutout))
      out.push_back(pt::template_item_key(*s));
    return out;
  };
  const pt::JsonMap with_word{{"word", rec::JsonValue(json("Speed"))}};
  const pt::JsonMap blank_word{{"word", rec::JsonValue(json("  "))}};
  // The word_behind shot needs both a filled `word` and the cutout. Taking either away leaves
  // punch_in, which needs neither, and a blank word counts as not filled.
  EXPECT_EQ(keys(with_word, true),
            (std::vector<std::string>{"presenter.word_behind", "presenter.punch_in"}));
  EXPECT_EQ(keys(with_word, false), (std::vector<std::string>{"presenter.punch_in"}));
  EXPECT_EQ(keys(blank_word, true), (std::vector<std::string>{"presenter.punch_in"}));
  EXPECT_EQ(keys({}, true), (std::vector<std::string>{"presenter.punch_in"}));
}

pt::PhraseLine line(std::uint32_t n, std::string text, double start_s, double end_s) {
  // The two zeros are the word range, which these draft tests don't use. Seconds are turned into
  // whole microseconds.
  return pt::PhraseLine{std::move(text),
                        n,
                        0,
                        0,
                        Time{static_cast<std::int64_t>(start_s * 1e6)},
                        Time{static_cast<std::int64_t>(end_s * 1e6)}};
}

json scenes_of(const pt::TemplateFill& fill) {
  json out = json::object();
  for (const auto& [id, object] : fill.scenes) {
    // Starts as an object, so a scene with no members shows as `{}` and not as null.
    json o = json::object();
    for (const auto& [k, v] : object) o[k] = v.get();
    out[id] = o;
  }
  return out;
}

TEST(DraftFill, PlacesHookProofProblemAndProduct) {
  const std::vector<pt::PhraseLine> lines{
      line(1, "Most editors waste hours every week.", 0, 3),
      line(2, "They fight timelines all day long.", 3, 6),
      line(3, "We built a faster editor for", 6, 8),
      line(4, "you.", 8, 9),
      line(5, "It saved 150 hours last month.", 9, 12),
      line(6, "Try it free today at our site.", 12, 15),
  };
  const pt::TemplateFill fill = pt::draft_fill(*pt::find("ugc-talking-head"), lines, 30);
  EXPECT_FALSE(fill.take.has_value());
  EXPECT_EQ(scenes_of(fill), json::parse(R"({
    "hook": {"lines": [1], "word": "editors waste"},
    "proof": {"lines": [5]},
    "problem": {"lines": [2, 3, 4], "headline": "They fight timelines"},
    "product": {"lines": [6]}})"));
}

TEST(DraftFill, SentenceRulesAndRoles) {
  // Three-word sentences keep nothing.
  const std::vector<pt::PhraseLine> short_ones{line(1, "This is short.", 0, 3),
                                               line(2, "So is this.", 3, 6)};
  EXPECT_TRUE(pt::draft_fill(*pt::find("ugc-talking-head"), short_ones, 30).scenes.empty());

  // A sentence said twice keeps its later saying, though the first would make the better hook;
  // the hook falls back to a sentence outside 2 to 6 s when none is inside.
  const std::vector<pt::PhraseLine> twice{
      line(1, "Editing should never take this long.", 0, 7),
      line(2, "This is the fastest way to cut.", 7, 14),
      line(3, "Editing should never take this long!", 14, 21),
  };
  const auto fill = pt::draft_fill(*pt::find("ugc-talking-head"), twice, 30);
  // Asserted first, because the next line indexes the hook.
  ASSERT_TRUE(fill.scenes.contains("hook"));
  EXPECT_EQ(scenes_of(fill)["hook"]["lines"], json({2}));
  EXPECT_FALSE(fill.scenes.contains("cta"));  // optional in this template

  // The recording template's product scene has no lines slot, so only its required end scene
  // takes a group: the last one not placed.
  const std::vector<pt::PhraseLine> saas_lines{
      line(1, "Meet the editor that cuts for you.", 0, 3),
      line(2, "Drop in a recording and go.", 3, 6),
      line(3, "Start free at our site today.", 6, 9),
  };
  EXPECT_EQ(scenes_of(pt::draft_fill(*pt::find("saas-launch-30s"), saas_lines, 30)),
            json::parse(R"({"open": {"lines": [1]}, "end": {"lines": [3]}})"));
  // A drafted entry always carries "lines"; the check calls it out where the scene has no such
  // slot.
  const auto issues = pt::check_fill(*pt::find("saas-launch-30s"),
                                     pt::draft_fill(*pt::find("saas-launch-30s"), saas_lines, 30),
                                     saas_lines, {}, "", [](std::string_view) { return false; });
  // Searches for this one issue only, since the same draft may raise others whose wording and
  // order aren't at stake here.
  EXPECT_NE(std::find_if(issues.begin(), issues.end(),
                         [](const auto& i) {
                           return i.slot == "open.lines" && i.problem == "unknown_slot";
                         }),
            issues.end());
}

}  // namespace catalog_templates_test
