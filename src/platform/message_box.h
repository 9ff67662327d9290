// The one message box of the system, aware of the UI level its caller gives: at the
// silent level nothing is shown and the default result comes back; at the basic level
// the box closes itself after 2500 ms and the default result comes back; at the full
// level (and when none is set) it waits for the user. Call from the user-interface
// thread, one box at a time. Boxes are titled with the executable's name until
// SetMessageBoxTitle gives another.
#pragma once

#include <string>

#include "platform/ui_level.h"

int ShowMessageBox(InstallUILevel level, const std::wstring& text, unsigned type, int default_result,
                   unsigned help_id = 0);
// Titles every later box with |title| (also when empty); the main dialog passes its caption.
void SetMessageBoxTitle(const std::wstring& title);
