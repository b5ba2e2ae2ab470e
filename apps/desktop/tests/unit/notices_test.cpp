// The notices feed: each entry's checks, expiry times against the date program's reading, the
// list kept and announced, and a refresh from a feed on a local web server.
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "notices/notices.hpp"
#include "support/child.hpp"
#include "support/files.hpp"
#include "support/local_site.hpp"
#include "support/test_app.hpp"

namespace qm_desktop::notices {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_desktop::testing::write_file;

// Both reading tests share these rules. The version is a pre-release, which sorts below its
// release, so a minVersion of 2.0.0 shuts the program out while a maxVersion of 2.0.0 still lets
// it in.
FeedRules rules_for(const fs::path& pictures) {
  FeedRules r;
  r.program_version = "2.0.0-dev";
  r.origins = {"https://quillmont.app", "https://download.quillmont.app"};
  r.picture_folder = pictures;
  return r;
}

// Starts from an entry that passes the checks and lays the given fields over it, so a case differs
// from a good entry only in what it names.
json entry(json more = json::object()) {
  json e = {{"id", "n1"}, {"title", "Hello"}, {"body", "A new look"}};
  // An empty {} in the case table arrives as JSON null, not as an object, and update would throw
  // on it.
  if (more.is_object()) e.update(more);
  return e;
}

TEST(Notices, EntryChecks) {
  qm_desktop::testing::TempDir dir;
  // This moment falls in January 2027, so 2020 is past and 2099 still ahead whatever the
  // computer's clock says.
  const std::int64_t now = 1'800'000'000;
  struct Case {
    const char* name;
    json more;
    bool kept;
  };
  // Some near misses sit side by side: LINUX matches in capitals but " linux" isn't trimmed, and
  // quillmont.appx.test begins with the allowed origin's text yet is another host, so comparing
  // the opening characters alone would let it in. A picture on a foreign host doesn't cost the
  // entry its place, while a button there does.
  const std::vector<Case> cases = {
      {"plain", {}, true},
      {"identity characters", {{"id", "a.b-c_9"}}, true},
      {"identity with a blank", {{"id", "a b"}}, false},
      {"empty identity", {{"id", "  "}}, false},
      {"long identity", {{"id", std::string(65, 'a')}}, false},
      {"platforms with LINUX", {{"platforms", {"windows", "LINUX"}}}, true},
      {"platforms without linux", {{"platforms", {"windows"}}}, false},
      {"empty platforms", {{"platforms", json::array()}}, false},
      {"linux with a blank", {{"platforms", {" linux"}}}, false},
      {"unreadable minVersion", {{"minVersion", "two"}}, false},
      {"minVersion above a pre-release", {{"minVersion", "2.0.0"}}, false},
      {"maxVersion above a pre-release", {{"maxVersion", "2.0.0"}}, true},
      {"expired", {{"expiresAt", "2020-01-01"}}, false},
      {"expires later", {{"expiresAt", "2099-01-01"}}, true},
      {"zone offset", {{"expiresAt", "2099-01-01T10:30:00+01:00"}}, false},
      {"hours and minutes only", {{"expiresAt", "2099-01-01T10:30Z"}}, false},
      {"blank title", {{"title", "   "}}, false},
      {"button on another host", {{"ctaUrl", "https://example.test/x"}}, false},
      {"button with a query", {{"ctaUrl", "https://quillmont.app?from=app"}}, true},
      {"button on a longer host", {{"ctaUrl", "https://quillmont.appx.test/"}}, false},
      {"picture elsewhere", {{"imageUrl", "https://example.test/p.png"}}, true},
  };
  for (const Case& c : cases) {
    // One entry per feed, so a count of 1 or 0 tells whether this very entry was kept.
    const json feed = json::array({entry(c.more)});
    const auto kept = read_feed(feed.dump(), now, rules_for(dir.path()));
    EXPECT_EQ(kept.size(), c.kept ? 1u : 0u) << c.name;
  }
}

TEST(Notices, FeedFormCutsAndJson) {
  qm_desktop::testing::TempDir dir;
  const auto rules = rules_for(dir.path());
  // Not a feed: the list is emptied.
  for (const std::string bad :
       {"not json", "{}", R"([{"id":"a","title":"t","body":"b"},{"id":"b","body":"b"}])",
        R"([{"id":"a","title":"t","body":"b","body":"c"}])",
        R"([{"id":"a","title":"t","body":"b","badge":5}])"})
    EXPECT_TRUE(read_feed(bad, 0, rules).empty()) << bad;

  // At most the first 12 entries are looked at; a dropped one isn't replaced by the 13th.
  json feed = json::array();
  // Twenty entries with ids n0 to n19, so that n12 and later would show up in the count if the
  // limit were missed.
  for (int i = 0; i < 20; ++i) feed.push_back(entry({{"id", "n" + std::to_string(i)}}));
  EXPECT_EQ(read_feed(feed.dump(), 0, rules).size(), 12u);
  // An empty title drops just this entry, leaving 11 of the first 12, whereas an entry with no
  // title field at all empties the whole list, as above.
  feed[4]["title"] = "";
  EXPECT_EQ(read_feed(feed.dump(), 0, rules).size(), 11u);

  // With the two blanks on each side, the order of steps shows: trimming and then cutting leaves
  // 120 letters, but cutting first would leave 118.
  const std::string long_title(200, 'x');
  // Each accented letter takes two bytes in UTF-8, so this is 154 bytes but 152 characters.
  const std::string accents = std::string(150, 'a') + "\xc3\xa9\xc3\xa9";
  const auto kept = read_feed(json::array({entry({{"title", "  " + long_title + "  "},
                                                  {"badge", "  "},
                                                  {"tone", "warning"},
                                                  {"ctaLabel", " Read "},
                                                  {"body", accents}})})
                                  .dump(),
                              0, rules);
  ASSERT_EQ(kept.size(), 1u);
  const json written = to_json(kept)[0];
  EXPECT_EQ(written["title"], std::string(120, 'x'));
  EXPECT_TRUE(written["badge"].is_null());
  EXPECT_EQ(written["tone"], "warning");
  EXPECT_EQ(written["ctaLabel"], "Read");
  EXPECT_EQ(written["body"], accents);  // 152 characters stay whole
  EXPECT_EQ(written["kind"], "notice");
  EXPECT_TRUE(written["imagePath"].is_null());
}

TEST(Notices, ExpiryTimesAgreeWithTheDateProgram) {
  for (const char* text : {"2099-01-01", "2099-01-01T10:30:00Z", "2099-02-31",
                           "2030-06-15T23:59:60.5Z", "1999-12-31T00:00:00Z", "+2040-+3-05"}) {
    // A date without a time lasts to 23:59:59 of that day. February 2099 has 28 days, so its day
    // 31 runs over to 3 March, and second 60.5 becomes the next midnight with the fraction
    // dropped.
    const auto ours = read_expiry(text);
    ASSERT_TRUE(ours) << text;
    // The date program reads the same moment (day overflow and the leap second spelt out).
    std::string spelled = text;
    if (spelled == "2099-02-31")
      spelled = "2099-03-03 23:59:59";
    else if (spelled == "2099-01-01")
      spelled = "2099-01-01 23:59:59";
    else if (spelled == "2030-06-15T23:59:60.5Z")
      spelled = "2030-06-16 00:00:00";
    else if (spelled == "+2040-+3-05")
      spelled = "2040-03-05 23:59:59";
    else
      spelled = spelled.substr(0, 10) + " " + spelled.substr(11, 8);
    // Both -u and the UTC suffix keep the computer's own time zone out of the answer, which is in
    // seconds since 1970.
    const auto date = qm_desktop::testing::run_child({"date", "-u", "-d", spelled + " UTC", "+%s"});
    ASSERT_EQ(date.status, 0) << spelled;
    EXPECT_EQ(*ours, std::stoll(date.out)) << text;
  }
  // Day 32 is refused in any month, unlike day 31 of a short month, and hour 24 is no way to write
  // midnight.
  for (const char* bad :
       {"2099-13-01", "2099-01-32", "2099-01", "2099-01-01T24:00:00Z", "tomorrow", ""})
    EXPECT_FALSE(read_expiry(bad)) << bad;
}

TEST(Notices, TheListIsAnnouncedOnlyWhenItChangesAndRefreshFollowsExpiry) {
  std::vector<json> sent;
  Notices notices([&](const json& list) { sent.push_back(list); });
  // With no notice to expire, the next check is six hours away.
  EXPECT_EQ(notices.next_check(100), 21600);
  // The last value is the expiry time, 200, which the checks below count from.
  Notice a{"a", "info", {}, "t", "b", {}, {}, {}, 200};
  notices.store({a});
  notices.store({a});
  ASSERT_EQ(sent.size(), 1u);
  // One second past the expiry: 200 - 100 + 1 = 101. At 300 the same sum gives -99, so the wait is
  // held at 1.
  EXPECT_EQ(notices.next_check(100), 101);
  EXPECT_EQ(notices.next_check(300), 1);
  // At 250 the notice has run out, so the list changes to empty and that is announced too.
  notices.keep_unexpired(250);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent.back(), json::array());
}

