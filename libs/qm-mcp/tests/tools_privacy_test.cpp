// privacy_find and privacy_blur_add on a screen recording made by ffmpeg's own text drawing,
// read with the real on-device text models.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "encode/media_tools.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "privacy_screen.hpp"
#include "support/forwarding_host.hpp"
#include "tools/privacy/privacy_tools.hpp"
#include "tools_project_copy.hpp"
#include "tools_support.hpp"

namespace tools_privacy_test {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_core::Time;
using qm_core::model::clip::Clip;
using qm_core::model::clip::TrackKind;
using qm_core::model::project::Project;
using tools_support::first_json;
using tools_support::first_text;
using tools_support::is_error;

constexpr std::int64_t s = 1'000'000;

// The advance of a text in DejaVu Sans at a size, as hb-shape measures it.
double advance_of(const std::string& text, int size) {
  const std::string cmd = "hb-shape --font-size=" + std::to_string(size) +
                          " /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf '" + text +
                          "' --no-glyph-names --no-clusters --output-format=json";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  double sum = 0;
  for (const auto& glyph : json::parse(out)) sum += glyph["ax"].get<double>();
  return sum;
}

// A memory host that keeps the fractions privacy_find reports: a fresh reading of the file
// reports its way through the video, a reading from the cache only its end.
class ProgressHost final : public qm_mcp_test::ForwardingHost {
 public:
  using ForwardingHost::ForwardingHost;
  std::vector<float> reports;
  void task_progress(std::string_view tool, float fraction) override {
    if (tool == "privacy_find") reports.push_back(fraction);
  }
};

class PrivacyTools : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(std::system(("sh " QM_AI_FETCH_MODELS " " QM_AI_TEST_MODELS)), 0);
    setenv("QM_MODELS", QM_AI_TEST_MODELS, 1);
  }
  // 4 s of a 640 × 360 screen: an e-mail address from the start, a card number from 2 s on.
  void SetUp() override {
    video_ = dir_ / "screen.mkv";
    ASSERT_TRUE(privacy_screen::make_screen_recording(video_));
  }
  // The clip shows the recording from 1 s on, placed at 10 s on the timeline.
  Project project() {
    Project p = tools_support::project_with();
    qm_core::model::media::MediaRef m;
    m.id = qm_core::MediaId::random();
    m.path = video_.string();
    m.duration = Time{4 * s};
    p.media.push_back(m);
    Clip c = tools_support::clip_at(10 * s, 3 * s, TrackKind::Screen);
    c.media_id = m.id;
    c.source_in = Time{1 * s};
    clip_id_ = c.id.to_string();
    p.timeline.clips.push_back(c);
    return p;
  }
  static Project project_of(qm_mcp::ToolHost& host, std::vector<std::string>* labels = nullptr) {
    return tools_support::open_project_copy(host, labels);
  }
  fs::path dir_ = qm_engine::encode::testing::scratch_dir();
  fs::path video_;
  std::string clip_id_;
};

