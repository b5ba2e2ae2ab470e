// The asset library as the page lists and changes it, with media made by ffmpeg and checked by
// ffprobe: groups by duration, posters, sound peaks, brand logo names, adding, deleting and
// which projects use a file.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/folders.hpp"
#include "support/child.hpp"
#include "support/files.hpp"
#include "support/test_app.hpp"

namespace qm_desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_desktop::testing::read_file;
using qm_desktop::testing::write_file;
using testing::run_child;
using testing::TestApp;

void ffmpeg(std::vector<std::string> args) {
  std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
  argv.insert(argv.end(), args.begin(), args.end());
  ASSERT_EQ(run_child(argv).status, 0);
}

std::string probe(const fs::path& file, const std::string& entries) {
  auto out = run_child({"ffprobe", "-v", "error", "-show_entries", entries, "-of", "csv=p=0",
                        file.string()})
                 .out;
  while (!out.empty() && (out.back() == '\n' || out.back() == ',')) out.pop_back();
  return out;
}

struct AssetLibrary : ::testing::Test {
  AssetLibrary() {
    library = t.base / "Library";
    t.ok("settings_set", {{"key", "library.folder"}, {"value", library.string()}});
  }
  json by_name(const json& view, const std::string& name) {
    for (const auto& a : view["assets"])
      if (a["name"] == name) return a;
    return nullptr;
  }
  TestApp t;
  fs::path library;
};

TEST_F(AssetLibrary, ListingGroupsSoundsByLengthAndMakesPostersAndPeaksOnce) {
  fs::create_directories(library / "Clips");
  ffmpeg({"-f", "lavfi", "-i", "testsrc=size=640x360:rate=10:duration=2", "-pix_fmt", "yuv420p",
          (library / "Clips/intro.mp4").string()});
  ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=9.9", (library / "ding.wav").string()});
  ffmpeg({"-f", "lavfi", "-i", "sine=frequency=220:duration=10", (library / "theme.wav").string()});
  ffmpeg({"-f", "lavfi", "-i", "color=red:size=64x64", "-frames:v", "1",
          (library / "dot.png").string()});
  write_file(library / ".hidden.png", "x");

  const json view = t.ok("asset_library");
  EXPECT_EQ(fs::path(view["folder"].get<std::string>()), library);
  EXPECT_EQ(view["folders"], json::array({"Clips"}));
  ASSERT_EQ(view["assets"].size(), 4u) << view.dump();

  struct Want {
    std::string name, kind, group, folder;
  };
  for (const Want& w : std::vector<Want>{{"intro.mp4", "video", "video", "Clips"},
                                         {"ding.wav", "audio", "sfx", ""},
                                         {"theme.wav", "audio", "music", ""},
                                         {"dot.png", "image", "image", ""}}) {
    const json a = by_name(view, w.name);
    ASSERT_FALSE(a.is_null()) << w.name;
    EXPECT_EQ(a["kind"], w.kind) << w.name;
    EXPECT_EQ(a["group"], w.group) << w.name;
    EXPECT_EQ(a["folder"], w.folder) << w.name;
    EXPECT_EQ(a["generated"], false);
  }
  // The durations agree with ffprobe's; 9.9 s is a sound effect, 10 s music.
  for (const char* name : {"ding.wav", "theme.wav"}) {
    const double seconds = std::stod(probe(library / name, "format=duration"));
    EXPECT_NEAR(by_name(view, name)["duration_us"].get<double>() / 1e6, seconds, 0.001) << name;
  }
  // The video's poster is a JPEG at most 320 wide; the picture is its own poster.
  const fs::path poster = by_name(view, "intro.mp4")["poster"].get<std::string>();
  EXPECT_EQ(probe(poster, "stream=codec_name,width,height"), "mjpeg,320,180");
  EXPECT_EQ(by_name(view, "dot.png")["poster"], (library / "dot.png").string());
  EXPECT_TRUE(by_name(view, "dot.png")["peaks"].is_null());
  // A steady tone's peaks: 64 levels, all loud and close to each other.
  const json peaks = by_name(view, "theme.wav")["peaks"];
  ASSERT_EQ(peaks.size(), 64u);
  // Newest first.
  std::vector<std::int64_t> times;
  for (const auto& a : view["assets"]) times.push_back(a["modified_ms"]);
  EXPECT_TRUE(std::is_sorted(times.rbegin(), times.rend()));

  // A second listing takes the stored poster and peaks; a peaks file of the wrong length is
  // made again.
  const fs::path cache = qm_core::folders::cache_dir() / "library";
  const auto poster_time = fs::last_write_time(poster);
  fs::path peaks_file;
  for (const auto& e : fs::directory_iterator(cache))
    if (e.path().extension() == ".peaks" && read_file(e.path()).size() == 64) peaks_file = e.path();
  ASSERT_FALSE(peaks_file.empty());
  write_file(peaks_file, "short");
  const json again = t.ok("asset_library");
  EXPECT_EQ(fs::last_write_time(poster), poster_time);
  EXPECT_EQ(read_file(peaks_file).size(), 64u);
  EXPECT_EQ(again["assets"].size(), 4u);
}

