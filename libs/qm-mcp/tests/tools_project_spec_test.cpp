// The open project written as a spec: which clips become layers and as what type, the keys a
// layer carries only when set, keyframes grouped by property in name order, group layouts, the
// aspect's name, and a place that isn't a number refused.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/rec/api.hpp"
#include "tools/modules/document_steps.hpp"
#include "tools_support.hpp"

namespace tools_project_spec_test {

using nlohmann::json;
using qm_core::Time;
using qm_core::edit::Document;
using qm_core::model::clip::Clip;
using qm_core::model::clip::ClipContent;
using qm_core::model::clip::TrackKind;
using qm_core::model::project::Aspect;
using tools_support::clip_at;

// Clips built here run from 1 s to 3 s (start 1'000'000, length 2'000'000). The exact start,
// duration and total length expected further down rest on these two numbers, so changing them
// breaks those checks.
Clip with_content(ClipContent content, TrackKind track = TrackKind::Titles) {
  Clip c = clip_at(1'000'000, 2'000'000, track);
  c.content = std::move(content);
  return c;
}

// The words are the same for each clip, so the track is what decides between a "caption" and a
// "text" layer in the table of cases.
Clip text_clip(TrackKind track) {
  qm_core::model::clip::TextContent t;
  t.text = "Hello";
  return with_content(ClipContent(std::move(t)), track);
}

// A refused spec fails the test here with its error text and gives back a null json. A caller's
// `at` then throws on it, which gtest reports as a failure as well.
json spec_of(const qm_core::model::project::Project& p) {
  auto out = qm_mcp::spec::project_as_spec(Document(p));
  EXPECT_TRUE(out.has_value()) << out.error();
  return out.value_or(json());
}

TEST(ProjectSpec, EmptyProjectAndAspectNames) {
  auto p = tools_support::project_with();
  p.frame_rate = 30;
  // The whole object is compared, so an extra key fails too. An unset background is written as
  // null, and no layers or layouts are written as an empty array and an empty object, not left
  // out.
  EXPECT_EQ(spec_of(p), json::parse(R"({"aspect":"16:9","background":null,"duration_us":0,
                                        "fps":30,"layers":[],"layouts":{}})"));
  p.background = "#112233";
  EXPECT_EQ(spec_of(p).at("background"), "#112233");
  // The four shapes have their own names. A custom ratio has none and is written as "16:9",
  // whether wide (21:9) or upright (3:4), so a spec's aspect can't be read back as the project's
  // exact ratio.
  const std::pair<Aspect, const char*> names[] = {
      {Aspect{Aspect::Shape::tall}, "9:16"},    {Aspect{Aspect::Shape::square}, "1:1"},
      {Aspect{Aspect::Shape::portrait}, "4:5"}, {Aspect{Aspect::Shape::wide}, "16:9"},
      {Aspect::custom(21, 9), "16:9"},          {Aspect::custom(3, 4), "16:9"},
  };
  for (const auto& [aspect, name] : names) {
    p.aspect = aspect;
    EXPECT_EQ(spec_of(p).at("aspect"), name) << aspect.fmt();
  }
}

TEST(ProjectSpec, WhichClipsBecomeLayersAndAsWhat) {
  auto p = tools_support::project_with();
  qm_core::model::media::MediaRef footage;
  footage.id = qm_core::MediaId::random();
  footage.path = "/footage/talk.mp4";
  p.media.push_back(footage);

  Clip media = clip_at(0, 5'000'000, TrackKind::Broll);
  media.media_id = footage.id;
  // The random id matches no entry in `p.media`, which holds just the footage. The clip must still
  // become a "media" layer.
  Clip gone = clip_at(0, 1'000'000, TrackKind::Screen);
  gone.media_id = qm_core::MediaId::random();  // its media entry is gone
  struct Case {
    const char* what;
    Clip clip;
    std::optional<std::string> type;
  };
  // `std::nullopt` stands for a clip that is passed over without an error; a string is the type
  // its layer must carry.
  const Case cases[] = {
      {"media", media, "media"},
      {"media without its entry", gone, "media"},
      {"text on the captions track", text_clip(TrackKind::Captions), "caption"},
      {"text elsewhere", text_clip(TrackKind::Titles), "text"},
      {"shape", with_content(ClipContent(ClipContent::Shape{})), "shape"},
      {"code", with_content(ClipContent(ClipContent::Code{})), "code"},
      {"generator", with_content(ClipContent(ClipContent::Generator{})), "generator"},
      {"image", with_content(ClipContent(ClipContent::Image{})), std::nullopt},
      {"light", with_content(ClipContent(ClipContent::Light{})), std::nullopt},
      {"colour layer", with_content(ClipContent(ClipContent::ColorLayer{})), std::nullopt},
      {"focus layer", with_content(ClipContent(ClipContent::FocusLayer{})), std::nullopt},
      {"film", with_content(ClipContent(ClipContent::Film{})), std::nullopt},
      {"lab effect", with_content(ClipContent(ClipContent::LabEffect{})), std::nullopt},
      {"camera", with_content(ClipContent(ClipContent::Camera{})), std::nullopt},
      {"nothing at all", clip_at(0, 1'000'000), std::nullopt},
  };
  for (const Case& c : cases) {
    // The result has two levels: the outer one says whether the clip could be written, the inner
    // one whether it becomes a layer at all. An image clip, for example, succeeds with an empty
    // inner value.
    auto layer = qm_mcp::spec::spec_layer(p, c.clip);
    ASSERT_TRUE(layer.has_value()) << c.what;
    // This has to stop the test on a mismatch, because the lines below dereference the inner value
    // whenever a type is expected.
    ASSERT_EQ(layer->has_value(), c.type.has_value()) << c.what;
    if (!c.type) continue;
    EXPECT_EQ((**layer).at("type"), *c.type) << c.what;
    // The key follows the clip: a media clip has no content, so its layer has no "content" key,
    // while text, shape, code and generator layers do.
    EXPECT_EQ((**layer).contains("content"), c.clip.content.has_value()) << c.what;
  }
  // A media layer names its file and track; without its entry it has neither.
  const json found = *qm_mcp::spec::spec_layer(p, media).value();
  EXPECT_EQ(found.at("path"), "/footage/talk.mp4");
  EXPECT_EQ(found.at("track"), "broll");
  const json lost = *qm_mcp::spec::spec_layer(p, gone).value();
  EXPECT_FALSE(lost.contains("path") || lost.contains("track")) << lost.dump();
}

TEST(ProjectSpec, LayerKeysKeyframesAndLayouts) {
  auto p = tools_support::project_with();
  Clip plain = text_clip(TrackKind::Titles);
  plain.volume = 0.5f;  // sound settings aren't spec keys
  plain.speed = 2;
  Clip styled = text_clip(TrackKind::Titles);
  // The fractions used in this test (0.25, 0.5, 0.75) are exact in binary, so a float widened to a
  // double still equals the literal. A value such as 0.1f would not.
  styled.transform.x = 0.25f;
  styled.transform.opacity = 0.5f;
  styled.transform.rotation = 30;
  styled.label = "Headline";
  styled.crop = qm_core::model::clip::Crop{0.25f, 0, 0, 0};
  using qm_core::model::animation::AnimProp;
  using qm_core::model::animation::Keyframe;
  // Y before X in the clip; each property keeps the clip's own order of its keys.
  styled.keyframes = {Keyframe{AnimProp::Y, Time{500'000}, 0.75f, {}, false},
                      Keyframe{AnimProp::X, Time{200'000}, 0.5f, {}, false},
                      Keyframe{AnimProp::Y, Time{0}, 0.25f, {}, false}};
  qm_core::model::clip::ClipGroup group;
  group.id = qm_core::GroupId::random();
  group.name = "Card";
  group.layout = qm_core::model::clip::GroupLayout{};
  group.layout->gap = 12;
  // The group is copied into the clip here with a gap of 12. The change to 24 below reaches the
  // second clip alone, so two clips name the group "Card" with different layouts.
  styled.group = group;
  Clip second = text_clip(TrackKind::Titles);
  group.layout->gap = 24;  // the later clip's layout wins for the name
  second.group = group;
  // Layers are checked by index in this order, and the order also makes `second` the later clip
  // whose layout is kept.
  p.timeline.clips = {plain, styled, second};

  const json spec = spec_of(p);
  ASSERT_EQ(spec.at("layers").size(), 3u);
  const json& a = spec["layers"][0];
  for (const char* key :
       {"type", "id", "start", "duration", "x", "y", "width", "height", "content"})
    EXPECT_TRUE(a.contains(key)) << key;
  // Opacity and rotation are missing because `plain` leaves them at their defaults. Volume and
  // speed are missing although it sets both.
  for (const char* key : {"opacity", "rotation", "name", "group", "keyframes", "expressions",
                          "crop", "grade", "volume", "speed"})
    EXPECT_FALSE(a.contains(key)) << key;
  EXPECT_EQ(a.at("id"), plain.id.to_string());
  EXPECT_EQ(a.at("start"), 1'000'000);
  EXPECT_EQ(a.at("duration"), 2'000'000);
  EXPECT_EQ(a.at("content"), qm_core::rec::to_tree(*plain.content));

  const json& b = spec["layers"][1];
  EXPECT_EQ(b.at("x"), 0.25);
  EXPECT_EQ(b.at("opacity"), 0.5);
  EXPECT_EQ(b.at("rotation"), 30.0);
  EXPECT_EQ(b.at("name"), "Headline");
  EXPECT_EQ(b.at("group"), "Card");
  EXPECT_EQ(b.at("crop"), qm_core::rec::to_tree(*styled.crop));
  // The keyframes above were made with `{}` for their easing, so each written key must carry the
  // default easing in full.
  const json easing = qm_core::rec::to_tree(qm_core::model::animation::Easing{});
  // X comes first although the clip lists a Y key first. Within "y" the key at 500'000 stays ahead
  // of the one at 0: keys are grouped but not sorted by time.
  EXPECT_EQ(b.at("keyframes"),
            (json{{{"property", "x"},
                   {"keys", {{{"time", 200'000}, {"value", 0.5}, {"easing", easing}}}}},
                  {{"property", "y"},
                   {"keys",
                    {{{"time", 500'000}, {"value", 0.75}, {"easing", easing}},
                     {{"time", 0}, {"value", 0.25}, {"easing", easing}}}}}}));
  // `group` holds the gap of 24 by now. A spec that kept the first layout would show 12 and fail.
  EXPECT_EQ(spec.at("layouts"), (json{{"Card", qm_core::rec::to_tree(*group.layout)}}));
  EXPECT_EQ(spec.at("layouts").at("Card").at("gap"), 24);
  // The three clips overlap exactly, so the length is the latest end, 1 s + 2 s = 3 s, not the sum
  // of their durations.
  EXPECT_EQ(spec.at("duration_us"), 3'000'000);
}

// JSON has no way to write NaN, so one such value refuses the whole spec; the layer isn't dropped
// or written without the key.
TEST(ProjectSpec, APlaceThatIsNotANumberIsRefused) {
  Clip bad = text_clip(TrackKind::Titles);
  bad.transform.opacity = std::numeric_limits<float>::quiet_NaN();
  auto out = qm_mcp::spec::project_as_spec(Document(tools_support::project_with({bad})));
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error(),
            "the clip " + bad.id.to_string() + " has a place, opacity or turn that isn't a number");
}

}  // namespace tools_project_spec_test
