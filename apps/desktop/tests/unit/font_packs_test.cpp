// Script font packs: the background worker's order, retry rule and state events against a
// clock of the test's own; the page's pack commands against a fonts folder and a font service
// on this computer (the fetched file read back by fc-scan); the export's wait for packs.
#include <cstdlib>
#include <latch>
#include <mutex>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "assets/font_packs.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/mcp/tools/fonts/web_font_library.hpp"
#include "support/child.hpp"
#include "support/font_service.hpp"
#include "support/files.hpp"
#include "support/local_site.hpp"
#include "support/test_app.hpp"

namespace qm_desktop {
namespace {

namespace fs = std::filesystem;
using assets::FontPackEntry;
using assets::FontPackState;
using assets::PackClock;
using nlohmann::json;
using qm_core::model::project::Project;
using qm_desktop::testing::read_file;
using qm_desktop::testing::write_file;
using qm_mcp::fonts::PackFamilyNeed;
using testing::TestApp;

const PackFamilyNeed kJapanese{"jpan", "Noto Sans JP", false, {400, 700}, 2 * 5703608};
const PackFamilyNeed kHebrew{"hebr", "Noto Serif Hebrew", true, {400}, 54636};

// What the worker did, and the clock it reads.
struct Recorder {
  std::mutex mutex;
  PackClock::time_point now{};
  std::vector<const Project*> looked_at;
  std::vector<std::string> fetched;
  std::vector<FontPackState> events;
  int arrived = 0;
  std::map<std::string, bool> fail;  // family -> fails

