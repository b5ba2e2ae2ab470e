// The agents' questions as the window system's own message dialogs, over the main window: the
// page can neither see nor answer them.
#pragma once

#include "agent/permissions.hpp"

namespace qm_desktop::gtk {

class GtkShell;

// Shows each question on the window thread and waits (on the asking thread) for the button the
// person chose; the main window is brought forward again once they have.
agent::QuestionDialog question_dialog(GtkShell& shell);

}  // namespace qm_desktop::gtk
