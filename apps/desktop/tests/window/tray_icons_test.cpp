// The tray's four pictures as the program draws them: 36 × 32 PNG files that ffmpeg reads, the
// same mark in each, and each state's badge in its own colour in the lower right corner.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "gtk/tray_icons.hpp"
#include "support/child.hpp"

namespace qm_desktop {
namespace {

namespace fs = std::filesystem;

// The RGBA bytes of a picture, by ffmpeg.
std::string rgba(const fs::path& file) {
  return testing::run_child({"ffmpeg", "-nostdin", "-v", "error", "-i", file.string(), "-f",
                             "rawvideo", "-pix_fmt", "rgba", "-"})
      .out;
}

TEST(TrayIcons, FourPicturesEachWithItsStatesBadge) {
  const fs::path folder =
      fs::temp_directory_path() / ("qm-tray-icons-" + std::to_string(::getpid()));
  ASSERT_TRUE(gtk::write_tray_icons(folder));
  struct Badge {
    const char* icon;
    int r, g, b;  // at the badge's middle; idle has none: the mark's own light square is there
  };
  for (const Badge& c : {Badge{"idle", 237, 237, 245}, Badge{"agents", 51, 199, 115},
                         Badge{"recording", 235, 51, 61}, Badge{"paused", 28, 28, 31}}) {
    SCOPED_TRACE(c.icon);
    const fs::path file = folder / (std::string(c.icon) + ".png");
    EXPECT_EQ(testing::probe_picture(file.string()), "png,36,32\n");
    const std::string px = rgba(file);
    ASSERT_EQ(px.size(), 36u * 32 * 4);
    const auto at = [&](int x, int y, int ch) {
      return static_cast<unsigned char>(px[(y * 36 + x) * 4 + ch]);
    };
    EXPECT_NEAR(at(28, 24, 0), c.r, 3);
    EXPECT_NEAR(at(28, 24, 1), c.g, 3);
    EXPECT_NEAR(at(28, 24, 2), c.b, 3);
    EXPECT_EQ(at(28, 24, 3), 255);
    // The mark's nib in the middle, and nothing drawn in the corners.
    EXPECT_NEAR(at(18, 12, 2), 235, 3);
    EXPECT_EQ(at(0, 0, 3), 0);
    EXPECT_EQ(at(35, 0, 3), 0);
  }
  fs::remove_all(folder);
}

// The windows' icon: 32 × 32 RGBA, every pixel opaque, the mark's light square and its nib.
TEST(TrayIcons, TheWindowIconIsTheMarkOpaqueAt32Pixels) {
  const auto px = gtk::window_icon_rgba();
  ASSERT_EQ(px.size(), 4096u);
  for (std::size_t i = 3; i < px.size(); i += 4) ASSERT_EQ(px[i], 255) << "pixel " << i / 4;
  const auto at = [&](int x, int y, int ch) { return int(px[(y * 32 + x) * 4 + ch]); };
  EXPECT_NEAR(at(0, 0, 0), 28, 2);                   // the dark ground outside the square
  EXPECT_NEAR(at(5, 16, 0), 237, 2);                 // the light square
  EXPECT_GT(at(16, 12, 2), at(16, 12, 0) + 100);     // the blue nib
}

}  // namespace
}  // namespace qm_desktop