  assets::PackWorkerHooks hooks() {
    assets::PackWorkerHooks h;
    h.needs = [this](const Project& p) {
      std::lock_guard l(mutex);
      looked_at.push_back(&p);
      return std::vector<PackFamilyNeed>{kJapanese, kHebrew};
    };
    h.fetch = [this](const PackFamilyNeed& n, const qm_mcp::fonts::PackFetchProgress& progress)
        -> std::expected<void, std::string> {
      bool fails = false;
      {
        std::lock_guard l(mutex);
        fetched.push_back(n.family);
        fails = fail[n.family];
      }
      // Reports 50 ms apart: only every second one, and not the first, goes out.
      for (std::uint64_t i = 1; i <= 4; ++i) {
        {
          std::lock_guard l(mutex);
          now += std::chrono::milliseconds(50);
        }
        progress(i * 10, 40);
      }
      if (fails) return std::unexpected(std::string("offline"));
      return {};
    };
    h.system_font = [](std::string_view id) { return id == "hebr"; };
    h.state_changed = [this](const FontPackState& s) {
      std::lock_guard l(mutex);
      events.push_back(s);
    };
    h.fetched = [this] {
      std::lock_guard l(mutex);
      ++arrived;
    };
    h.now = [this] {
      std::lock_guard l(mutex);
      return now;
    };
    h.pause = std::chrono::milliseconds(400);
    return h;
  }
  void advance(PackClock::duration s) {
    std::lock_guard l(mutex);
    now += s;
  }
};

TEST(FontPackWorker, ABurstIsServedOnceWithTheNewestProject) {
  Recorder r;
  assets::FontPackWorker worker(r.hooks());
  auto first = std::make_shared<const Project>();
  auto second = std::make_shared<const Project>();
  worker.request(first);
  worker.request(second);  // well within the pause
  worker.wait_passes(1);
  std::lock_guard l(r.mutex);
  ASSERT_EQ(r.looked_at.size(), 1u);
  EXPECT_EQ(r.looked_at[0], second.get());
  EXPECT_EQ(r.fetched, (std::vector<std::string>{"Noto Sans JP", "Noto Serif Hebrew"}));
  EXPECT_EQ(r.arrived, 2);
}

TEST(FontPackWorker, AFailedFamilyWaitsAMinuteAndLeavesTheFailedListOnSuccess) {
  Recorder r;
  r.fail["Noto Sans JP"] = true;
  assets::FontPackWorker worker(r.hooks());
  const auto pass = [&](std::uint64_t n) {
    worker.request(std::make_shared<const Project>());
    worker.wait_passes(n);
  };
  pass(1);
  FontPackState s = worker.state();
  EXPECT_FALSE(s.getting);
  // Made afresh at the failure: the estimate, not the fetch's counts.
  ASSERT_EQ(s.failed.size(), 1u);
  EXPECT_EQ(s.failed[0], (FontPackEntry{"jpan", "Noto Sans JP", 0, 2 * 5703608, false}));
  {
    std::lock_guard l(r.mutex);
    // getting JP (estimate), JP's progress at 100 ms and 200 ms, failed; then Hebrew the same
    // way, its entry marked as drawn by the computer's own font.
    ASSERT_EQ(r.events.size(), 8u);
    EXPECT_EQ(
        assets::to_json(r.events[0]),
        json::parse(R"({"getting":{"id":"jpan","family":"Noto Sans JP","done":0,"total":11407216,)"
                    R"("system_font":false},"failed":[]})"));
    EXPECT_EQ(r.events[1].getting->done, 20u);
    EXPECT_EQ(r.events[2].getting->done, 40u);
    EXPECT_EQ(r.events[2].getting->total, 40u);
    EXPECT_EQ(r.events[4].getting->family, "Noto Serif Hebrew");
    EXPECT_TRUE(r.events[4].getting->system_font);
    EXPECT_EQ(r.events[7].failed.size(), 1u);
    r.fetched.clear();
  }
  // The failure was at 200 ms and the clock stands at 400 ms: at exactly a minute after it, it
  // is still too soon; the next pass, 200 ms later, fetches it again.
  r.advance(std::chrono::seconds(60) - std::chrono::milliseconds(200));
  pass(2);
  {
    std::lock_guard l(r.mutex);
    EXPECT_EQ(r.fetched, (std::vector<std::string>{"Noto Serif Hebrew"}));
    r.fetched.clear();
    r.fail["Noto Sans JP"] = false;
  }
  pass(3);
  {
    std::lock_guard l(r.mutex);
    EXPECT_EQ(r.fetched, (std::vector<std::string>{"Noto Sans JP", "Noto Serif Hebrew"}));
  }
  EXPECT_EQ(worker.state(), FontPackState{});
}

TEST(FontPackWait, NothingNeededStartsNoFetchAndACancelStopsTheWait) {
  Project latin;
  int ensured = 0;
  assets::PackWaitHooks none{[](const Project&) { return std::vector<PackFamilyNeed>{}; },
                             [&](const Project&, const qm_mcp::fonts::PackFetchProgress&) {
                               ++ensured;
                               return std::optional<std::vector<std::string>>{};
                             },
                             {}};
  int reports = 0;
  const auto count = [&](std::uint64_t, std::uint64_t) { ++reports; };
  EXPECT_TRUE(std::holds_alternative<exports::FontsReady>(
      assets::wait_font_packs(latin, nullptr, count, none)));
  EXPECT_EQ(ensured, 0);
  EXPECT_EQ(reports, 0);

  // The fetch reports quickly, then ends with one family it couldn't get.
  auto release = std::make_shared<std::latch>(1);
  assets::PackWaitHooks some{[](const Project&) { return std::vector<PackFamilyNeed>{kJapanese}; },
                             [release](const Project&, const qm_mcp::fonts::PackFetchProgress& p) {
                               for (std::uint64_t d = 1; d <= 50; ++d) p(d, 50);
                               release->wait();
                               return std::optional<std::vector<std::string>>{{"Noto Sans JP"}};
                             },
                             {}};
  std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;
  const auto keep = [&](std::uint64_t d, std::uint64_t t) { seen.emplace_back(d, t); };
  const auto cancelled = [&] { return !seen.empty() && seen.back().first == 50; };
  EXPECT_TRUE(std::holds_alternative<exports::FontsCancelled>(
      assets::wait_font_packs(latin, cancelled, keep, some)));
  // Throttled, yet the report that reaches the total always goes out.
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), std::make_pair(std::uint64_t{50}, std::uint64_t{50}));
  release->count_down();  // the fetch thread runs on and ends by itself

  // A family it couldn't get is told as the font it is, with this computer's own font for it.
  assets::PackWaitHooks ends{
      some.needs,
      [](const Project&, const qm_mcp::fonts::PackFetchProgress&) {
        return std::optional<std::vector<std::string>>{{"Noto Sans JP"}};
      },
      [](std::string_view id) -> std::optional<std::string> {
        return id == "jpan" ? std::optional<std::string>("Droid Sans Fallback") : std::nullopt;
      }};
  const auto answer = assets::wait_font_packs(latin, nullptr, nullptr, ends);
  ASSERT_TRUE(std::holds_alternative<std::vector<exports::MissingFont>>(answer));
  const auto& missing = std::get<std::vector<exports::MissingFont>>(answer);
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].id, "jpan");
  EXPECT_EQ(missing[0].family, "Noto Sans JP");
  EXPECT_EQ(missing[0].bytes, kJapanese.estimate);
  EXPECT_FALSE(missing[0].script.empty());
  EXPECT_EQ(missing[0].system_font, "Droid Sans Fallback");
  // Everything fetched: ready.
  assets::PackWaitHooks all{
      some.needs,
      [](const Project&, const qm_mcp::fonts::PackFetchProgress&) {
        return std::optional<std::vector<std::string>>{std::vector<std::string>{}};
      },
      {}};
  EXPECT_TRUE(std::holds_alternative<exports::FontsReady>(
      assets::wait_font_packs(latin, nullptr, nullptr, all)));
}

