// The opener's scopes per window, and the shell's services through the bridge.
#include <gtest/gtest.h>

#include "web/opener_scope.hpp"
#include "front/shell_services.hpp"
#include "support/test_app.hpp"

namespace qm_desktop {
namespace {

using nlohmann::json;
using testing::TestApp;

// One table drives the check on its own, with no app or shell behind it. Several rows differ in a
// single detail: "settings" opens the https address but not its http twin, while "main" opens
// both. "pick-" matches with nothing after the dash, but "pick" and "Pick-x" do not, so the dash
// and the letter case both count.
TEST(Opener, EachWindowOpensWhatItsScopesAllow) {
  const struct {
    const char* window;
    const char* url;
    bool allowed;
  } cases[] = {
      {"settings", "https://console.groq.com/keys?tab=new#top", true},
      {"settings", "https://console.groq.com", false},  // the "/" after the host is literal
      {"settings", "https://console.groq.com/", true},
      {"settings", "https://console.groq.com.evil.example/", false},
      {"main", "https://console.groq.com.evil.example/", true},
      {"settings", "http://console.groq.com/keys", false},
      {"main", "http://console.groq.com/keys", true},
      {"pick-color", "https://platform.openai.com/api-keys", true},
      {"pick-", "mailto:hello@quillmont.app", true},
      {"pick", "mailto:hello@quillmont.app", false},
      {"Pick-x", "mailto:hello@quillmont.app", false},
      {"mainx", "https://quillmont.app/", false},
      {"capture-window", "https://quillmont.app/", false},
      {"main", "tel:+15551234", false},
      {"main", "file:///etc/passwd", false},
      {"recorder", "mailto:x@y.z", true},
  };
  for (const auto& c : cases) {
    const auto r = web::check_open_url(c.window, c.url);
    EXPECT_EQ(r.has_value(), c.allowed) << c.window << " " << c.url;
    // An allowed row holds no error to read, hence the guard. A refusal must repeat the address
    // exactly as it was given.
    if (!r) {
      EXPECT_EQ(r.error(), std::string("Not allowed to open url ") + c.url);
    }
  }
  EXPECT_TRUE(web::check_open_path("main", "/home/ann/Videos/a.mp4", "/home/ann"));
  EXPECT_EQ(web::check_open_path("main", "/etc/hosts", "/home/ann").error(),
            "Not allowed to open path /etc/hosts");
  // As text this path begins with the home folder, but ".." leads out to /home/bob/x, so comparing
  // prefixes alone would let it through.
  EXPECT_FALSE(web::check_open_path("main", "/home/ann/../bob/x", "/home/ann"));
  EXPECT_TRUE(web::glob_match("a*b*c", "aXXbYc"));
  // The star may stand for nothing, so "a*b" fits "ab", but "/c" is left over: a pattern has to
  // cover the whole text.
  EXPECT_FALSE(web::glob_match("a*b", "ab/c"));
}

TEST(Opener, ShellServicesThroughTheBridge) {
  TestApp t;
  const auto call = [&](std::string name, json args, std::string window = "main") {
    std::optional<base::IpcReply> out;
    // True means the name belongs to a shell service, not that it succeeded: the refused calls
    // below return true as well. The reply must arrive before the function returns, or out.value()
    // throws.
    EXPECT_TRUE(front::handle_shell_service(
        *t.app, base::IpcCall{std::move(name), std::move(args), std::move(window)},
        [&](base::IpcReply r) { out = std::move(r); }));
    return out.value();
  };
  EXPECT_TRUE(call("shell_open_url", {{"url", "https://quillmont.app/help"}}).ok);
  EXPECT_EQ(t.shell.calls().back(), "open_uri https://quillmont.app/help");
  EXPECT_EQ(call("shell_open_url", {{"url", "https://example.com/"}}, "settings").value,
            json("Not allowed to open url https://example.com/"));
  EXPECT_FALSE(call("shell_app_info", json::object(), "capture-window").ok);
  EXPECT_EQ(call("shell_app_info", json::object()).value["version"], "2.0.89");
  // One set of answers serves both dialogs: opening several files gives the whole array, saving
  // takes the first path.
  t.shell.answer_dialogs_with(std::vector<std::string>{"/home/ann/a.mp4", "/home/ann/b.mp4"});
  EXPECT_EQ(call("shell_dialog_open", {{"multiple", true}}).value,
            json({"/home/ann/a.mp4", "/home/ann/b.mp4"}));
  EXPECT_EQ(call("shell_dialog_save", {{"name", "x.mp4"}}).value, "/home/ann/a.mp4");
  t.shell.answer_dialogs_with(std::nullopt);
  EXPECT_TRUE(call("shell_dialog_open", json::object()).value.is_null());
  // A command that is no shell service is declined by the return value.
  EXPECT_FALSE(front::handle_shell_service(
      *t.app, base::IpcCall{"project_get", json::object(), "main"}, [](base::IpcReply) {}));
}

}  // namespace
}  // namespace qm_desktop
