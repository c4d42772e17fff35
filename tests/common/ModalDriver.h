#ifndef QUILLFEN_TESTS_COMMON_MODALDRIVER_H
#define QUILLFEN_TESTS_COMMON_MODALDRIVER_H

// Header-only: the test helper library links no windows, the GUI test programs do.
#include <functional>
#include <utility>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

// Acts on a modal dialog of type Dialog from inside its own loop (a test cannot return
// from ShowModal to do it), then makes sure the dialog is closed so a failing test cannot
// hang. Start it before the code that opens the dialog; `ran` tells whether it found one.
template <typename Dialog>
class ModalDriver : public wxTimer {
public:
    explicit ModalDriver(std::function<void(Dialog&)> action) : action(std::move(action)) { Start(50); }

    void Notify() override {
        Dialog* dialog = FindOpenDialog();
        if (!dialog) {
            if (++idleTicks > 100) Stop();
            return;
        }
        Stop();
        ran = true;
        this->action(*dialog);
        if (dialog->IsModal()) {
            ADD_FAILURE() << "the dialog is still open after the action";
            dialog->EndModal(wxID_CANCEL);
        }
    }

    bool ran = false;

private:
    static Dialog* FindOpenDialog() {
        for (wxWindowList::compatibility_iterator node = wxTopLevelWindows.GetFirst(); node;
             node = node->GetNext()) {
            Dialog* dialog = dynamic_cast<Dialog*>(node->GetData());
            if (dialog && dialog->IsModal()) return dialog;
        }
        return nullptr;
    }

    std::function<void(Dialog&)> action;
    int idleTicks = 0;
};

// Sends a button click from the button, as a user's click would.
inline void PressButton(wxButton* button) {
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

#endif
