/*
 * Checks the built-in cursor pictures against a table of sizes, hotspots and pixel forms, and
 * against outside tools. The PNG bytes go to ffprobe for their format, and the vector drawings are
 * written out as SVG for rsvg-convert and compared with the decoded pictures. The remaining tests
 * look at the pixels directly and at loading by path. The ffprobe and rsvg-convert programs must
 * be installed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fmt/format.h>
#include <fstream>
#include <set>

#include "assets/cursor_art.hpp"
#include "compositor/references.hpp"
#include "qm/engine/assets/cursor_looks.hpp"

namespace qm_engine::assets {
namespace {

namespace ref = qm_engine::compositor::testing;

// Hotspots are shares of the width and height, from the top left: 0.33 of hand_pointer's 206
// pixels is about 68 pixels in.
struct Look {
  const char* name;
  std::uint32_t width, height;
  float hot_x, hot_y;
  const char* pixel_format;
};
// The sizes, hotspots and pixel forms the cursor overlay places the pictures by.
constexpr Look kLooks[] = {
    {"pointer", 218, 256, 0.04f, 0, "rgba"},
    {"mac_cursor", 152, 256, 0.04f, 0, "rgba"},
    {"windows", 171, 256, 0.04f, 0, "rgba"},
    {"hand_pointer", 206, 256, 0.33f, 0.024f, "rgba"},
    {"hand_pixel", 116, 150, 0.349f, 0.01f, "pal8"},
    {"3d_hand", 256, 253, 0.126f, 0.04f, "rgba"},
    {"drag_dark", 256, 252, 0.53f, 0.38f, "rgba"},
    {"drag_light", 223, 256, 0.5f, 0.4f, "rgba"},
    {"drag_pixel", 152, 160, 0.52f, 0.42f, "pal8"},
    {"drag_3d", 256, 251, 0.52f, 0.4f, "rgba"},
};

// A missing or undecodable picture comes back empty, so callers check its width before indexing
// pixels or rely on mean_diff to reject it.
sprite::Picture picture_of(const char* name) {
  const auto png = cursor_look_png(name);
  EXPECT_TRUE(png) << name;
  if (!png) return {};
  return sprite::decode_png(*png).value_or(sprite::Picture{});
}

// Drops line endings at the end so that a tool's one-line output can be compared with a plain
// string.
std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// Mean difference of premultiplied channels, in 1/255 steps.
double mean_diff(const sprite::Picture& a, const sprite::Picture& b) {
  // Pictures of different or no size get a huge difference, which fails the limit instead of
  // reading out of range.
  if (a.pixels.size() != b.pixels.size() || a.pixels.empty()) return 1e9;
  double sum = 0;
  for (std::size_t i = 0; i < a.pixels.size(); i += 4)
    for (int c = 0; c < 4; ++c) {
      // Weighting by alpha stops the hidden colour of clear pixels from counting: a red of 200
      // under alpha 0 adds nothing.
      const double pa = c == 3 ? a.pixels[i + 3] : a.pixels[i + c] * a.pixels[i + 3] / 255.0;
      const double pb = c == 3 ? b.pixels[i + 3] : b.pixels[i + c] * b.pixels[i + 3] / 255.0;
      sum += std::fabs(pa - pb);
    }
  return sum / double(a.pixels.size());
}

// Alpha is left out here because svg_of writes it as a separate opacity attribute.
std::string colour(const std::array<std::uint8_t, 4>& c) {
  return fmt::format("rgb({},{},{})", c[0], c[1], c[2]);
}

// The transform scales a path first and then moves it, so the offset is in picture pixels, not in
// the path's own units. Layers are written in list order, and in SVG later ones cover earlier
// ones.
std::string svg_of(const CursorArt& art) {
  std::string svg = fmt::format(
      "<svg xmlns='http://www.w3.org/2000/svg' width='{0}' height='{1}' viewBox='0 0 {0} {1}'>"
      "<g transform='translate({2} {3}) scale({4})'>",
      art.width, art.height, art.offset[0], art.offset[1], art.scale);
  for (const ArtLayer& l : art.layers) {
    svg += fmt::format("<path d='{}'", l.path);
    svg += l.fill[3]
               ? fmt::format(" fill='{}' fill-opacity='{}'", colour(l.fill), l.fill[3] / 255.0)
               : std::string(" fill='none'");
    if (l.stroke_width > 0 && l.stroke[3])
      svg += fmt::format(
          " stroke='{}' stroke-opacity='{}' stroke-width='{}' stroke-linejoin='round' "
          "stroke-linecap='round'",
          colour(l.stroke), l.stroke[3] / 255.0, l.stroke_width);
    svg += "/>";
  }
  return svg + "</g></svg>";
}

TEST(CursorLooks, FilesHaveTheirSizesAndPixelFormsAsFfprobeReadsThem) {
  const auto dir = ref::work_dir();
  for (const Look& look : kLooks) {
    SCOPED_TRACE(look.name);
    const auto png = cursor_look_png(look.name);
    ASSERT_TRUE(png);
    const auto file = dir / (std::string(look.name) + ".png");
    // The unnamed stream closes at the end of this statement, so the file is complete before
    // ffprobe opens it.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
    const auto out = dir / (std::string(look.name) + ".txt");
    // The p=0 option leaves out the section name, so the line for pointer is just "218,256,rgba".
    ASSERT_TRUE(ref::run({"ffprobe", "-v", "error", "-o", out.string(), "-show_entries",
                          "stream=width,height,pix_fmt", "-of", "csv=p=0", file.string()}));
    EXPECT_EQ(read_text(out), fmt::format("{},{},{}", look.width, look.height, look.pixel_format));
  }
}

TEST(CursorLooks, EachHotspotSitsOnTheDrawing) {
  for (const Look& look : kLooks) {
    SCOPED_TRACE(look.name);
    const auto pic = picture_of(look.name);
    ASSERT_EQ(pic.width, look.width);
    const float hx = look.hot_x * float(look.width), hy = look.hot_y * float(look.height);
    std::size_t inked = 0, near = 0;
    for (std::uint32_t y = 0; y < pic.height; ++y)
      for (std::uint32_t x = 0; x < pic.width; ++x) {
        if (pic.pixels[(std::size_t{y} * pic.width + x) * 4 + 3] < 128) continue;
        ++inked;
        // Measures from the pixel's centre, hence the added 0.5. The margin of 8 pixels allows for
        // hotspots on the picture's edge, such as those with hot_y 0.
        if (std::hypot(float(x) + 0.5f - hx, float(y) + 0.5f - hy) <= 8) ++near;
      }
    EXPECT_GT(near, 0u) << "nothing drawn within 8 px of the hotspot";
    const double share = double(inked) / (double(pic.width) * pic.height);
    // The two limits catch a picture that is almost empty and one whose background has been filled
    // in.
    EXPECT_GT(share, 0.15);
    EXPECT_LT(share, 0.9);
  }
}

TEST(CursorLooks, SmoothLooksMatchRsvgConvertOfTheSameDrawing) {
  const auto dir = ref::work_dir();
  for (const CursorArt& art : cursor_arts()) {
    // Looks with a cell are left out of this comparison.
    if (art.cell) continue;
    SCOPED_TRACE(std::string(art.name));
    std::ofstream(dir / "ref.svg") << svg_of(art);
    ASSERT_TRUE(
        ref::run({"rsvg-convert", "-o", (dir / "ref.png").string(), (dir / "ref.svg").string()}));
    const auto reference = sprite::load_png_file((dir / "ref.png").string());
    ASSERT_TRUE(reference);
    // The limit leaves room for two renderers smoothing edges differently.
    EXPECT_LE(mean_diff(picture_of(std::string(art.name).c_str()), *reference), 2.0);
  }
}

TEST(CursorLooks, PixelLooksAreWholeCellsOfAFewColours) {
  for (const char* name : {"hand_pixel", "drag_pixel"}) {
    SCOPED_TRACE(name);
    const auto pic = picture_of(name);
    ASSERT_GT(pic.width, 0u);
    std::set<std::uint32_t> colours;
    std::size_t split_cells = 0;
    auto at = [&](std::uint32_t x, std::uint32_t y) {
      const std::uint8_t* p = pic.pixels.data() + (std::size_t{y} * pic.width + x) * 4;
      return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
             std::uint32_t(p[3]) << 24;
    };
    for (std::uint32_t y = 0; y < pic.height; ++y)
      for (std::uint32_t x = 0; x < pic.width; ++x) {
        colours.insert(at(x, y));
        // Integer division finds the top left pixel of the 4 x 4 cell: (7, 5) is compared with (4,
        // 4). A cell with more than one colour is counted at least once.
        if (at(x, y) != at(x / 4 * 4, y / 4 * 4)) ++split_cells;
      }
    EXPECT_EQ(split_cells, 0u);
    EXPECT_LE(colours.size(), 3u);  // clear, outline, fill
  }
}

TEST(CursorLooks, BuiltInPathsLoadThroughThePictureLoader) {
  struct Case {
    const char* source;
    std::uint32_t size;
    std::optional<std::array<std::uint32_t, 2>> expect;
  };
  // The size limits the longer side and the shape is kept: 218 x 256 at 32 gives 218 * 32 / 256 =
  // 27.25, so 27 wide. The row with ".." shows that the rest of the path is taken as a name and
  // not followed as a folder path.
  const Case cases[] = {
      {"qm:cursor/pointer", 32, std::array<std::uint32_t, 2>{27, 32}},
      {"qm:cursor/pointer", 1000, std::array<std::uint32_t, 2>{218, 256}},  // never enlarged
      {"qm:cursor/drag_pixel", 80, std::array<std::uint32_t, 2>{76, 80}},
      {"qm:cursor/Pointer", 32, std::nullopt},  // names match exactly
      {"qm:cursor/ring", 32, std::nullopt},
      {"qm:cursor/", 32, std::nullopt},
      {"qm:cursor/pointer/../windows", 32, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const auto pic = sprite::load_picture(c.source, c.size);
    ASSERT_EQ(pic.has_value(), c.expect.has_value());
    if (!pic) continue;
    EXPECT_EQ(pic->width, (*c.expect)[0]);
    EXPECT_EQ(pic->height, (*c.expect)[1]);
  }
}

}  // namespace
}  // namespace qm_engine::assets
