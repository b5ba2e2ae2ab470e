// The desktop's wallpaper as GNOME's settings (dark scheme first) and KDE Plasma's applet file
// give it, and a built-in background's pixels at a small size in their little binary block.
#include <gtest/gtest.h>

#include <fstream>

#include "commands/screenshots/wallpaper.hpp"
#include "qm/engine/assets/asset_store.hpp"
#include "support/test_app.hpp"

namespace qm_desktop {
namespace {

namespace fs = std::filesystem;
using namespace commands::wallpaper;

// Tries uri_to_path alone, then drives find_wallpaper through its three inputs: a scheme reader, a
// settings reader that logs each key it is asked for, and a temporary folder as home. The `asked`
// log shows where the search stopped, which the returned path alone can't.
TEST(Wallpaper, UrisBecomePathsAndEachSourceIsAskedInItsTurn) {
  EXPECT_EQ(uri_to_path("file:///home/a/My%20Pic.png"), fs::path("/home/a/My Pic.png"));
  EXPECT_EQ(uri_to_path("/home/a/100%25.png"), fs::path("/home/a/100%.png"));
  // `%zz` isn't two hex digits and `%4` ends too early, so both stay in the path as written
  // instead of making the call fail.
  EXPECT_EQ(uri_to_path("/home/a/%zz.png"), fs::path("/home/a/%zz.png"));
  EXPECT_EQ(uri_to_path("/a/%4"), fs::path("/a/%4"));
  // The escape itself is valid, but the byte 0xFF can't occur in UTF-8, so there is no path at
  // all.
  EXPECT_EQ(uri_to_path("/a/%ff"), std::nullopt) << "not UTF-8";

  testing::TempDir dir;
  const fs::path home = dir.path();
  // The space matters: the setting says `Dark%20Pic.png`, and only the decoded name exists on
  // disk.
  const fs::path dark = home / "Dark Pic.png";
  const fs::path light = home / "light.png";
  std::ofstream(dark) << "d";
  std::ofstream(light) << "l";
  std::vector<std::string> asked;
  // `values` is copied into the returned reader because the outer call's parameter is gone by the
  // time the reader runs; `asked` is shared by reference so that all readers write to one log.
  const auto settings = [&](std::map<std::string, std::string> values) {
    return [&asked, values](std::string_view, std::string_view key) -> std::optional<std::string> {
      asked.emplace_back(key);
      if (auto it = values.find(std::string(key)); it != values.end()) return it->second;
      return std::nullopt;
    };
  };
  const auto scheme = [](std::optional<std::string> v) { return [v] { return v; }; };
  const std::string dark_uri = "file://" + (home / "Dark%20Pic.png").string();

  // The scheme comes in single quotes here and bare in the next case; both must count as dark.
  EXPECT_EQ(find_wallpaper(
                scheme("'prefer-dark'"),
                settings({{"picture-uri-dark", dark_uri}, {"picture-uri", light.string()}}), home),
            dark);
  EXPECT_EQ(asked, (std::vector<std::string>{"picture-uri-dark"})) << "the light key isn't asked";
  asked.clear();
  // An empty dark value counts as unset, so the light key is asked next.
  EXPECT_EQ(
      find_wallpaper(scheme("prefer-dark"),
                     settings({{"picture-uri-dark", ""}, {"picture-uri", light.string()}}), home),
      light);
  asked.clear();
  // A dark value that names a missing file isn't like an empty one: the light picture isn't tried,
  // though it exists. No KDE file has been written yet, so the result is empty.
  EXPECT_EQ(find_wallpaper(scheme("prefer-dark"),
                           settings({{"picture-uri-dark", "file:///gone.png"},
                                     {"picture-uri", light.string()}}),
                           home),
            std::nullopt);
  EXPECT_EQ(asked, (std::vector<std::string>{"picture-uri-dark"})) << "straight on to KDE's file";
  EXPECT_EQ(find_wallpaper(scheme("default"), settings({{"picture-uri", light.string()}}), home),
            light);

  // KDE: the first Image= line of a wallpaper section decides; one outside such a section doesn't
  // count.
  fs::create_directories(home / ".config");
  // Each call overwrites the applet file, so the cases don't mix. With no scheme and no settings,
  // GNOME's side gives nothing and the file alone decides. The `.config` folder has to exist
  // first, since ofstream doesn't create folders.
  const auto kde = [&](const std::string& text) {
    std::ofstream(home / ".config" / "plasma-org.kde.plasma.desktop-appletsrc") << text;
    return find_wallpaper(scheme(std::nullopt), settings({}), home);
  };
  EXPECT_EQ(kde("[General]\nImage=" + light.string() +
                "\n[Containments][1][Wallpaper][org.kde.image][General]\r\n"
                "  Image=file://" +
                (home / "Dark%20Pic.png").string() + "  \r\n"),
            dark);
  // The first section's picture is missing, and the second section's existing one isn't used in
  // its place.
  EXPECT_EQ(kde("[Containments][1][Wallpaper][org.kde.image][General]\nImage=file:///gone.png\n"
                "[Containments][2][Wallpaper][org.kde.image][General]\nImage=" +
                light.string() + "\n"),
            std::nullopt);
  EXPECT_EQ(kde("[General]\nImage=" + light.string() + "\n"), std::nullopt);
}

TEST(Wallpaper, BuiltInBackgroundPixelsComeSmallInTheirBlock) {
  testing::TestApp t;
  const auto backgrounds = qm_engine::assets::builtin_backgrounds();
  ASSERT_FALSE(backgrounds.empty());
  const std::string id = backgrounds.front().id;
  // Each pair is the size asked for and the longest side allowed back: a request of 10 may give up
  // to 64, 100000 is held to 4096, and 200 is kept as it is.
  for (const auto& [max, limit] :
       {std::pair{10u, 64u}, std::pair{100000u, 4096u}, std::pair{200u, 200u}}) {
    auto reply = front::call_command(
        *t.app,
        base::IpcCall{"background_pixels", nlohmann::json{{"id", id}, {"max", max}}, "main"});
    ASSERT_TRUE(reply && reply->ok && reply->bytes) << max;
    const std::string& b = reply->bytes->bytes;
    // u32 below reads bytes 0 to 7 without a bounds check, so a shorter block has to end the test
    // here.
    ASSERT_GE(b.size(), 8u);
    // Puts a little-endian number together byte by byte, whatever the host's order. The step
    // through uint8_t keeps a byte such as 0x80 from being sign-extended to 0xFFFFFF80.
    const auto u32 = [&](std::size_t at) {
      return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
             std::uint32_t(std::uint8_t(b[at + 2])) << 16 |
             std::uint32_t(std::uint8_t(b[at + 3])) << 24;
    };
    const std::uint32_t w = u32(0), h = u32(4);
    EXPECT_LE(std::max(w, h), limit) << max;
    EXPECT_GE(std::min(w, h), 1u);
    // Eight bytes of width and height, then four bytes a pixel with no row padding: 64 by 36 would
    // be 8 + 9216 = 9224 bytes.
    EXPECT_EQ(b.size(), 8u + std::size_t(w) * h * 4) << max;
  }
  const auto unknown = t.call("background_pixels", {{"id", "no-such-background"}, {"max", 100}});
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.value, "unknown background");
  // The command answers a path or null, never an error.
  const auto found = t.call("system_wallpaper");
  EXPECT_TRUE(found.ok && (found.value.is_null() || found.value.is_string())) << found.value.dump();
}

}  // namespace
}  // namespace qm_desktop