int events_named(const TestApp& t, std::string_view name) {
  int n = 0;
  for (const auto& e : t.shell.events()) n += e.name == name;
  return n;
}

TEST(FontPackCommands, InterfaceLanguagesPacksOnDiskAndTheComputersOwnFont) {
  TestApp t;
  const fs::path fonts = t.base / "fonts";
  ::setenv("QUILLMONT_FONTS", fonts.c_str(), 1);
  // The font service on this computer sends DejaVu Sans, which draws Hebrew, for any family.
  testing::LocalSite site(t.base / "site");
  testing::serve_web_font(site, "Noto Sans Hebrew", "hebrew-400.ttf",
                          "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

  // Locales without a pack answer at once and fetch nothing.
  for (const char* locale : {"pt-BR", "jpn", "en"}) {
    EXPECT_EQ(t.ok("font_packs_for_interface", {{"locale", locale}}),
              json({{"pack", nullptr}, {"system_font", true}, {"downloaded", false}}))
        << locale;
  }
  // The serif family alone doesn't count: the sans family is fetched in weight 400.
  write_file(fonts / "Noto Serif Hebrew" / "400.ttf",
             read_file("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"));
  EXPECT_EQ(t.ok("font_packs_for_interface", {{"locale", "he_IL"}}),
            json({{"pack", "hebr"}, {"system_font", false}, {"downloaded", false}}));
  t.app->background().wait_idle();
  const fs::path fetched = fonts / "Noto Sans Hebrew" / "400.ttf";
  ASSERT_TRUE(fs::exists(fetched));
  EXPECT_EQ(testing::run_child({"fc-scan", "--format", "%{family[0]}", fetched.string()}).out,
            "DejaVu Sans");
  EXPECT_EQ(events_named(t, "fonts:changed"), 1);
  EXPECT_EQ(t.ok("font_packs_for_interface", {{"locale", "iw"}})["downloaded"], true);

  const json listed = t.ok("font_packs_list");
  ASSERT_EQ(listed["packs"].size(), 2u) << listed.dump();
  EXPECT_EQ(listed["packs"][0]["family"], "Noto Sans Hebrew");
  EXPECT_EQ(listed["packs"][0]["script"], "Hebrew");
  EXPECT_EQ(listed["packs"][0]["serif"], false);
  EXPECT_EQ(listed["packs"][0]["weights"], json::array({400}));
  EXPECT_EQ(listed["packs"][0]["bytes"], fs::file_size(fetched));
  EXPECT_EQ(listed["packs"][1]["serif"], true);
  EXPECT_EQ(listed["system"], json::array());

  // A family that isn't a pack is refused by name and nothing goes.
  write_file(fonts / "Inter" / "400.ttf", "x");
  const auto refused = t.call("font_packs_remove", {{"family", "Inter"}});
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "Inter isn't a font pack");
  EXPECT_TRUE(fs::exists(fonts / "Inter"));
  EXPECT_TRUE(t.ok("font_packs_remove", {{"family", "Noto Serif Hebrew"}}).is_null());
  EXPECT_FALSE(fs::exists(fonts / "Noto Serif Hebrew"));
  const auto again = t.call("font_packs_remove", {{"family", "Noto Serif Hebrew"}});
  ASSERT_FALSE(again.ok);
  EXPECT_EQ(again.value, "Noto Serif Hebrew isn't downloaded");

  // The computer's own font: listed in "system-fonts.json" (read by python's json), sorted.
  EXPECT_TRUE(t.ok("font_packs_use_system", {{"ids", {"thai", "hebr"}}, {"on", true}}).is_null());
  EXPECT_EQ(t.ok("font_packs_list")["system"], json::array({"hebr", "thai"}));
  const auto on_disk = testing::run_child(
      {"python3", "-c", "import json,sys; print(sorted(json.load(open(sys.argv[1]))))",
       (fonts / "system-fonts.json").string()});
  EXPECT_EQ(on_disk.out, "['hebr', 'thai']\n");
  EXPECT_TRUE(t.ok("font_packs_use_system", {{"ids", {"thai"}}, {"on", false}}).is_null());
  EXPECT_EQ(t.ok("font_packs_list")["system"], json::array({"hebr"}));
  EXPECT_EQ(events_named(t, "fonts:changed"), 4);  // the fetch, one removal, two choices
  // Nothing runs in the background here, so the state stays empty.
  EXPECT_EQ(t.ok("font_packs_state"), json::parse(R"({"getting":null,"failed":[]})"));
  ::unsetenv("QUILLMONT_FONTS");
}

}  // namespace
}  // namespace qm_desktop
