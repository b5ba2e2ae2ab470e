// The presets drawn with the page library (the Rive runtime, three.js, Lottie), rendered for real
// in off-screen web views: what they draw, and where, at the frame's time.
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

#include "png_frame.hpp"
#include "qm/core/catalog/code_catalog.hpp"
#include "qm/core/logic/code_layers.hpp"
#include "qm/web/capture_thread.hpp"
#include "support/riv_writer.hpp"

namespace qm_web {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kW = 160, kH = 90;

struct Frames {
  std::mutex lock;
  std::vector<std::vector<std::uint8_t>> got;
};

class KeepingSink final : public FrameSink {
 public:
  explicit KeepingSink(std::shared_ptr<Frames> into) : into_(std::move(into)) {}
  std::expected<void, std::string> frame(std::span<const std::uint8_t> pixels, const PixelLayout& layout) override {
    std::scoped_lock guard(into_->lock);
    into_->got.push_back(qm_engine::code::straight_rgba(pixels, layout, kW, kH));
    return {};
  }
  std::expected<void, std::string> finish() override { return {}; }

 private:
  std::shared_ptr<Frames> into_;
};

// <work>/code is the render folders' parent, as the program's cache has it: "lib" and "pictures"
// beside the job folders.
fs::path code_folder() { return fs::path(QM_TEST_WORK_DIR) / "library-presets" / "code"; }

struct Rendered {
  std::expected<void, std::string> result;
  std::vector<std::vector<std::uint8_t>> frames;
};

// The preset's page with its defaults, `values` over them, drawn at `fps` from 0.
Rendered draw(const std::string& id, const std::map<std::string, std::string>& values, std::uint32_t fps,
              std::uint32_t frames) {
  const auto* preset = qm_core::catalog::code_preset_by_id(id);
  const auto page = qm_core::catalog::code_page_template(id);
  if (!preset || !page) return {std::unexpected("no preset " + id), {}};
  std::map<std::string, std::string> all;
  for (const auto& v : preset->vars) all[v.name] = v.default_value;
  for (const auto& [k, v] : values) all[k] = v;
  auto got = std::make_shared<Frames>();
  PageRender r;
  r.html = qm_core::logic::build_code_page(qm_core::logic::builtin_code_library(), *page, all,
                                           preset->duration_ms / 1000.0);
  r.folder = code_folder() / id;
  fs::remove_all(r.folder);
  r.sink = std::make_unique<KeepingSink>(got);
  r.width = kW;
  r.height = kH;
  r.fps = fps;
  r.frames = frames;
  auto done = capture_thread().render(std::move(r), 120);
  return {std::move(done), std::move(got->got)};
}

std::array<int, 4> at(const std::vector<std::uint8_t>& f, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = f.data() + (std::size_t(y) * kW + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// A 100 x 100 artboard holding one red 30 x 30 square centred at (20, 50).
void red_square_board(riv_writer::Riv& riv) {
  using namespace riv_writer;
  riv.object(23).end();                                                         // backboard
  riv.object(artboard).text(component_name, "Board").number(width, 100).number(height, 100).end();
  riv.object(shape).text(component_name, "Box").uint(5, 0).number(13, 20).number(14, 50).end();
  riv.object(7).uint(5, 1).number(20, 30).number(21, 30).end();                 // rectangle
  riv.object(20).uint(5, 1).end();                                              // fill
  riv.object(18).uint(5, 3).color(37, 0xffff0000).end();                        // solid red
}

// The board with its square's centre sliding from x 20 to 80 in one
// second (10 frames at 10 a second), looping, at y 50.
void write_sliding_square(const fs::path& file) {
  using namespace riv_writer;
  Riv riv;
  red_square_board(riv);
  riv.object(animation).text(animation_name, "Slide").uint(56, 10).uint(57, 10).uint(59, 1).end();
  riv.object(25).uint(51, 1).end();                                             // keyed: the square
  riv.object(26).uint(53, 13).end();                                            // its x
  riv.object(30).uint(67, 0).uint(68, 1).number(70, 20).end();                  // linear key frames
  riv.object(30).uint(67, 10).uint(68, 1).number(70, 80).end();
  fs::create_directories(file.parent_path());
  riv.save(file);
}

bool red(const std::array<int, 4>& p) { return p[0] > 200 && p[1] < 40 && p[2] < 40 && p[3] > 200; }

TEST(LibraryPresets, TheRivePlayerStepsTheCharacterToEachMoment) {
  const fs::path riv = code_folder() / "pictures" / "0123456789abcdef.riv";
  write_sliding_square(riv);
  // Frames at 0, 0.25 ... 1.25 s. The board is fitted into 160 x 90: scale 0.9, 35 px in from the
  // left, so the square's centre stands at 35 + 0.9 x (20 + 60 t) px, 45 px down, 27 px wide.
  auto out = draw("rive-player", {{"file", "file://" + riv.string()}}, 4, 6);
  ASSERT_TRUE(out.result) << out.result.error();
  ASSERT_EQ(out.frames.size(), 6u);
  const double times[] = {0, 0.25, 0.5, 0.75, 1.0, 1.25};
  for (std::size_t i = 0; i < 6; ++i) {
    if (i == 4) continue;  // one second is the loop's edge: either end may show
    SCOPED_TRACE(times[i]);
    const double loop = std::fmod(times[i], 1.0);
    const int x = int(std::lround(35 + 0.9 * (20 + 60 * loop)));
    EXPECT_TRUE(red(at(out.frames[i], std::uint32_t(x), 45)));
    EXPECT_TRUE(red(at(out.frames[i], std::uint32_t(x), 35)));
    EXPECT_FALSE(red(at(out.frames[i], std::uint32_t(x), 62))) << "the square is 27 px high";
    // 20 px beside the centre is outside the square.
    EXPECT_EQ(at(out.frames[i], std::uint32_t(x + 20), 45)[3], 0);
  }
  EXPECT_EQ(out.frames[1], out.frames[5]) << "the animation loops after one second";
}

// The same board and square with a state machine "Moves": its bool input "right" sends the square
// from the state holding it at x 20 ("Left") to the one holding it at x 80 ("Right"), and back
// when it is false again.
void write_switched_square(const fs::path& file) {
  using namespace riv_writer;
  Riv riv;
  red_square_board(riv);
  for (const auto& [name, x] : {std::pair{"Left", 20.0f}, std::pair{"Right", 80.0f}}) {
    riv.object(animation).text(animation_name, name).uint(56, 10).uint(57, 10).end();
    riv.object(25).uint(51, 1).end();                                           // keyed: the square
    riv.object(26).uint(53, 13).end();                                          // its x
    riv.object(30).uint(67, 0).uint(68, 0).number(70, x).end();                 // one held key
  }
  riv.machine("Moves");
  riv.bool_in("right", 0);
  riv.object(57).text(machine_name, "Layer").end();                             // layer
  riv.object(62).end();                                                         // 0: any state
  riv.object(64).end();                                                         // 1: exit
  riv.object(63).end();                                                         // 2: entry
  riv.object(65).uint(151, 3).end();                                            //    to Left
  riv.object(61).uint(149, 0).end();                                            // 3: Left
  riv.object(65).uint(151, 4).end();                                            //    to Right
  riv.object(71).uint(155, 0).uint(156, 0).end();                               //    when right is true
  riv.object(61).uint(149, 1).end();                                            // 4: Right
  riv.object(65).uint(151, 3).end();                                            //    to Left
  riv.object(71).uint(155, 0).uint(156, 1).end();                               //    when right is false
  fs::create_directories(file.parent_path());
  riv.save(file);
}

TEST(LibraryPresets, TheRivePlayersKeyedInputsMoveTheStateMachine) {
  const fs::path riv = code_folder() / "pictures" / "fedcba9876543210.riv";
  write_switched_square(riv);
  // The square's centre: 35 + 0.9 x 20 = 53 px (Left) or 35 + 0.9 x 80 = 107 px (Right), 45 px down.
  const auto left = [](const std::vector<std::uint8_t>& f) { return red(at(f, 53, 45)) && at(f, 107, 45)[3] == 0; };
  const auto right = [](const std::vector<std::uint8_t>& f) { return red(at(f, 107, 45)) && at(f, 53, 45)[3] == 0; };
  const std::string file = "file://" + riv.string();
  // Frames at 0, 0.25 ... 1.25 s; "right" on at 0.4 s and off at 0.9 s, keyed by its name.
  auto keyed = draw("rive-player", {{"file", file}, {"inputs", R"([{"at": 0.4, "input": "right", "value": true},
                                                                   {"at": 0.9, "input": "right", "value": false}])"}}, 4, 6);
  ASSERT_TRUE(keyed.result) << keyed.result.error();
  ASSERT_EQ(keyed.frames.size(), 6u);
  const bool expect_right[] = {false, false, true, true, false, false};
  const std::size_t looked[] = {0, 1, 3, 5};  // the frames next to a key may show either state
  for (std::size_t i : looked) {
    SCOPED_TRACE(i * 0.25);
    EXPECT_TRUE(expect_right[i] ? right(keyed.frames[i]) : left(keyed.frames[i]));
  }
  // Without keys (and with keys of an input the machine doesn't have) the square stays left.
  auto still = draw("rive-player", {{"file", file}, {"inputs", R"([{"at": 0.2, "input": "other", "value": true}])"}}, 4, 6);
  ASSERT_TRUE(still.result) << still.result.error();
  ASSERT_EQ(still.frames.size(), 6u);
  for (std::size_t i : looked) EXPECT_TRUE(left(still.frames[i])) << "frame " << i;
}

TEST(LibraryPresets, TheRivePlayerSaysWhenItsFileIsMissingAndBobsWithoutOne) {
  auto missing = draw("rive-player", {{"file", "file://" + (code_folder() / "pictures" / "gone.riv").string()}}, 2, 1);
  ASSERT_FALSE(missing.result);
  EXPECT_NE(missing.result.error().find("the character file couldn't be read"), std::string::npos)
      << missing.result.error();

  auto placeholder = draw("rive-player", {}, 2, 3);
  ASSERT_TRUE(placeholder.result) << placeholder.result.error();
  ASSERT_EQ(placeholder.frames.size(), 3u);
  // The figure stands in the middle in the placeholder colour (#7c5cff), and moves.
  EXPECT_EQ(at(placeholder.frames[0], 80, 62), (std::array<int, 4>{0x7c, 0x5c, 0xff, 255}));
  EXPECT_NE(placeholder.frames[0], placeholder.frames[1]);
}

}  // namespace
}  // namespace qm_web
