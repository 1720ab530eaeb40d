// The two message boxes through which every part of the player reports a
// failing platform call, and the help-failure box.
//
// All are application-modal: the caller waits until the user presses OK,
// while the window's other messages go on being handled. Main thread only.
#pragma once

#include <cstdint>

#include "platform/pm.h"

// "KAVIRO Error": the text alone, or with fWithCode the text, a blank, a new
// line and "(code = 0x...)" with the platform's last error code.
void ErrorBox(const char* pszText, int fWithCode);
// "KAVIRO DIVE Error": the text, a blank and "(code = 0x...)" with the DIVE
// result, then a new line; the same line also goes to standard output.
void DiveErrorBox(const char* pszText, uint32_t ulResult);
// A failure of the on-line help: no title of its own, owned by the frame,
// window id 222.
void HelpErrorBox(const char* pszText);

constexpr ULONG ID_HELP_MESSAGE_BOX = 222;