TEST_F(PrivacyTools, FindsPlacesAndBlursAsOneStep) {
  ProgressHost host(project());
  const json found = qm_mcp::dispatch::call_tool(host, "privacy_find", {{"clip_id", clip_id_}});
  ASSERT_FALSE(is_error(found)) << first_text(found);
  const json answer = first_json(found);
  ASSERT_EQ(answer["finds"].size(), 2u) << answer.dump();
  EXPECT_EQ(answer["finds"][0]["kind"], "email");
  EXPECT_EQ(answer["finds"][0]["label"], "a•••@e•••.com");
  EXPECT_EQ(answer["finds"][0]["at"], 10.0);  // on screen when the clip begins
  EXPECT_EQ(answer["finds"][0]["for"], 4.0);
  EXPECT_EQ(answer["finds"][1]["kind"], "card");
  EXPECT_EQ(answer["finds"][1]["label"], "••• 1111");
  EXPECT_NEAR(answer["finds"][1]["at"].get<double>(), 10.875, 0.011);  // source 1.875 s + 1 µs
  EXPECT_TRUE(answer["note"].get<std::string>().starts_with("Nothing is blurred yet."));

  EXPECT_TRUE(std::ranges::any_of(host.reports, [](float f) { return f < 1.0f; }))
      << "the first search read the file without reporting its way through it";
  EXPECT_EQ(host.reports.back(), 1.0f);

  // A second search of the unchanged file comes from the cache (nothing is read, so only the
  // end is reported), with fresh ids.
  host.reports.clear();
  const json again =
      first_json(qm_mcp::dispatch::call_tool(host, "privacy_find", {{"clip_id", clip_id_}}));
  ASSERT_EQ(again["finds"].size(), 2u);
  EXPECT_NE(again["finds"][0]["id"], answer["finds"][0]["id"]);
  EXPECT_EQ(host.reports, std::vector<float>{1.0f});

  const std::string card_id = again["finds"][1]["id"];
  const json blurred = qm_mcp::dispatch::call_tool(
      host, "privacy_blur_add",
      {{"clip_id", clip_id_}, {"find_ids", {card_id, "not-an-id"}}, {"amount", 40}});
  ASSERT_FALSE(is_error(blurred)) << first_text(blurred);
  EXPECT_EQ(first_json(blurred), (json{{"ok", true}, {"blurred", 1}, {"listed", 2}}));
  std::vector<std::string> labels;
  const Project p = project_of(host, &labels);
  EXPECT_EQ(labels.back(), "Privacy blur");
  const auto& privacy = p.timeline.clips[0].privacy_finds;
  ASSERT_TRUE(privacy);
  EXPECT_EQ(privacy->style.amount, 40.0f);
  ASSERT_EQ(privacy->finds.size(), 2u);
  EXPECT_FALSE(privacy->finds[0].on);
  EXPECT_TRUE(privacy->finds[1].on);
  // The card's blur covers its digits where ffmpeg drew them (the line at x 30, y 200 of
  // 640 × 360; the digits after "Card ", whose advance hb-shape gives) from 2 s on, with the
  // padding of a third of the text's height.
  auto box = privacy->finds[1].box_at(Time{3 * s});
  ASSERT_TRUE(box);
  const double digits_x = 30 + advance_of("Card ", 30);
  const double text_h = ((*box)[3] - 0.004) / 1.3;
  const double pad = (0.3 * text_h + 0.002) * 640;
  EXPECT_NEAR((*box)[0] * 640, digits_x - pad, 6);
  EXPECT_LT((*box)[1] * 360, 202);
  EXPECT_GT(((*box)[1] + (*box)[3]) * 360, 222);
  EXPECT_FALSE(privacy->finds[1].box_at(Time{s}));
}

TEST_F(PrivacyTools, RefusalsChangeNothing) {
  qm_mcp::MemoryHost host(project());
  struct Case {
    const char* tool;
    json args;
    const char* error;
  } cases[] = {
      {"privacy_find", json::object(), "clip_id is required"},
      {"privacy_find",
       {{"clip_id", "00000000-0000-4000-8000-000000000000"}},
       "no clip with that id"},
      {"privacy_find",
       {{"clip_id", clip_id_}, {"kinds", json::array()}},
       "nothing to look for: give kinds or words"},
      {"privacy_blur_add", {{"clip_id", clip_id_}}, "run privacy_find on that clip first"},
      {"privacy_blur_add",
       {{"clip_id", 5}},
       "privacy_blur_add: clip_id: invalid type: integer `5`, expected a string"},
  };
  for (const auto& c : cases) {
    const json r = qm_mcp::dispatch::call_tool(host, c.tool, c.args);
    EXPECT_TRUE(is_error(r)) << c.tool << " " << c.args.dump();
    EXPECT_EQ(first_text(r), c.error) << c.args.dump();
  }
  ASSERT_FALSE(
      is_error(qm_mcp::dispatch::call_tool(host, "privacy_find", {{"clip_id", clip_id_}})));
  const json refused = qm_mcp::dispatch::call_tool(host, "privacy_blur_add",
                                                   {{"clip_id", clip_id_}, {"amount", 250}});
  EXPECT_EQ(first_text(refused), "style.amount must be 1–200");
  EXPECT_FALSE(project_of(host).timeline.clips[0].privacy_finds);
}

TEST(PrivacySteps, KindsAreNamedExactly) {
  using qm_core::model::clip::FindKind;
  EXPECT_EQ(qm_mcp::privacy::kinds_from_json(json::array({"email", "Email", "iban", 3})),
            (std::vector<FindKind>{FindKind::email, FindKind::iban}));
  EXPECT_TRUE(qm_mcp::privacy::kinds_from_json(json::array()).empty());
}

}  // namespace tools_privacy_test
