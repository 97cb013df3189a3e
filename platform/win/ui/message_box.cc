/*
 * Shows GTK dialogs for Windows-style message-box calls. MessageBox blocks in a nested GLib main
 * loop until its OK-only dialog is answered or destroyed, disabling the owner meanwhile.
 * QuestionBox shows a dialog with caller-named buttons and returns at once. The response or
 * destroy signal later goes through OnQuestionResponse, which clears the shared State, destroys
 * the dialog and runs the stored Answer. State lives in a shared_ptr and reaches the signal
 * handlers as raw user data, and the code disconnects those handlers before it destroys a dialog
 * itself.
 */
#include "platform/win/ui/message_box.h"

#include <gtk/gtk.h>

#include "platform/base/logging.h"
#include "platform/win/ui/window.h"
#include "platform/win/ui/window_activation.h"
#include "platform/win/ui/window_state.h"

namespace win {
namespace {

GtkMessageType MessageTypeFor(UINT type) {
  // Only the icon bits of type count; no icon, or any value other than the four known ones, gives
  // GTK_MESSAGE_OTHER.
  switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
      return GTK_MESSAGE_ERROR;
    case MB_ICONQUESTION:
      return GTK_MESSAGE_QUESTION;
    case MB_ICONWARNING:
      return GTK_MESSAGE_WARNING;
    case MB_ICONINFORMATION:
      return GTK_MESSAGE_INFO;
    default:
      return GTK_MESSAGE_OTHER;
  }
}

// Shared by MessageBox's frame and its two signal handlers for the length of the nested loop.
struct BoxRun {
  GMainLoop* loop = nullptr;
  // Set when GTK destroyed the dialog itself (with its parent, say), so MessageBox does not
  // destroy it again.
  bool destroyed = false;
};

// OK, Escape and closing the window all just end the nested loop; the response id is not kept.
void OnResponse(GtkDialog*, gint, gpointer data) {
  g_main_loop_quit(static_cast<BoxRun*>(data)->loop);
}

void OnBoxDestroyed(GtkWidget*, gpointer data) {
  BoxRun* run = static_cast<BoxRun*>(data);
  run->destroyed = true;
  g_main_loop_quit(run->loop);
}

}  // namespace

int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
  // A type of 0x31 (the warning icon plus button set 1) is refused here and gives 0 before
  // anything is shown.
  if ((type & MB_TYPEMASK) != MB_OK) {
    LOG(ERROR) << "MessageBox offers an OK button only; type " << type << " not shown";
    return 0;
  }
  if (!EnsureWindowingSetUp()) return 0;

  GtkWindow* parent = GetGtkWindow(owner);
  // Owner-modal as on Windows: the owner is disabled, not grabbed, so the
  // program's other windows keep working.
  GtkWidget* box = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT,
                                          MessageTypeFor(type), GTK_BUTTONS_OK, "%s", text.c_str());
  // The extra reference keeps the object valid after a destroy from elsewhere, so the disconnect
  // and the unref below still act on a live object.
  g_object_ref(box);
  gtk_window_set_title(GTK_WINDOW(box), caption.c_str());
  gtk_window_set_position(GTK_WINDOW(box),
                          parent != nullptr ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
  // Only an owner that was enabled is disabled and later re-enabled; an owner that was already
  // disabled stays as it was.
  const bool disable_owner = parent != nullptr && IsWindowEnabled(owner);
  if (disable_owner) EnableWindow(owner, false);

  BoxRun run;
  run.loop = g_main_loop_new(nullptr, FALSE);
  g_signal_connect(box, "response", G_CALLBACK(OnResponse), &run);
  g_signal_connect(box, "destroy", G_CALLBACK(OnBoxDestroyed), &run);
  gtk_widget_show(box);
  // Blocks here while GTK keeps dispatching every other window's events, until the dialog responds
  // or is destroyed.
  g_main_loop_run(run.loop);

  // Disconnected first, so the destroy below does not call back into a loop that has already
  // finished.
  g_signal_handlers_disconnect_matched(box, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &run);
  if (!run.destroyed) gtk_widget_destroy(box);
  g_object_unref(box);
  g_main_loop_unref(run.loop);
  if (disable_owner) EnableWindow(owner, true);
  // The dialog has only one button, so every way of closing it counts as that button.
  return IDOK;
}

