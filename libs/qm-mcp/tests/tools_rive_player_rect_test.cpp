// The rectangle of a rive-player code layer placed without one: the Rive file's artboard fitted
// into the project's canvas (never larger than its own size, proportions kept, centred), and
// every case that can't be read leaving the arguments as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "qm/mcp/tools/memory_host.hpp"
#include "support/riv_writer.hpp"
#include "support/temp_env.hpp"
#include "tools/media/media_add.hpp"
#include "tools_support.hpp"

namespace tools_rive_player_rect_test {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_core::model::project::Aspect;
using namespace riv_writer;

// Fractions of the canvas, not pixels: x and y are the top left corner, and 0, 0, 1, 1 covers
// everything.
struct Rect {
  double x, y, width, height;
};

// The expected rectangle for a canvas and an artboard, worked in double precision.
Rect centred(double width, double height) {
  // Half of what is left over goes on each side: 500 of 1920 pixels is a width of 0.2604, so x is
  // 0.3698.
  return {(1 - width) / 2, (1 - height) / 2, width, height};
}

void expect_rect(const json& args, const Rect& r, const std::string& what) {
  // On failure this leaves the helper but not the calling loop, so other cases still run. It also
  // guards the next line, since [] on a const json needs the key to exist.
  ASSERT_TRUE(args.contains("rect")) << what;
  const json& got = args["rect"];
  // fit_artboard returns floats while the expected values are doubles, so exact equality would
  // fail on rounding.
  EXPECT_NEAR(got.at("x").get<double>(), r.x, 1e-6) << what;
  EXPECT_NEAR(got.at("y").get<double>(), r.y, 1e-6) << what;
  EXPECT_NEAR(got.at("width").get<double>(), r.width, 1e-6) << what;
  EXPECT_NEAR(got.at("height").get<double>(), r.height, 1e-6) << what;
}

class RivePlayerRect : public testing::Test {
 protected:
  // Square has to stay first, because the cases without a usable artboard name expect its 500 x
  // 500. Banner and Wide are wider than the canvases they're tried on, and Flat has no size.
  RivePlayerRect() {
    Riv r;
    r.board("Square", 500, 500)
        .board("Banner", 4000, 1000)
        .board("Tall", 300, 600)
        .board("Wide", 3000, 1000)
        .board("Flat", 0, 0);
    file_ = dir_.path() / "bot.riv";
    r.save(file_);
  }
  static json args(json vars) {
    return json{{"preset", "rive-player"}, {"vars", std::move(vars)}, {"start", 0}};
  }
  // Takes its own copy, which place_rive_player edits in place, so the caller can compare the
  // result with what it passed in.
  json placed(json a, Aspect aspect = Aspect::wide()) {
    auto project = tools_support::project_with();
    project.aspect = aspect;
    qm_mcp::MemoryHost host(std::move(project));
    qm_mcp::media_tools::place_rive_player(host, a);
    return a;
  }
  qm_mcp_test::TempDir dir_;
  fs::path file_;
};

TEST_F(RivePlayerRect, FitsTheArtboardIntoTheCanvas) {
  struct Case {
    std::string what;
    json vars;
    Aspect aspect;
    Rect rect;
  };
  const std::string f = file_.string();
  // The smaller of the two side ratios sets the scale, and it never exceeds 1. Banner, 4000 x 1000
  // on 1920 x 1080, gives 0.48 and 1.08, so it shrinks by 0.48 to 1920 x 480: full width and 0.444
  // of the height. Square fits already, so it stays at 500 x 500 instead of growing.
  const std::vector<Case> cases = {
      {"first artboard at its own size on 16:9",
       {{"file", f}},
       Aspect::wide(),
       centred(500.0 / 1920, 500.0 / 1080)},
      {"an artboard wider than the canvas shrinks to its width",
       {{"file", f}, {"artboard", "Banner"}},
       Aspect::wide(),
       centred(1.0, 0.48 * 1000 / 1080)},
      {"by name on 9:16",
       {{"file", f}, {"artboard", "Tall"}},
       Aspect::tall(),
       centred(300.0 / 1080, 600.0 / 1920)},
      {"an artboard name that isn't text means the first",
       {{"file", f}, {"artboard", 3}},
       Aspect::square(),
       centred(500.0 / 1080, 500.0 / 1080)},
      {"an unknown name means the first",
       {{"file", f}, {"artboard", "Nobody"}},
       Aspect::portrait(),
       centred(500.0 / 1080, 500.0 / 1350)},
      {"a file URL with white space around it",
       {{"file", "  file://" + f + "\n"}, {"artboard", "Tall"}},
       Aspect::wide(),
       centred(300.0 / 1920, 600.0 / 1080)},
      // 13:7 is 2005.7 x 1080, made whole and even: 2006.
      {"a custom shape's canvas in whole even pixels",
       {{"file", f}, {"artboard", "Wide"}},
       Aspect::custom(13, 7),
       centred(1.0, (2006.0 / 3000) * 1000 / 1080)},
  };
  for (const Case& c : cases) expect_rect(placed(args(c.vars), c.aspect), c.rect, c.what);
}

TEST_F(RivePlayerRect, LeavesTheArgumentsWhenAnythingIsMissing) {
  const fs::path not_rive = dir_.path() / "fake.riv";
  // The four magic bytes are right but nothing follows, so the reader gets past the magic and
  // fails at the versions.
  std::ofstream(not_rive) << "RIVE";
  const std::string f = file_.string();
  json other_preset = args({{"file", f}});
  // Differs from the real preset by its capital R alone, so the match must respect case.
  other_preset["preset"] = "Rive-player";
  json with_rect = args({{"file", f}});
  // The key's presence counts, not its value: a null rect must be left as null rather than filled
  // in.
  with_rect["rect"] = nullptr;
  const std::vector<std::pair<std::string, json>> cases = {
      {"another preset", other_preset},
      {"a rect already given, even null", with_rect},
      {"no vars", json{{"preset", "rive-player"}}},
      {"a file that isn't text", args({{"file", 5}})},
      {"no such file", args({{"file", (dir_.path() / "gone.riv").string()}})},
      {"a folder", args({{"file", dir_.path().string()}})},
      {"not a Rive file", args({{"file", not_rive.string()}})},
      {"an artboard without a size", args({{"file", f}, {"artboard", "Flat"}})},
  };
  // placed() works on a copy, so this compares the arguments after the call with the untouched
  // ones.
  for (const auto& [what, a] : cases) EXPECT_EQ(placed(a), a) << what;
  // No open project: no canvas to fit into.
  qm_mcp::MemoryHost empty;
  json a = args({{"file", f}});
  // Called directly because placed() gives its host a project each time.
  qm_mcp::media_tools::place_rive_player(empty, a);
  EXPECT_EQ(a, args({{"file", f}}));
}

TEST(RiveArtboardFit, DegenerateSidesFillTheCanvas) {
  using qm_mcp::media_tools::fit_artboard;
  // In the order x, y, width, height. The comparisons below are exact, so these results may carry
  // no rounding error.
  const std::array<float, 4> whole = {0, 0, 1, 1};
  // A side of exactly 1 already counts as degenerate; the reader likewise gives no size for a 1 x
  // 50 artboard.
  EXPECT_EQ(fit_artboard(1920, 1080, 1, 500), whole);
  EXPECT_EQ(fit_artboard(1920, 1080, 500, 0.5f), whole);
  // The same rule holds for the canvas's own sides.
  EXPECT_EQ(fit_artboard(1, 1080, 500, 500), whole);
  // NaN compares false with everything, so a check such as side <= 1 would let it through.
  EXPECT_EQ(fit_artboard(1920, 1080, std::nanf(""), 500), whole);
  // Exactly the canvas's size fills it.
  EXPECT_EQ(fit_artboard(1920, 1080, 1920, 1080), whole);
}

}  // namespace tools_rive_player_rect_test
