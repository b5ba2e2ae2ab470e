// The agents' permission question as the window system's own dialog over the main window (run
// under xvfb-run): the asking thread waits while the window thread shows it, and each of its
// three buttons (and closing it) gives the answer the person chose, remembered as it says.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "agent/permissions.hpp"
#include "app/app.hpp"
#include "app/config.hpp"
#include "gtk/agent_dialog.hpp"
#include "gtk/gtk_shell.hpp"
#include "pack/frontend_pack_data.hpp"
#include "settings/settings.hpp"
#include "web/frontend_table.hpp"

namespace qm_desktop {
namespace {

namespace fs = std::filesystem;

GtkDialog* shown_question() {
  GList* all = gtk_window_list_toplevels();
  GtkDialog* found = nullptr;
  for (GList* l = all; l; l = l->next) {
    GtkWidget* w = GTK_WIDGET(l->data);
    if (GTK_IS_MESSAGE_DIALOG(w) && gtk_widget_get_visible(w) &&
        std::string(gtk_widget_get_name(w)) == "agent-question")
      found = GTK_DIALOG(w);
  }
  g_list_free(all);
  return found;
}

std::vector<std::string> button_labels(GtkDialog* dialog) {
  std::vector<std::string> out;
  for (gint response = 0;; ++response) {
    GtkWidget* button = gtk_dialog_get_widget_for_response(dialog, response);
    if (!button || !GTK_IS_BUTTON(button)) return out;
    out.emplace_back(gtk_button_get_label(GTK_BUTTON(button)));
  }
}

class AgentQuestion : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    application = gtk_application_new("app.quillmont.tests.agents", G_APPLICATION_NON_UNIQUE);
    g_application_register(G_APPLICATION(application), nullptr, nullptr);
  }
  static void TearDownTestSuite() { g_object_unref(application); }

  void SetUp() override {
    char pattern[] = "/tmp/qm-agent-question-XXXXXX";
    root = ::mkdtemp(pattern);
    auto table = web::FrontendTable::read(frontend_pack_bytes());
    ASSERT_TRUE(table);
    frontend.emplace(std::move(*table));
    shell = std::make_unique<gtk::GtkShell>(application, *frontend, gtk::GtkShellOptions{});
    app = std::make_unique<app::App>(*shell, app::options_in(root));
    shell->attach(*app);
    shell->open_window(app::main_window_config());
    agent::set_question_dialog(gtk::question_dialog(*shell));
    agent::forget_allowed_until_quit();
  }
  void TearDown() override {
    agent::set_question_dialog(nullptr);
    app.reset();
    // Events an answer sent to the page (the settings it changed) run on the main loop: they
    // reach this shell's windows before it goes, not a later test's loop.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    shell.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // Asks for an edit on another thread, answers with `response` on this one, and gives the
  // outcome with the question as it was shown.
  std::optional<std::string> ask_and_answer(gint response, std::string* text = nullptr,
                                            std::vector<std::string>* buttons = nullptr) {
    auto outcome = std::async(std::launch::async, [this] {
      return agent::check_agent_permission(*app, "clip_add_text");
    });
    GtkDialog* dialog = nullptr;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!(dialog = shown_question()) && std::chrono::steady_clock::now() < end)
      g_main_context_iteration(nullptr, FALSE);
    EXPECT_NE(dialog, nullptr) << "the question is shown";
    if (!dialog) return outcome.get();
    if (text) {
      gchar* t = nullptr;
      g_object_get(dialog, "text", &t, nullptr);
      *text = t ? t : "";
      g_free(t);
      EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Quillmont");
    }
    if (buttons) *buttons = button_labels(dialog);
    gtk_dialog_response(dialog, response);
    while (outcome.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
      g_main_context_iteration(nullptr, FALSE);
    return outcome.get();
  }

  static inline GtkApplication* application = nullptr;
  fs::path root;
  std::optional<web::FrontendTable> frontend;
  std::unique_ptr<gtk::GtkShell> shell;
  std::unique_ptr<app::App> app;
};

TEST_F(AgentQuestion, EachButtonIsTheAnswerAndIsRememberedAsItSays) {
  std::string text;
  std::vector<std::string> buttons;
  // "Don't Allow", then closing the dialog: refused, nothing kept.
  EXPECT_EQ(ask_and_answer(2, &text, &buttons), "You didn't allow the agent to edit your project.");
  EXPECT_EQ(text,
            "An agent wants to edit your project. Allow it until you quit Quillmont, or always?");
  EXPECT_EQ(buttons, (std::vector<std::string>{"Always Allow", "Allow", "Don't Allow"}));
  EXPECT_EQ(ask_and_answer(GTK_RESPONSE_DELETE_EVENT),
            "You didn't allow the agent to edit your project.");

  // "Allow": until quit, so the next edit isn't asked about.
  EXPECT_EQ(ask_and_answer(1), std::nullopt);
  EXPECT_TRUE(agent::allowed_until_quit("edit"));
  EXPECT_EQ(agent::check_agent_permission(*app, "clip_modify"), std::nullopt);
  EXPECT_EQ(shown_question(), nullptr);

  // "Always Allow", in a new run: the setting says so from then on.
  agent::forget_allowed_until_quit();
  EXPECT_EQ(ask_and_answer(0), std::nullopt);
  EXPECT_EQ(app->settings().get("mcp.edit"), std::optional<nlohmann::json>("allowed"));
}

}  // namespace
}  // namespace qm_desktop
