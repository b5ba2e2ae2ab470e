// The web page capture's step player against a page of our own that answers as the page helper
// does: the cursor's glide, keys and typing at a person's pace, what reaches the capture log
// (never a login's characters), the login's own-site rule, and the steps' refusals.
#include <gtest/gtest.h>

#include <deque>
#include <regex>

#include "capture/page_helper.hpp"
#include "capture/step_player.hpp"
#include "qm/core/rec/api.hpp"

namespace qm_desktop::capture {
namespace {

using nlohmann::json;
namespace cs = qm_mcp::capture;

// Answers each helper call by its operation; records the calls in order.
struct FakePage : CapturePage {
  std::vector<std::string> calls;
  std::map<std::string, std::deque<json>> answers;  // by operation; the last one repeats
  std::string url = "https://app.example.com/login";
  // The operation is the word after "__qmCapture.", or the whole expression when there is none.
  // Queued answers are used up in order but the last one stays: after {null, point} the first call
  // gets null and all later ones the point.
  std::expected<json, std::string> eval(const std::string& expression) override {
    calls.push_back(expression);
    static const std::regex op(R"(__qmCapture\.(\w+)\()");
    std::smatch m;
    const std::string name = std::regex_search(expression, m, op) ? m[1].str() : expression;
    auto& queue = answers[name];
    // An operation without prepared answers succeeds with true, so a test sets up only the ones it
    // cares about.
    if (queue.empty()) return json(true);
    json a = queue.front();
    if (queue.size() > 1) queue.pop_front();
    // An object with a "fail" key stands for an error of the page itself, unlike false or null,
    // which are ordinary answers.
    if (a.is_object() && a.contains("fail")) return std::unexpected(a["fail"].get<std::string>());
    return a;
  }
  std::optional<std::string> address() override { return url; }
  // Looks for the name between a dot and a bracket, so "dragMove" and "dragEnd" are told apart.
  std::size_t count(const std::string& op) const {
    return std::ranges::count_if(
        calls, [&](const std::string& c) { return c.find("." + op + "(") != std::string::npos; });
  }
};

struct Log : CaptureLogSink {
  std::vector<std::array<double, 3>> moves;
  // Press time, x, y and release time, so the last minus the first is how long the button was
  // held.
  std::vector<std::array<double, 4>> clicks;
  std::vector<std::string> keys;
  void move(std::int64_t t, double x, double y) override { moves.push_back({double(t), x, y}); }
  void click(std::int64_t t, double x, double y, std::int64_t r) override {
    clicks.push_back({double(t), x, y, double(r)});
  }
  void key(std::int64_t, std::string label) override { keys.push_back(std::move(label)); }
};

struct Player : ::testing::Test {
  FakePage page;
  Log log;
  std::atomic<bool> stop{false};
  std::vector<long> slept;
  // Declared after page, log and stop because it is built from them. A test that sets stop later
  // is seen by the run.
  CaptureRun run{page, log, stop};
  void SetUp() override {
    // Pauses are noted down instead of slept, so waits of many seconds pass at once and their
    // lengths can be checked.
    run.sleep = [this](std::chrono::milliseconds ms) { slept.push_back(ms.count()); };
    run.x = 400;
    run.y = 300;
    // The window's origin is added to what goes into the log, while the page is called with its
    // own coordinates: a point at 200,100 is logged as 300,150.
    run.origin_x = 100;
    run.origin_y = 50;
  }
  // Steps are written as JSON and read into the typed step, so the tests use the step's own field
  // names.
  cs::CaptureStep step(json s) {
    auto read = qm_core::rec::from_tree<cs::CaptureStep>(std::move(s));
    EXPECT_TRUE(read.has_value()) << read.error().message;
    return *read;
  }
};

TEST_F(Player, GlidesBendToAlternateSidesOverFramesOfTheirLength) {
  EXPECT_EQ(glide_frames(0.5), 0u);
  EXPECT_EQ(glide_frames(10), 17u);
  EXPECT_EQ(glide_frames(2000), 69u);
  // 0.5 points away: no frames, no hover, no bend flip.
  glide_cursor(run, 400.5, 300);
  EXPECT_TRUE(log.moves.empty());
  EXPECT_EQ(page.count("hover"), 0u);
  EXPECT_EQ(run.side, 1);
  // Two glides on, in one direction: their middles bend to opposite sides of the line.
  glide_cursor(run, 600, 300);
  ASSERT_EQ(log.moves.size(), glide_frames(200));
  // Taking off the window's origin of 50 brings the height back to page coordinates, where the
  // straight line lies at 300.
  const double first_mid = log.moves[log.moves.size() / 2][2] - 50;
  EXPECT_EQ(log.moves.back()[1], 700);  // the target plus the window's origin
  EXPECT_EQ(log.moves.back()[2], 350);
  EXPECT_EQ(page.count("hover"), 1u);
  EXPECT_NE(page.calls.back().find("hover(600,300)"), std::string::npos);
  log.moves.clear();
  glide_cursor(run, 800, 300);
  const double second_mid = log.moves[log.moves.size() / 2][2] - 50;
  // One middle above the line and one below make the product negative.
  EXPECT_LT((first_mid - 300) * (second_mid - 300), 0) << first_mid << " " << second_mid;
  EXPECT_TRUE(std::ranges::all_of(slept, [](long ms) { return ms == 16; }));
}

TEST_F(Player, KeysAndTypingGoAtAPersonsPaceAndSecretsStayOutOfTheLog) {
  // Each row has the name as given, the key sent to the page and the label for the log. Names are
  // trimmed and matched without case, and one without a special label, like PageDown, stands for
  // itself.
  const std::pair<const char*, std::pair<const char*, const char*>> keys[] = {
      {"ESC", {"Escape", "\u238b"}},
      {" enter ", {"Enter", "\u21a9"}},
      {"Return", {"Enter", "\u21a9"}},
      {"space", {" ", "Space"}},
      {"Backspace", {"Backspace", "\u232b"}},
      {"arrowup", {"ArrowUp", "\u2191"}},
      {" PageDown ", {"PageDown", "PageDown"}},
  };
  for (const auto& [name, want] : keys)
    EXPECT_EQ(key_for(name), (std::pair<std::string, std::string>{want.first, want.second}))
        << name;

  EXPECT_EQ(press_key(run, "esc"), std::nullopt);
  EXPECT_NE(page.calls.back().find(R"(press("Escape"))"), std::string::npos);
  EXPECT_EQ(slept, (std::vector<long>{120}));
  slept.clear();
  EXPECT_EQ(type_text(run, "hé!", false), std::nullopt);
  // One pause for each character. The accented letter is two bytes long in UTF-8, yet there are
  // three pauses and it is logged whole, so text is split by characters and not by bytes.
  EXPECT_EQ(slept, (std::vector<long>{55, 92, 69}));
  // The first label is left from the Escape pressed above.
  EXPECT_EQ(log.keys, (std::vector<std::string>{"\u238b", "h", "\u00e9", "!"}));
  EXPECT_EQ(type_text(run, "hunter2", true), std::nullopt);
  EXPECT_EQ(log.keys.size(), 4u) << "a login's characters are never logged";
  // Nothing focused on the page.
  page.answers["type"] = {json(false)};
  EXPECT_EQ(type_text(run, "x", false), "no field has focus: click the field first");
}

TEST_F(Player, StepsPlayLogAndRefuseInTheirOwnWords) {
  // The first look finds nothing and the second does, so the click works only if the step looks
  // again.
  page.answers["locate"] = {json(nullptr), json{{"x", 200}, {"y", 100}, {"w", 80}, {"h", 30}}};
  EXPECT_EQ(play_step(run, step({{"do", "click"}, {"text", "Sign in"}}), std::nullopt),
            std::nullopt);
  ASSERT_EQ(log.clicks.size(), 1u);
  EXPECT_EQ(log.clicks[0][1], 300);
  EXPECT_EQ(log.clicks[0][2], 150);
  EXPECT_EQ(log.clicks[0][3] - log.clicks[0][0], 90000);
  // The click itself is the last call to the page, after the glide, and is in page coordinates.
  EXPECT_NE(page.calls.back().find("click(200,100)"), std::string::npos);
  EXPECT_NE(page.calls[0].find(R"(locate("Sign in",null))"), std::string::npos)
      << "the target travels as JSON";

  // Nothing matches within 5 s (21 tries, 250 ms apart).
  page.answers["locate"] = {json(nullptr)};
  page.calls.clear();
  EXPECT_EQ(play_step(run, step({{"do", "hover"}, {"selector", "#gone"}}), std::nullopt),
            "nothing on the page matches \u201c#gone\u201d");
  EXPECT_EQ(page.count("locate"), 21u);
  // A page error ends the step at once.
  page.answers["locate"] = {json{{"fail", "the page didn't answer"}}};
  EXPECT_EQ(play_step(run, step({{"do", "click"}, {"text", "x"}}), std::nullopt),
            "the page didn't answer");

  // Logins: only on their own site, and never logged.
  const qm_ai::capture_logins::Login login{"https://app.example.com", "demo@example.com", "s3cret"};
  EXPECT_EQ(play_step(run, step({{"do", "type"}, {"secret", "password"}}), std::nullopt),
            "this capture has no login");
  page.url = "https://evil.example.net/login";
  page.calls.clear();
  EXPECT_EQ(play_step(run, step({{"do", "type"}, {"secret", "password"}}), login),
            "the login is for https://app.example.com, but the page is on "
            "https://evil.example.net: it's only typed on its own site");
  // The refusal has to come before the first character is sent, not after it.
  EXPECT_EQ(page.count("type"), 0u);
  // Same host, but another scheme, which makes it another site.
  page.url = "http://app.example.com/login";
  EXPECT_NE(play_step(run, step({{"do", "type"}, {"secret", "password"}}), login), std::nullopt)
      << "never over plain http";
  // Capitals in the host and the path and query after it don't matter to the comparison.
  page.url = "https://APP.example.com/login?next=/";
  const auto keys_before = log.keys.size();
  EXPECT_EQ(play_step(run, step({{"do", "type"}, {"secret", "password"}, {"enter", true}}), login),
            std::nullopt);
  // One call for each of the password's six characters. The list was last cleared before the plain
  // http try, so this also shows that nothing was typed there.
  EXPECT_EQ(page.count("type"), 6u);
  EXPECT_EQ(log.keys.size(), keys_before + 1) << "only the Enter after it";
  EXPECT_EQ(log.keys.back(), "\u21a9");

  EXPECT_EQ(play_step(run, step({{"do", "type"}}), std::nullopt), "type needs `text` or `secret`");
  EXPECT_EQ(play_step(run, step({{"do", "prompt"}, {"text", "Open it"}}), std::nullopt),
            "prompt steps are for app windows");
  // False from the page means there was nothing to scroll to, and the step turns it into a
  // refusal.
  page.answers["scroll"] = {json(false)};
  EXPECT_EQ(play_step(run, step({{"do", "scroll"}, {"text", "Pricing"}}), std::nullopt),
            "nothing on the page to scroll to");
  // The text is looked for until the 15 s are over; only the noted pauses add up to that time.
  page.answers["present"] = {json(false)};
  EXPECT_EQ(play_step(run, step({{"do", "wait"}, {"text", "Welcome"}}), std::nullopt),
            "\u201cWelcome\u201d didn't show within 15 s");
  slept.clear();
  EXPECT_EQ(play_step(run, step({{"do", "wait"}, {"ms", 0}}), std::nullopt), std::nullopt);
  EXPECT_TRUE(slept.empty());
  EXPECT_EQ(play_step(run, step({{"do", "wait"}, {"ms", 120}}), std::nullopt), std::nullopt);
  // A wait is slept in slices of at most 50 ms: 120 is 50, 50 and the remaining 20.
  EXPECT_EQ(slept, (std::vector<long>{50, 50, 20}));

  // A drag: 40 frames sent to the page as well, one click from the press to the release.
  page.answers["locate"] = {json{{"x", 10}, {"y", 10}}, json{{"x", 90}, {"y", 10}}};
  page.calls.clear();
  log.clicks.clear();
  EXPECT_EQ(
      play_step(run,
                step({{"do", "drag"}, {"from", {{"text", "Card"}}}, {"to", {{"text", "Done"}}}}),
                std::nullopt),
      std::nullopt);
  EXPECT_EQ(page.count("dragMove"), 40u);
  EXPECT_EQ(page.count("dragEnd"), 1u);
  ASSERT_EQ(log.clicks.size(), 1u);
  // The click is logged where the press was, 10 plus the origin's 100, while the cursor is left at
  // the drop, 90.
  EXPECT_EQ(log.clicks[0][1], 110);
  EXPECT_EQ(run.x, 90);

  // The stop request ends a glide and typing without an error.
  stop = true;
  log.moves.clear();
  glide_cursor(run, 0, 0);
  EXPECT_TRUE(log.moves.empty());
  EXPECT_EQ(type_text(run, "abc", false), std::nullopt);
}

TEST(PageHelper, AnswersAreReadFromTheWrapper) {
  // The value under "ok" is taken out of its wrapper, also when the whole answer arrives as a
  // string that has to be parsed once more. An error gets "the page: " before it, and text that
  // can't be read or has neither key becomes null.
  EXPECT_EQ(page_answer(R"({"ok":{"x":1}})"), json({{"x", 1}}));
  EXPECT_EQ(page_answer(R"("{\"ok\":true}")"), json(true)) << "the view's string of the answer";
  EXPECT_EQ(page_answer(R"({"error":"boom"})"), std::unexpected(std::string("the page: boom")));
  EXPECT_EQ(page_answer("not json"), json(nullptr));
  EXPECT_EQ(page_answer("{}"), json(nullptr));
  const std::string call = page_call("window.__qmCapture.present(\"a\",null)");
  // The call carries the whole helper script behind this check, so it works on a page that doesn't
  // have the helper yet and doesn't install it twice on one that does.
  EXPECT_NE(call.find("if(!window.__qmCapture)"), std::string::npos);
  EXPECT_NE(call.find(std::string(page_helper_script())), std::string::npos);
  // Quotes and line breaks are escaped, so text from a step can't end the literal it is placed in.
  EXPECT_EQ(js_text("say \"hi\"\n"), R"("say \"hi\"\n")");
  EXPECT_EQ(js_opt(std::nullopt), "null");
}

}  // namespace
}  // namespace qm_desktop::capture
