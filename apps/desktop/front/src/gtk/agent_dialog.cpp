/*
 * Puts an agent's question in a GTK message dialog and makes the asking thread wait for the
 * choice. The asking thread and the dialog share one Asked record, whose promise carries the
 * answer from the window thread back. A pressed button settles it with the button's index; closing
 * the dialog or losing it settles it with nothing.
 */
#include "gtk/agent_dialog.hpp"

#include <gtk/gtk.h>

#include <future>
#include <memory>

#include "gtk/gtk_shell.hpp"

namespace qm_desktop::gtk {

namespace {

struct Asked {
  std::promise<std::optional<std::size_t>> answer;
  GtkShell* shell = nullptr;
  bool answered = false;
};

// The first answer wins. A response is followed by the dialog's destruction, which settles again,
// and setting a promise twice would throw.
void settle(Asked& asked, std::optional<std::size_t> answer) {
  if (asked.answered) return;
  asked.answered = true;
  asked.answer.set_value(answer);
}

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* asked = static_cast<Asked*>(data);
  // Read before the dialog is destroyed: that frees the dialog's hold on the record, which may be
  // the last one.
  GtkShell* shell = asked->shell;
  // Button indexes start at 0 and GTK's own responses, such as closing the dialog, are negative,
  // so those become "no choice".
  settle(*asked, response >= 0 ? std::optional<std::size_t>(static_cast<std::size_t>(response))
                               : std::nullopt);
  gtk_widget_destroy(GTK_WIDGET(dialog));
  if (WebKitWebView* view = shell->view("main")) {
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    if (GTK_IS_WINDOW(top) && gtk_widget_get_visible(top)) gtk_window_present(GTK_WINDOW(top));
  }
}

}  // namespace

agent::QuestionDialog question_dialog(GtkShell& shell) {
  // Must be called off the window thread: there run_on_main would show the dialog at once, and the
  // wait below would then block the loop that delivers its response.
  return [&shell](const agent::Question& question) -> std::optional<std::size_t> {
    auto asked = std::make_shared<Asked>();
    asked->shell = &shell;
    auto answer = asked->answer.get_future();
    shell.run_on_main([asked, question, &shell] {
      GtkWindow* parent = nullptr;
      if (WebKitWebView* view = shell.view("main")) {
        GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
        if (GTK_IS_WINDOW(top)) parent = GTK_WINDOW(top);
      }
      // The question goes in as an argument to "%s", so a percent sign in it is shown and not read
      // as a format.
      GtkWidget* dialog = gtk_message_dialog_new(
          parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
          GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", question.text.c_str());
      gtk_window_set_title(GTK_WINDOW(dialog), question.title.c_str());
      gtk_widget_set_name(dialog, "agent-question");
      // Each button's response is its index, so the third button answers 2.
      for (std::size_t i = 0; i < question.buttons.size(); ++i)
        gtk_dialog_add_button(GTK_DIALOG(dialog), question.buttons[i].c_str(),
                              static_cast<gint>(i));
      // The dialog owns the record until it answers; the asking thread holds it too.
      auto* held = new std::shared_ptr<Asked>(asked);
      // The handler gets a bare pointer; the data set below is what keeps the record alive for it.
      g_signal_connect_data(
          dialog, "response", G_CALLBACK(on_response), held->get(), +[](gpointer, GClosure*) {},
          static_cast<GConnectFlags>(0));
      g_object_set_data_full(
          G_OBJECT(dialog), "qm-asked", held, +[](gpointer p) {
            auto* record = static_cast<std::shared_ptr<Asked>*>(p);
            // Gone without an answer (its window closed): a refusal.
            settle(**record, std::nullopt);
            delete record;
          });
      gtk_window_present(GTK_WINDOW(dialog));
      gtk_window_set_urgency_hint(GTK_WINDOW(dialog), TRUE);
    });
    return answer.get();
  };
}

}  // namespace qm_desktop::gtk
