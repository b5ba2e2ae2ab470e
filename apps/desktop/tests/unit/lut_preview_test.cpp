// A .cube LUT imported into the saved project, set on a picture and seen in the page's frame:
// the pixels ffmpeg decodes from the frame agree, within one step, with the LUT's own
// trilinear lookup of the picture's colours.
#include <array>
#include <cmath>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/child.hpp"
#include "support/files.hpp"
#include "support/test_app.hpp"

namespace qm_desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_desktop::testing::write_file;
using testing::run_child;
using testing::TestApp;

using Rgb = std::array<double, 3>;
// Points along each axis: 5 gives 125 entries, spaced 0.25 apart from 0 to 1.
constexpr int k_size = 5;

// The grade the cube holds: channels swapped and bent, so no step of the lookup hides.
Rgb graded(const Rgb& c) { return {c[1], 0.2 + 0.6 * c[2], c[0] * c[0]}; }

std::string cube_text() {
  std::string text = "TITLE \"Swap\"\nLUT_3D_SIZE " + std::to_string(k_size) + "\n";
  char line[96];
  // Red is the innermost loop because the file's order has red changing fastest. The second entry
  // is therefore r=0.25, g=0, b=0, which graded() turns into "0.000000 0.200000 0.062500".
  for (int b = 0; b < k_size; ++b)
    for (int g = 0; g < k_size; ++g)
      for (int r = 0; r < k_size; ++r) {
        const Rgb o =
            graded({r / double(k_size - 1), g / double(k_size - 1), b / double(k_size - 1)});
        std::snprintf(line, sizeof line, "%.6f %.6f %.6f\n", o[0], o[1], o[2]);
        text += line;
      }
  return text;
}

// Trilinear lookup in the cube's grid, red fastest, as the .cube form defines it.
Rgb lookup(const Rgb& c) {
  // Grid points come straight from graded(), the same formula cube_text() prints, so the two
  // differ only by the rounding to six decimals.
  const auto at = [](int r, int g, int b) {
    return graded({r / double(k_size - 1), g / double(k_size - 1), b / double(k_size - 1)});
  };
  std::array<int, 3> i0{};
  Rgb f{};
  for (int k = 0; k < 3; ++k) {
    const double x = std::clamp(c[k], 0.0, 1.0) * (k_size - 1);
    // The cap keeps the upper neighbour inside the grid. An input of 1.0 gives x = 4, so the cell
    // is 3 and the fraction 1, which puts all the weight on point 4.
    i0[k] = std::min(static_cast<int>(std::floor(x)), k_size - 2);
    f[k] = x - i0[k];
  }
  Rgb out{};
  for (int corner = 0; corner < 8; ++corner) {
    // Each bit of the corner number picks the lower or upper neighbour on one axis: corner 5 is
    // upper red, lower green, upper blue.
    const int dr = corner & 1, dg = (corner >> 1) & 1, db = (corner >> 2) & 1;
    // The eight weights add up to 1, so no division is needed after the sum.
    const double w = (dr ? f[0] : 1 - f[0]) * (dg ? f[1] : 1 - f[1]) * (db ? f[2] : 1 - f[2]);
    const Rgb v = at(i0[0] + dr, i0[1] + dg, i0[2] + db);
    for (int k = 0; k < 3; ++k) out[k] += w * v[k];
  }
  return out;
}

TEST(LutPreview, TheFrameShowsThePictureThroughTheLut) {
  TestApp t;
  const fs::path picture = t.base / "blocks.png";
  // Four flat colours in the quarters of a 16:9 picture.
  const char* colours[] = {"0x204080", "0xC08010", "0x60E0A0", "0xF0F0F0"};
  std::vector<std::string> args = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
  for (const char* c : colours) {
    args.insert(args.end(), {"-f", "lavfi", "-i", std::string("color=c=") + c + ":s=320x180:d=1"});
  }
  // The layout places the inputs top left, top right, bottom left and bottom right, the same order
  // in which samples() numbers the quarters.
  args.insert(args.end(), {"-filter_complex", "xstack=inputs=4:layout=0_0|w0_0|0_h0|w0_h0",
                           "-frames:v", "1", picture.string()});
  ASSERT_EQ(run_child(args).status, 0);
  write_file(t.base / "swap.cube", cube_text());

  t.ok("project_new", {{"title", "Graded"}});
  t.ok("project_save");
  t.ok("media_import_files", {{"paths", {picture.string()}}});
  const json media = t.ok("project_get")["media"][0];
  t.ok("command_execute", {{"call",
                            {{"command", "clip_add_from_media"},
                             {"args",
                              {{"media_id", media["id"]},
                               {"track", "images"},
                               {"start", 0},
                               {"rect", {{"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}}}}}}}});
  const std::string clip = t.ok("project_get")["timeline"]["clips"][0]["id"];

  const auto frame = [&](const std::string& name) {
    const auto reply = t.call("export_frame", {{"timeUs", 500'000}, {"width", 160}});
    EXPECT_TRUE(reply.ok && reply.bytes) << reply.value.dump();
    const fs::path file = t.base / (name + ".png");
    std::ofstream(file, std::ios::binary) << reply.bytes->bytes;
    const auto r = run_child(
        {"ffmpeg", "-v", "error", "-i", file.string(), "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    // Three bytes a pixel with no row padding; samples() computes its offsets from this 160 by 90
    // size.
    EXPECT_EQ(r.out.size(), 160u * 90u * 3u);
    return r.out;
  };
  // The centre of each quarter.
  const auto samples = [](const std::string& rgb) {
    std::vector<Rgb> out;
    for (int q = 0; q < 4; ++q) {
      // Quarter 3 gives x = 120, y = 67. Sampling mid-quarter stays clear of the borders, where
      // scaling can blend neighbouring colours.
      const int x = (q % 2) * 80 + 40, y = (q / 2) * 45 + 22;
      // Plain char may be signed, which would turn bytes above 127 negative.
      const auto* p = reinterpret_cast<const unsigned char*>(rgb.data()) + (y * 160 + x) * 3;
      out.push_back({double(p[0]), double(p[1]), double(p[2])});
    }
    return out;
  };
  // Taken before the LUT is set, so the expected values start from the colours the frame really
  // shows, not from the hex values given to ffmpeg.
  const auto before = samples(frame("before"));

  const json lut = t.ok("lut_import", {{"path", (t.base / "swap.cube").string()}});
  t.ok("command_execute",
       {{"call", {{"command", "clip_set_lut"}, {"args", {{"clip_ids", {clip}}, {"lut", lut}}}}}});
  const auto after = samples(frame("after"));
  for (int q = 0; q < 4; ++q) {
    // The expectation uses lookup(), not graded(), because interpolation bends the curve. An input
    // of 240 is 0.941, so x = 3.765; squaring interpolated between 0.5625 and 1 gives 229, while
    // the exact square gives 226, outside the tolerance of one step.
    const Rgb want = lookup({before[q][0] / 255, before[q][1] / 255, before[q][2] / 255});
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(after[q][k], std::round(want[k] * 255), 1.0)
          << "quarter " << q << " channel " << k << " from " << before[q][k];
  }
}

}  // namespace
}  // namespace qm_desktop
