// The pass card's compositions: the card face in every shape where the window expects it, the
// words and chips around it on the three shared shapes, the mini badge, the looping video's
// motion, and the pictures the engine draws of them.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "encode/media_tools.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/mcp/tools/pass_card/pass_render.hpp"

namespace tools_pass_layout_test {

namespace fs = std::filesystem;
namespace kp = qm_mcp::kiv_pass;
namespace clip = qm_core::model::clip;
using nlohmann::json;
using qm_engine::encode::testing::scratch_dir;

// The tool server's words (the window's), with a name and a fixed edition.
kp::PassText words() {
  kp::PassState state;
  state.name = "Ada";
  kp::PassText t = kp::card_text(state);
  t.edition_label = "No.";
  t.edition = "00042";
  t.date = "30 · 12 · 26";
  return t;
}

struct Fixture : ::testing::Test {
  void SetUp() override {
    dir = scratch_dir();
    auto made = kp::icon_path(dir);
    ASSERT_TRUE(made) << made.error();
    icon = *made;
  }
  kp::Project project(kp::PassFormat f, const kp::PassText& t = words(), kp::PassLook look = {}) {
    auto p = kp::format_project(f, look, t, icon);
    EXPECT_TRUE(p) << p.error();
    return p ? *p : kp::Project{};
  }
  fs::path dir, icon;
};

const clip::ShapeContent* shape_of(const clip::Clip& c) {
  return c.content ? std::get_if<clip::ShapeContent>(&*c.content) : nullptr;
}
const clip::TextContent* text_of(const clip::Clip& c) {
  return c.content ? std::get_if<clip::TextContent>(&*c.content) : nullptr;
}

std::vector<const clip::Clip*> titles_saying(const kp::Project& p, std::string_view words) {
  std::vector<const clip::Clip*> out;
  for (const auto& c : p.timeline.clips)
    if (const auto* t = text_of(c); t && t->text == words) out.push_back(&c);
  return out;
}

// The card face's body: the first ticket-shaped path.
const clip::Clip* body_of(const kp::Project& p) {
  for (const auto& c : p.timeline.clips)
    if (const auto* s = shape_of(c);
        s && s->path && s->path->starts_with("M") && s->path->ends_with("Z"))
      return &c;
  return nullptr;
}

using PassLayout = Fixture;

// The window lays the card picture over two-layer backdrops, and reads where the card is in a
// whole still, by one table of places; the drawn card must lie exactly there.
TEST_F(PassLayout, TheCardLiesWhereTheWindowsTableSaysInEveryShape) {
  struct Place {
    kp::PassFormat format;
    double cx, cy, cw, degrees;
  };
  for (const Place& c : std::vector<Place>{{kp::PassFormat::square, 540, 500, 880, 6},
                                           {kp::PassFormat::wide, 850, 300, 600, 5},
                                           {kp::PassFormat::story, 540, 820, 1240, 90},
                                           {kp::PassFormat::stage, 440, 200, 520, 4},
                                           {kp::PassFormat::panel, 363, 115, 360, 3},
                                           {kp::PassFormat::paywall, 655, 151, 354, 4},
                                           {kp::PassFormat::cover, 730, 113, 202, 4}}) {
    SCOPED_TRACE(std::string(kp::format_name(c.format)));
    const auto [W, H] = kp::format_size(c.format);
    const kp::Project p = project(c.format);
    const clip::Clip* body = body_of(p);
    ASSERT_TRUE(body);
    const auto& t = body->transform;
    EXPECT_NEAR((t.x + t.width / 2) * W, c.cx, 1e-3);
    EXPECT_NEAR((t.y + t.height / 2) * H, c.cy, 1e-3);
    EXPECT_NEAR(t.width * W, c.cw, 1e-3);
    EXPECT_NEAR(t.height * H, 0.46 * c.cw, 1e-3);
    EXPECT_NEAR(t.rotation, c.degrees, 1e-4);
    // The words around the card belong to the three shapes shared whole.
    const bool extras = c.format == kp::PassFormat::square || c.format == kp::PassFormat::wide ||
                        c.format == kp::PassFormat::story;
    EXPECT_EQ(titles_saying(p, "Made with Quillmont").size(), extras ? 1u : 0u);
    EXPECT_EQ(titles_saying(p, "quillmont.app").size(), extras ? 1u : 0u);
    EXPECT_EQ(titles_saying(p, "KIV").size(), 1u);
  }
}

TEST_F(PassLayout, TheFaceIsATicketWithItsStubAndEveryWord) {
  auto made = kp::card_still_project({}, words(), icon);
  ASSERT_TRUE(made) << made.error();
  const kp::Project& p = *made;
  EXPECT_EQ(p.metadata.title, "Kiv Pass Card");
  EXPECT_FALSE(p.background.has_value());
  const clip::Clip* body = body_of(p);
  ASSERT_TRUE(body);
  // 1040 wide: s = 2, corners 36, notches 28 deep at the stub line x = 748.8, each round as
  // cubic curves through the round's end points.
  const std::string& d = *shape_of(*body)->path;
  EXPECT_TRUE(d.starts_with("M36 0 H720.8 C720.8 ")) << d;
  for (const char* end :
       {" 748.8 28 C", " 776.8 0 H1004 C", " 1040 36 V442 C", " 1004 478 H776.8 C", " 748.8 450 C",
        " 720.8 478 H36 C", " 0 442 V36 C", " 36 0 Z"})
    EXPECT_NE(d.find(end), std::string::npos) << end << " in " << d;
  // The foil over it shines in screen mode; no glow without a backdrop to glow on.
  std::size_t screens = 0, ellipses = 0;
  for (const auto& c : p.timeline.clips) {
    if (c.blend == clip::BlendMode::Screen) {
      ++screens;
      EXPECT_NEAR(c.transform.opacity, 0.42, 1e-6);
    }
    if (const auto* s = shape_of(c); s && s->shape == clip::ShapeKind::ellipse) ++ellipses;
  }
  EXPECT_EQ(screens, 1u);
  EXPECT_EQ(ellipses, 0u);
  for (const char* word :
       {"Quillmont", "KIV", "Ada", "Member", "No.", "00042", "30 · 12 · 26", "Admit one"})
    EXPECT_EQ(titles_saying(p, word).size(), 1u) << word;
  // The stub's words stand centred on the stub, one above the other.
  double last = -1;
  for (const char* word : {"No.", "00042", "30 · 12 · 26", "Admit one"}) {
    const clip::Clip& c = *titles_saying(p, word).front();
    EXPECT_NEAR((c.transform.x + c.transform.width / 2) * 1040, 748.8 + (1040 - 748.8) / 2,
                text_of(c)->tracking * text_of(c)->size * (478.0 / 1080) / 2 + 1e-3)
        << word;
    EXPECT_GT(c.transform.y, last) << word;
    last = c.transform.y;
  }
  // The stacking follows the drawing order: the body is below the label.
  const auto place = [&](const clip::Clip& c) {
    const auto at = std::ranges::find(p.timeline.stack,
                                      qm_core::model::timeline::LaneKey{c.track, c.lane_index});
    return at - p.timeline.stack.begin();
  };
  EXPECT_LT(place(*body), place(*titles_saying(p, "KIV").front()));
  EXPECT_EQ(p.timeline.stack.size(), p.timeline.clips.size());
}

TEST_F(PassLayout, TheBottomLineNamesThePersonOrTheMemberAlone) {
  struct Case {
    std::optional<std::string> name;
    std::optional<std::string> drawn;
    const char* member_colour;
  };
  for (const Case& c :
       std::vector<Case>{{"Ada", "Ada", "#FFFFFFB3"},
                         {"\x01\t \x7f", std::nullopt, "#FFFFFFD9"},
                         {std::nullopt, std::nullopt, "#FFFFFFD9"},
                         {std::string(40, 'a'), std::string(27, 'a') + "…", "#FFFFFFB3"}}) {
    kp::PassText t = words();
    t.name = c.name;
    auto made = kp::card_still_project({}, t, icon);
    ASSERT_TRUE(made) << made.error();
    const auto members = titles_saying(*made, "Member");
    ASSERT_EQ(members.size(), 1u);
    // The colour's alpha is the title's opacity.
    EXPECT_EQ(text_of(*members.front())->color, "#FFFFFF");
    EXPECT_NEAR(members.front()->transform.opacity,
                std::stoi(std::string(c.member_colour).substr(7), nullptr, 16) / 255.0, 1e-6);
    if (c.drawn) {
      EXPECT_EQ(titles_saying(*made, *c.drawn).size(), 1u) << *c.drawn;
    }
  }
  EXPECT_EQ(kp::clean_name(std::string(40, 'a')), std::string(27, 'a') + "…");
  EXPECT_EQ(kp::clean_name(" Zoë \t Kim "), "Zoë Kim");
  EXPECT_EQ(kp::clean_name("\x01\x02"), std::nullopt);
  EXPECT_EQ(kp::shorten_chars("éééé", 4), "éééé");
  EXPECT_EQ(kp::shorten_chars("ééééé", 4), "ééé…");
}

std::vector<const clip::Clip*> chips_of(const kp::Project& p, const char* fill) {
  std::vector<const clip::Clip*> out;
  for (const auto& c : p.timeline.clips)
    if (const auto* s = shape_of(c); s && s->shape == clip::ShapeKind::rectangle && s->fill == fill)
      out.push_back(&c);
  return out;
}

TEST_F(PassLayout, TagChipsRunInARowThatFitsItsWidth) {
  // Square: the row starts 72 px in, 124 px above the bottom; short tags keep the 24 px size.
  {
    const kp::Project p = project(kp::PassFormat::square);
    const auto chips = chips_of(p, "#FFFFFF1A");
    ASSERT_EQ(chips.size(), 3u);
    EXPECT_NEAR(chips[0]->transform.x * 1080, 72, 1e-3);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_NEAR(chips[i]->transform.y * 1080, 1080 - 124, 1e-3);
      EXPECT_NEAR(chips[i]->transform.height * 1080, 2.2 * 24, 1e-3);
      EXPECT_NEAR(shape_of(*chips[i])->corner_radius, 2.2 * 24 / 2, 1e-3);
      if (i > 0) {
        EXPECT_NEAR(
            (chips[i]->transform.x - chips[i - 1]->transform.x - chips[i - 1]->transform.width) *
                1080,
            12, 1e-3);
      }
    }
    // Each tag's words sit in the middle of its chip.
    const clip::Clip& word = *titles_saying(p, "design").front();
    EXPECT_NEAR(word.transform.x + word.transform.width / 2,
                chips[1]->transform.x + chips[1]->transform.width / 2, 1e-5);
  }
  // Story: centred on the middle of the picture, a light palette's chips dark.
  {
    const kp::Project p = project(kp::PassFormat::story, words(),
                                  kp::PassLook{kp::PassPalette::daylight_halo, 3, 10, 0});
    const auto chips = chips_of(p, "#0D0D0F0F");
    ASSERT_EQ(chips.size(), 3u);
    const double left = chips[0]->transform.x * 1080;
    const double right = (chips[2]->transform.x + chips[2]->transform.width) * 1080;
    EXPECT_NEAR((left + right) / 2, 540, 1e-2);
    const clip::Clip& made = *titles_saying(p, "Made with Quillmont").front();
    EXPECT_EQ(text_of(made)->color, "#0D0D0F");
    EXPECT_NEAR(made.transform.opacity, 0xF2 / 255.0, 1e-6);
  }
  // Tags too long for the row shrink together until it fits (and an empty tag is an empty pill).
  {
    kp::PassText t = words();
    t.tags = {std::string(60, 'w'), std::string(60, 'm'), ""};
    const kp::Project p = project(kp::PassFormat::square, t);
    const auto chips = chips_of(p, "#FFFFFF1A");
    ASSERT_EQ(chips.size(), 3u);
    EXPECT_LT(chips[0]->transform.height * 1080, 2.2 * 24);
    EXPECT_LE((chips[2]->transform.x + chips[2]->transform.width) * 1080, 1080 - 72 + 1e-3);
    EXPECT_NEAR(chips[2]->transform.width / chips[2]->transform.height, 1.6 / 2.2, 1e-4);
  }
}

