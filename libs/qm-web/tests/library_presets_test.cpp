// The presets drawn with the page library (the Rive runtime, three.js, Lottie), rendered for real
// in off-screen web views: what they draw, and where, at the frame's time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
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
  std::expected<void, std::string> frame(std::span<const std::uint8_t> pixels,
                                         const PixelLayout& layout) override {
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

// A page over the built-in pieces with its values, drawn into <code>/<name> at `fps` from 0.
Rendered draw_page(const std::string& name, std::string_view page,
                   const std::map<std::string, std::string>& values, double seconds,
                   std::uint32_t fps, std::uint32_t frames) {
  auto got = std::make_shared<Frames>();
  PageRender r;
  r.html = qm_core::logic::build_code_page(qm_core::logic::builtin_code_library(), page, values,
                                           seconds);
  r.folder = code_folder() / name;
  fs::remove_all(r.folder);
  r.sink = std::make_unique<KeepingSink>(got);
  r.width = kW;
  r.height = kH;
  r.fps = fps;
  r.frames = frames;
  auto done = capture_thread().render(std::move(r), 120);
  return {std::move(done), std::move(got->got)};
}

// The preset's page with its defaults, `values` over them, drawn at `fps` from 0.
Rendered draw(const std::string& id, const std::map<std::string, std::string>& values,
              std::uint32_t fps, std::uint32_t frames) {
  const auto* preset = qm_core::catalog::code_preset_by_id(id);
  const auto page = qm_core::catalog::code_page_template(id);
  if (!preset || !page) return {std::unexpected("no preset " + id), {}};
  std::map<std::string, std::string> all;
  for (const auto& v : preset->vars) all[v.name] = v.default_value;
  for (const auto& [k, v] : values) all[k] = v;
  return draw_page(id, *page, all, preset->duration_ms / 1000.0, fps, frames);
}

std::array<int, 4> at(const std::vector<std::uint8_t>& f, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = f.data() + (std::size_t(y) * kW + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

TEST(LibraryPresets, TextIsDrawnInTheCarriedFontsFromTheFirstFrame) {
  // The same still line in every frame: a frame drawn before the font has loaded would show it
  // in the fallback face. Drawn once in the carried Inter and once in DejaVu Sans, to be sure
  // the carried face is the one used.
  const auto page = [](const std::string& family) {
    return "<script>{{@lib}}\nQ.run(() => Q.text('Wavy jumps', Q.W / 2, Q.H / 2, 28, '#ffffff', "
           "'center', 800" +
           family + "));\n</script>";
  };
  auto inter = draw_page("font-inter", page(""), {}, 0.8, 10, 8);
  ASSERT_TRUE(inter.result) << inter.result.error();
  ASSERT_EQ(inter.frames.size(), 8u);
  for (std::size_t i = 1; i < inter.frames.size(); ++i)
    EXPECT_EQ(inter.frames[i], inter.frames[0]) << "frame " << i;
  auto dejavu = draw_page("font-dejavu", page(", '\"DejaVu Sans\"'"), {}, 0.1, 10, 1);
  ASSERT_TRUE(dejavu.result) << dejavu.result.error();
  ASSERT_EQ(dejavu.frames.size(), 1u);
  EXPECT_NE(dejavu.frames[0], inter.frames[0]) << "the line isn't drawn in Inter";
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
  riv.object(25).uint(51, 1).end();  // keyed: the square
  riv.object(26).uint(53, 13).end();  // its x
  riv.object(30).uint(67, 0).uint(68, 1).number(70, 20).end();  // linear key frames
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

// The kinds of state machine input, and how the machine below tests each.
enum class Input { boolean, number, trigger };

// The same board and square with a state machine "Moves" whose one input "go" sends the square
// from the state holding it at x 20 ("Left") to the one holding it at x 80 ("Right"): a bool when
// it is true (and back when false), a number when it is at least 5 (and back below 5), a
// trigger when it fires (and no way back).
void write_switched_square(const fs::path& file, Input kind) {
  using namespace riv_writer;
  Riv riv;
  red_square_board(riv);
  for (const auto& [name, x] : {std::pair{"Left", 20.0f}, std::pair{"Right", 80.0f}}) {
    riv.object(animation).text(animation_name, name).uint(56, 10).uint(57, 10).end();
    riv.object(25).uint(51, 1).end();  // keyed: the square
    riv.object(26).uint(53, 13).end();  // its x
    riv.object(30).uint(67, 0).uint(68, 0).number(70, x).end();  // one held key
  }
  riv.machine("Moves");
  if (kind == Input::boolean) riv.bool_in("go", 0);
  if (kind == Input::number) riv.number_in("go", 0);
  if (kind == Input::trigger) riv.trigger("go");
  // A condition on input 0: op 0 "equal", 1 "not equal", 3 "at least", 4 "less than".
  const auto when = [&](bool there) {
    if (kind == Input::boolean) riv.object(71).uint(155, 0).uint(156, there ? 0 : 1).end();
    if (kind == Input::number)
      riv.object(70).uint(155, 0).uint(156, there ? 3 : 4).number(157, 5).end();
    if (kind == Input::trigger) riv.object(68).uint(155, 0).end();
  };
  riv.object(57).text(machine_name, "Layer").end();  // layer
  riv.object(62).end();  // 0: any state
  riv.object(64).end();  // 1: exit
  riv.object(63).end();  // 2: entry
  riv.object(65).uint(151, 3).end();  //    to Left
  riv.object(61).uint(149, 0).end();  // 3: Left
  riv.object(65).uint(151, 4).end();  //    to Right
  when(true);
  riv.object(61).uint(149, 1).end();  // 4: Right
  if (kind != Input::trigger) {
    riv.object(65).uint(151, 3).end();  //    to Left
    when(false);
  }
  fs::create_directories(file.parent_path());
  riv.save(file);
}

TEST(LibraryPresets, TheRivePlayersKeyedInputsMoveTheStateMachine) {
  // The square's centre: 35 + 0.9 x 20 = 53 px (Left) or 35 + 0.9 x 80 = 107 px (Right), 45 px
  // down.
  const auto left = [](const std::vector<std::uint8_t>& f) {
    return red(at(f, 53, 45)) && at(f, 107, 45)[3] == 0;
  };
  const auto right = [](const std::vector<std::uint8_t>& f) {
    return red(at(f, 107, 45)) && at(f, 53, 45)[3] == 0;
  };
  struct Case {
    Input kind;
    const char* file;
    // "go" set at 0.4 s and (but for the trigger) set back at 0.9 s, by name, or held on from
    // 0.4 s to 0.9 s as the talk input.
    std::map<std::string, std::string> values;
    bool right_at_end;
  };
  const Case cases[] = {
      {Input::boolean,
       "00000000000000b1.riv",
       {{"inputs",
         R"([{"at": 0.4, "input": "go", "value": true}, {"at": 0.9, "input": "go", "value": false}])"}},
       false},
      {Input::number,
       "00000000000000b2.riv",
       {{"inputs",
         R"([{"at": 0.4, "input": "go", "value": 7}, {"at": 0.9, "input": "go", "value": 2}])"}},
       false},
      {Input::trigger,
       "00000000000000b3.riv",
       {{"inputs", R"([{"at": 0.4, "input": "go"}])"}},
       true},
      {Input::boolean, "00000000000000b1.riv", {{"talk", "0.4-0.9"}, {"talk_input", "go"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.values.begin()->first);
    const fs::path riv = code_folder() / "pictures" / c.file;
    write_switched_square(riv, c.kind);
    const std::string file = "file://" + riv.string();
    // Frames at 0, 0.25 ... 1.25 s; the frames next to a key (0.5 and 1 s) may show either state.
    auto values = c.values;
    values["file"] = file;
    auto keyed = draw("rive-player", values, 4, 6);
    ASSERT_TRUE(keyed.result) << keyed.result.error();
    ASSERT_EQ(keyed.frames.size(), 6u);
    EXPECT_TRUE(left(keyed.frames[0]));
    EXPECT_TRUE(left(keyed.frames[1]));
    EXPECT_TRUE(right(keyed.frames[3])) << "at 0.75 s";
    EXPECT_TRUE(c.right_at_end ? right(keyed.frames[5]) : left(keyed.frames[5])) << "at 1.25 s";
    // Keys of an input the machine doesn't have change nothing: the square stays left.
    if (c.kind != Input::boolean || !c.values.contains("inputs")) continue;
    auto still = draw(
        "rive-player",
        {{"file", file}, {"inputs", R"([{"at": 0.2, "input": "other", "value": true}])"}}, 4, 6);
    ASSERT_TRUE(still.result) << still.result.error();
    ASSERT_EQ(still.frames.size(), 6u);
    for (std::size_t i : {0, 1, 3, 5}) EXPECT_TRUE(left(still.frames[i])) << "frame " << i;
  }
}

TEST(LibraryPresets, ADeviceScreenShowsItsPictureAndSaysWhenItIsMissing) {
  // A green picture made by ffmpeg.
  const fs::path pictures = code_folder() / "pictures";
  fs::create_directories(pictures);
  const fs::path png = pictures / "00000000000000c1.png";
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i color=c=0x00ff00:s=64x48 -frames:v 1 " +
                         png.string())
                            .c_str()),
            0);
  const auto green = [](const std::array<int, 4>& p) {
    return p[0] < 60 && p[1] > 195 && p[2] < 60 && p[3] == 255;
  };
  // Frames at 0, 1 and 2 s; from 1.5 s the tablet faces the camera, its screen in the middle.
  auto shown = draw("3d-tablet", {{"screen", "file://" + png.string()}}, 1, 3);
  ASSERT_TRUE(shown.result) << shown.result.error();
  ASSERT_EQ(shown.frames.size(), 3u);
  EXPECT_TRUE(green(at(shown.frames[2], 80, 45)));
  // Without a picture the screen shows the small app drawn on its dark ground instead.
  auto app = draw("3d-tablet", {}, 1, 3);
  ASSERT_TRUE(app.result) << app.result.error();
  ASSERT_EQ(app.frames.size(), 3u);
  EXPECT_FALSE(green(at(app.frames[2], 80, 45)));
  // A picture that isn't there fails the frame with its name.
  auto gone = draw("3d-tablet", {{"screen", "file://" + (pictures / "gone.png").string()}}, 2, 1);
  ASSERT_FALSE(gone.result);
  EXPECT_NE(gone.result.error().find("the picture couldn't be read"), std::string::npos)
      << gone.result.error();
}

TEST(LibraryPresets, TheRivePlayerSaysWhenItsFileIsMissingAndBobsWithoutOne) {
  auto missing =
      draw("rive-player",
           {{"file", "file://" + (code_folder() / "pictures" / "gone.riv").string()}}, 2, 1);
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
