// The progress callbacks' pacing and the synced-folder helpers.
#include <gtest/gtest.h>

#include <fstream>

#include "app/progress_events.hpp"
#include "library/synced_files.hpp"
#include "support/test_app.hpp"

namespace qm_desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::TempDir;
using testing::TestApp;

TEST(ProgressEvents, DownloadsReportAboutFiftyStepsAndAlwaysTheEnd) {
  TestApp t;
  app::DownloadProgress progress(*t.app, "https://a.example/v.mp4");
  // Three of these eight values go out. 0.0, 0.01 and 0.019 are too small a step, 0.03 is sent,
  // 0.031 lies only 0.001 past it, both 1.0 reports pass because the end is reported each time,
  // and the 0.5 that falls back is dropped.
  for (float p : {0.0f, 0.01f, 0.019f, 0.03f, 0.031f, 1.0f, 1.0f, 0.5f}) progress(p);
  std::vector<float> sent;
  for (const auto& e : t.shell.events()) {
    EXPECT_EQ(e.name, "media:download");
    sent.push_back(e.payload["progress"].get<float>());
  }
  EXPECT_EQ(sent, (std::vector<float>{0.03f, 1.0f, 1.0f}));
  app::LanguageProgress language(*t.app, "de");
  language(3, 10);
  language(3, 10);
  language(4, 10);
  // Three download events and two language events: the repeated 3 of 10 sends nothing.
  EXPECT_EQ(t.shell.events().size(), 5u);
  EXPECT_EQ(t.shell.events().back().payload, json({{"done", 4}, {"locale", "de"}, {"total", 10}}));
}

TEST(SyncedFiles, PlaceholdersStandForTheirFiles) {
  EXPECT_EQ(library::synced_placeholder_path("/m/clip.mp4"), fs::path("/m/.clip.mp4.icloud"));
  EXPECT_EQ(library::synced_real_path("/m/.clip.mp4.icloud"), fs::path("/m/clip.mp4"));
  // A placeholder needs a name between the leading dot and the whole suffix, so neither of these
  // maps back to a file.
  EXPECT_FALSE(library::synced_real_path("/m/.icloud"));
  EXPECT_FALSE(library::synced_real_path("/m/.a.iclou"));
  EXPECT_FALSE(library::synced_placeholder_path("/"));
  TempDir dir;
  EXPECT_FALSE(library::synced_file_fetch(dir.path() / "none.mp4", std::chrono::seconds(5)));
  std::ofstream(dir.path() / ".late.mp4.icloud") << "";
  // With only the placeholder there, the fetch has to wait out its full limit before it answers
  // false.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(library::synced_file_fetch(dir.path() / "late.mp4", std::chrono::milliseconds(300)));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  std::ofstream(dir.path() / "here.mp4") << "x";
  EXPECT_TRUE(library::synced_file_fetch(dir.path() / "here.mp4", std::chrono::seconds(1)));
}

}  // namespace
}  // namespace qm_desktop