TEST_F(PassLayout, HeadlinesEndOnTheirLineAndShrinkToTheirRoom) {
  // Square: the last line's baseline is 215 px above the bottom whatever the line count.
  for (const std::string headline : {"Motion, made here.", "Two\nlines"}) {
    kp::PassText t = words();
    t.headline = headline;
    const kp::Project p = project(kp::PassFormat::square, t);
    const auto found = titles_saying(p, headline);
    ASSERT_EQ(found.size(), 1u);
    const clip::Clip& c = *found.front();
    const double size = text_of(c)->size, lines = headline.find('\n') == std::string::npos ? 1 : 2;
    const double first_baseline = c.transform.y * 1080 + 0.364 * size + 1.05 * size / 2;
    EXPECT_NEAR(first_baseline + (lines - 1) * 1.05 * size, 1080 - 215, 1e-2) << headline;
    EXPECT_NEAR(c.transform.x * 1080, 72, 1e-3);
  }
  // Story: a headline of many lines can't fit and gets the size its room leaves (at least 12).
  kp::PassText t = words();
  t.headline = "One\nTwo\nThree\nFour\nFive\nSix\nSeven\nEight\nNine\nTen";
  const kp::Project p = project(kp::PassFormat::story, t);
  const clip::Clip& c = *titles_saying(p, t.headline).front();
  const double space =
      1920 - 72 - (820 + 1240.0 / 2 + 56);  // turned upright: the card's length runs down
  EXPECT_NEAR(text_of(c)->size, std::max((space - 215.81) / (0.727 + 9 * 1.05), 12.0), 1e-3);
}

