// modes/record_commands.h: the record commands the mode loops share on the
// current image. Form toggle (F7) switches the current image between its
// table view and its form view.
#pragma once

namespace modes {

constexpr const char* kTextFormToggleNotHere = "Form toggle [F7] cannot be used here";
constexpr const char* kTextFormToggleCantUse = "Form toggle can't be used here";
constexpr int kMsgPostMultiTableFirst = 602;

// F7: 0, or the status of entering the form view (views::kFormRefused,
// views::kFormNotOpened) when the form could not be shown.
int form_toggle_command();

}  // namespace modes