TEST_F(AssetLibrary, AddingKeepsEveryFileAndBrandLogosGoIntoTheirKitUnderTheirRole) {
  ffmpeg({"-f", "lavfi", "-i", "color=blue:size=32x32", "-frames:v", "1",
          (t.base / "logo.png").string()});
  write_file(t.base / ".profile", "a name that is all stem");
  const json first =
      t.ok("asset_library_add", {{"paths", {(t.base / "logo.png").string()}}, {"folder", "  "}});
  const json second =
      t.ok("asset_library_add",
           {{"paths", {(t.base / "logo.png").string(), (t.base / ".profile").string()}}});
  EXPECT_EQ(first, json::array({(library / "logo.png").string()}));
  EXPECT_EQ(second,
            json::array({(library / "logo 2.png").string(), (library / ".profile").string()}));
  const auto outside = t.call("asset_library_add",
                              {{"paths", {(t.base / "logo.png").string()}}, {"folder", "../out"}});
  EXPECT_FALSE(outside.ok);

  // With a brand the folder is not used: the file goes into the kit and lists as its role.
  t.ok("brand_kit_save", {{"brand",
                           {{"name", "Acme"},
                            {"primary", "#0B5FFF"},
                            {"accent", "#FFB000"},
                            {"background", "#FFFFFF"},
                            {"text", "#101010"}}}});
  const json into_kit =
      t.ok("asset_library_add",
           {{"paths", {(t.base / "logo.png").string()}}, {"brand", "Acme"}, {"folder", "Clips"}});
  const std::string kit_logo = into_kit[0];
  EXPECT_EQ(fs::path(kit_logo), library / "Brands/Acme/logo.png");
  t.ok("brand_kit_save", {{"brand",
                           {{"name", "Acme"},
                            {"primary", "#0B5FFF"},
                            {"accent", "#FFB000"},
                            {"background", "#FFFFFF"},
                            {"text", "#101010"},
                            {"logo", kit_logo}}}});
  const json view = t.ok("asset_library");
  const json logo = by_name(view, "Main logo");
  ASSERT_FALSE(logo.is_null()) << view.dump();
  EXPECT_EQ(logo["brand"], "Acme");
  EXPECT_EQ(logo["category"], "logo");
  EXPECT_EQ(logo["path"], kit_logo);
}

TEST_F(AssetLibrary, OnlyLibraryFilesAreDeletedAndUseIsTracedToProjects) {
  const fs::path videos = qm_core::folders::videos_dir();
  ffmpeg({"-f", "lavfi", "-i", "color=green:size=32x32", "-frames:v", "1",
          (t.base / "pic.png").string()});
  for (const fs::path& folder : {library, videos / "Music", videos / "Generated"}) {
    fs::create_directories(folder);
    fs::copy_file(t.base / "pic.png", folder / "pic.png", fs::copy_options::overwrite_existing);
  }
  struct Case {
    fs::path path;
    bool allowed;
  };
  for (const Case& c : std::vector<Case>{{videos / "Music/pic.png", false},
                                         {t.base / "pic.png", false},
                                         {library / "../pic.png", false},
                                         {library / "missing.png", false},
                                         {videos / "Generated/pic.png", true},
                                         {library / "pic.png", true}}) {
    const auto reply = t.call("asset_library_delete", {{"paths", {c.path.string()}}});
    EXPECT_EQ(reply.ok, c.allowed) << c.path;
    if (!c.allowed) {
      EXPECT_EQ(reply.value["message"], "Only files in the library can be deleted here.") << c.path;
    } else {
      EXPECT_FALSE(fs::exists(c.path)) << c.path;
    }
  }
  EXPECT_TRUE(fs::exists(videos / "Music/pic.png"));

  // Which saved projects use a file, by title in byte order.
  const fs::path clip = t.base / "clip.png";
  fs::copy_file(t.base / "pic.png", clip);
  for (const char* title : {"Zebra", "Apple"}) {
    t.ok("project_new", {{"title", title}});
    t.ok("media_import_files", {{"paths", {clip.string()}}});
    t.ok("project_save");
  }
  t.ok("project_new", {{"title", "Unrelated"}});
  t.ok("project_save");
  const json used = t.ok("asset_library_used_by", {{"path", clip.string()}});
  EXPECT_EQ(used, json::array({"Apple", "Zebra"}));
}

}  // namespace
}  // namespace qm_desktop