TEST_F(PassLayout, TheMiniBadgeIsTwoSweepsAndNothingElse) {
  for (const std::uint32_t seed : {17u, 117u}) {
    const kp::Project p =
        project(kp::PassFormat::mini, words(), kp::PassLook{kp::PassPalette::ink_flow, seed, 0, 0});
    ASSERT_EQ(p.timeline.clips.size(), 2u);
    EXPECT_EQ(p.timeline.clips[0].blend, clip::BlendMode::Normal);
    EXPECT_EQ(p.timeline.clips[1].blend, clip::BlendMode::Screen);
    EXPECT_NEAR(p.timeline.clips[1].transform.opacity, 0.62, 1e-6);
    const auto& stops = shape_of(p.timeline.clips[1])->gradient->stops;
    ASSERT_EQ(stops.size(), 8u);
    // Only the seed's last two digits move the band: 17 and 117 give D = 17/100 × 0.16 − 0.08.
    EXPECT_NEAR(stops[2].at, 0.34 + 0.17 * 0.16 - 0.08, 1e-6);
  }
  const auto video = kp::card_project(kp::PassFormat::mini, {}, words(), icon, dir / "card.png");
  ASSERT_TRUE(video) << video.error();
  ASSERT_EQ(video->timeline.clips.size(), 2u);
  for (const auto& c : video->timeline.clips) EXPECT_TRUE(c.keyframes.empty());
}