TEST(Notices, RefreshFromAFeedWithAPicture) {
  qm_desktop::testing::TempDir dir;
  qm_desktop::testing::LocalSite site(dir.path() / "site");
  ASSERT_EQ(qm_desktop::testing::run_child({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                            "color=c=red:s=16x16", "-frames:v", "1",
                                            (site.folder() / "pic.png").native()})
                .status,
            0);
  // The name promises a picture but the content is HTML, so the name alone can't get it accepted.
  write_file(site.folder() / "page.png", "<html>not a picture</html>");
  // The port is known only once the site runs, so the feed is written after that with full
  // addresses.
  const std::string origin = "http://127.0.0.1:" + std::to_string(site.port());
  const json feed = json::array({entry({{"id", "with-picture"}, {"imageUrl", origin + "/pic.png"}}),
                                 entry({{"id", "with-page"}, {"imageUrl", origin + "/page.png"}})});
  write_file(site.folder() / "notices.json", feed.dump());

  // The feed is plain http on this computer, which has to be allowed before the first refresh.
  testing::allow_loopback_feeds(true);
  std::vector<json> sent;
  Notices notices([&](const json& list) { sent.push_back(list); });
  FeedRules rules = program_rules(dir.path() / "cache");
  rules.origins = {origin};
  rules.program_version = "2.0.0";
  refresh(notices, origin + "/notices.json", 0, rules);
  refresh(notices, origin + "/notices.json", 0, rules);
  // The second refresh read an identical feed, so it announced nothing.
  ASSERT_EQ(sent.size(), 1u);
  const json list = sent[0];
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["imagePath"], (dir.path() / "cache/notices/with-picture.png").string());
  const auto probe =
      qm_desktop::testing::run_child({"ffprobe", "-v", "error", "-show_entries", "stream=width",
                                      "-of", "csv=p=0", list[0]["imagePath"].get<std::string>()});
  // The stored file decodes with the 16 pixel width it was made with.
  EXPECT_EQ(probe.out, "16\n");
  // A picture that can't be used leaves its notice in the list, just without an image.
  EXPECT_TRUE(list[1]["imagePath"].is_null());

  // A feed that can't be fetched keeps the notices.
  refresh(notices, origin + "/missing.json", 0, rules);
  EXPECT_EQ(notices.list().size(), 2u);
  // Plain http elsewhere is never fetched.
  testing::allow_loopback_feeds(false);
  refresh(notices, origin + "/notices.json", 0, rules);
  EXPECT_EQ(notices.list().size(), 2u);
  // Neither of the last two refreshes touched the list, so the pages heard nothing more.
  EXPECT_EQ(sent.size(), 1u);
}

}  // namespace
}  // namespace qm_desktop::notices