// Lives across dialogs: box is non-null exactly while a dialog is open, and answer holds the
// callback until it runs or is dropped.
struct QuestionBox::State {
  GtkWidget* box = nullptr;
  Answer answer;
};

namespace {

void OnQuestionResponse(GtkDialog* dialog, gint response, gpointer data) {
  auto* state = static_cast<QuestionBox::State*>(data);
  // Ignores signals from a dialog that this state no longer tracks.
  if (state->box != GTK_WIDGET(dialog)) return;
  // The fields are cleared and the handlers disconnected before the destroy and the callback. The
  // destroy signal then finds box null, and an answer that calls Ask again sees no open box.
  QuestionBox::Answer answer = std::move(state->answer);
  state->answer = nullptr;
  state->box = nullptr;
  g_signal_handlers_disconnect_by_data(dialog, data);
  gtk_widget_destroy(GTK_WIDGET(dialog));
  // Button indices pass through and GTK's negative responses become -1; with three buttons the
  // answer is 0, 1, 2 or -1.
  if (answer) answer(response >= 0 ? response : -1);
}

}  // namespace

QuestionBox::QuestionBox() : state_(std::make_shared<State>()) {}

// Drops the callback and disconnects the handlers before destroying the dialog, so answer never
// runs and no signal reaches the state afterwards.
QuestionBox::~QuestionBox() {
  GtkWidget* box = state_->box;
  if (box == nullptr) return;
  state_->box = nullptr;
  state_->answer = nullptr;
  g_signal_handlers_disconnect_by_data(box, state_.get());
  gtk_widget_destroy(box);
}

bool QuestionBox::Ask(HWND owner, const std::string& caption, const std::string& text,
                      const std::string& detail, const std::vector<std::string>& buttons,
                      int default_button, Answer answer) {
  // A second Ask while a box is open only raises it; its new arguments and answer are dropped, and
  // it still returns true.
  if (state_->box != nullptr) {
    gtk_window_present(GTK_WINDOW(state_->box));
    return true;
  }
  if (buttons.empty() || !EnsureWindowingSetUp()) return false;
  // An owner that is no longer a window gives an unparented dialog centred on the screen.
  GtkWindow* parent = IsWindow(owner) ? GetGtkWindow(owner) : nullptr;
  GtkWidget* box =
      gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_QUESTION,
                             GTK_BUTTONS_NONE, "%s", text.c_str());
  if (!detail.empty()) {
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(box), "%s", detail.c_str());
  }
  gtk_window_set_title(GTK_WINDOW(box), caption.c_str());
  gtk_window_set_position(GTK_WINDOW(box),
                          parent != nullptr ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
  // Over the owner, which may be kept above other windows.
  gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
  gtk_window_set_resizable(GTK_WINDOW(box), FALSE);
  for (size_t i = 0; i < buttons.size(); ++i) {
    // Each button's response id is its index, which is the number the answer receives.
    gtk_dialog_add_button(GTK_DIALOG(box), buttons[i].c_str(), static_cast<gint>(i));
  }
  // A default_button out of range, such as -1 or buttons.size(), is ignored.
  if (default_button >= 0 && static_cast<size_t>(default_button) < buttons.size()) {
    gtk_dialog_set_default_response(GTK_DIALOG(box), default_button);
  }
  // Set before the handlers are connected, because both of them compare the dialog against
  // state_->box.
  state_->box = box;
  state_->answer = std::move(answer);
  // Escape, the box's own close and the owner's end all answer -1 (GTK's
  // negative responses); the owner's end also destroys the box.
  g_signal_connect(box, "response", G_CALLBACK(OnQuestionResponse), state_.get());
  // Acts only on a destroy that this state did not start itself; such a destroy is reported as a
  // delete-event response.
  g_signal_connect(box, "destroy", G_CALLBACK(+[](GtkWidget* gone, gpointer data) {
                     auto* state = static_cast<QuestionBox::State*>(data);
                     if (state->box != gone) return;
                     OnQuestionResponse(GTK_DIALOG(gone), GTK_RESPONSE_DELETE_EVENT, data);
                   }),
                   state_.get());
  gtk_widget_show_all(box);
  gtk_window_present(GTK_WINDOW(box));
  return true;
}

// True from a successful Ask until the answer is delivered or the QuestionBox is destroyed.
bool QuestionBox::open() const { return state_->box != nullptr; }

void* QuestionBox::native_window() const { return state_->box; }

}  // namespace win