TEST_F(PassLayout, TheVideosCardSwaysAndComesBackInSixSeconds) {
  const auto made = kp::card_project(kp::PassFormat::square, {}, words(), icon, dir / "card.png");
  ASSERT_TRUE(made) << made.error();
  const clip::Clip& card = made->timeline.clips.back();
  ASSERT_EQ(card.kind, clip::ClipKind::Image);
  EXPECT_EQ(card.media_id, made->media.at(1).id);  // the mark first, then the card picture
  EXPECT_EQ(made->media.at(1).width, 1040u);
  ASSERT_EQ(card.keyframes.size(), 100u);
  const auto key = [&](qm_core::model::animation::AnimProp prop, int k) {
    std::vector<float> values;
    for (const auto& f : card.keyframes)
      if (f.property == prop) values.push_back(f.value);
    return values.at(static_cast<std::size_t>(k));
  };
  using qm_core::model::animation::AnimProp;
  EXPECT_NEAR(key(AnimProp::RotateY, 12), 0, 1e-4);
  EXPECT_NEAR(key(AnimProp::RotateX, 12), -6, 1e-4);
  EXPECT_NEAR(key(AnimProp::Y, 12), card.transform.y, 1e-6);
  EXPECT_NEAR(key(AnimProp::RotateY, 6), 9.5, 1e-4);
  for (const AnimProp prop :
       {AnimProp::RotateY, AnimProp::RotateX, AnimProp::Y, AnimProp::Rotation})
    EXPECT_EQ(key(prop, 0), key(prop, 24));
  // The square's words stay still around it.
  EXPECT_EQ(titles_saying(*made, "Made with Quillmont").size(), 1u);
  for (const auto* c : titles_saying(*made, "Made with Quillmont"))
    EXPECT_TRUE(c->keyframes.empty());
}

std::string rgba(const std::vector<std::uint8_t>& png, const fs::path& dir, const char* name) {
  const fs::path file = dir / name;
  qm_engine::encode::testing::write_bytes(file, std::string(png.begin(), png.end()));
  const auto r = qm_engine::encode::testing::run(
      {"ffmpeg", "-v", "error", "-i", file.string(), "-f", "rawvideo", "-pix_fmt", "rgba", "-"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.out;
}

// The pictures as ffmpeg reads them: the card alone with clear corners, the two-layer backdrop
// with no card on it, and the mini badge at its size.
TEST_F(PassLayout, TheEngineDrawsTheCardTheBackdropAndTheBadge) {
  qm_engine::gpu::testing::pin_lavapipe();
  auto card = kp::card_png({}, words(), icon);
  ASSERT_TRUE(card) << card.error();
  const std::string px = rgba(*card, dir, "card.png");
  ASSERT_EQ(px.size(), 1040u * 478 * 4);
  const auto alpha = [&](const std::string& p, int w, int x, int y) {
    return static_cast<unsigned char>(p[(static_cast<std::size_t>(y) * w + x) * 4 + 3]);
  };
  EXPECT_EQ(alpha(px, 1040, 1, 1), 0) << "the corner outside the rounding";
  EXPECT_EQ(alpha(px, 1040, 748, 2), 0) << "the stub's notch";
  EXPECT_GT(alpha(px, 1040, 300, 240), 100) << "the body";

  const auto stage = kp::backdrop_png(kp::PassFormat::stage, {});
  ASSERT_TRUE(stage) << stage.error();
  const std::string back = rgba(*stage, dir, "stage.png");
  ASSERT_EQ(back.size(), 880u * 400 * 4);
  auto whole = kp::format_png(kp::PassFormat::stage, {}, words(), icon);
  ASSERT_TRUE(whole) << whole.error();
  const std::string with_card = rgba(*whole, dir, "stage-whole.png");
  // The backdrop and the composition agree away from the card and its glow, and differ on it.
  const auto differ = [&](int x, int y) {
    int d = 0;
    for (int ch = 0; ch < 3; ++ch) {
      const std::size_t at =
          (static_cast<std::size_t>(y) * 880 + x) * 4 + static_cast<std::size_t>(ch);
      d = std::max(d, std::abs(static_cast<unsigned char>(back[at]) -
                               static_cast<unsigned char>(with_card[at])));
    }
    return d;
  };
  EXPECT_LE(differ(4, 4), 2);
  EXPECT_GT(differ(440, 200) + differ(300, 250) + differ(560, 160), 30);

  auto mini = kp::format_png(kp::PassFormat::mini, {}, words(), icon);
  ASSERT_TRUE(mini) << mini.error();
  qm_engine::encode::testing::write_bytes(dir / "mini.png",
                                          std::string(mini->begin(), mini->end()));
  const json info = qm_engine::encode::testing::probe(dir / "mini.png");
  const json* picture = qm_engine::encode::testing::stream_of(info, "video");
  ASSERT_TRUE(picture) << info.dump();
  EXPECT_EQ((*picture)["width"], 240);
  EXPECT_EQ((*picture)["height"], 60);
}

}  // namespace tools_pass_layout_test
