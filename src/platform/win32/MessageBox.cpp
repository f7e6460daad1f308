/*
 * Shows a message box with no owner window, turning the caller's icon, buttons and default button
 * into Win32 style flags and the button pressed back into a MessageAnswer.
 */
#include <windows.h>

#include "platform/MessageBox.h"
#include "platform/win32/Wide.h"

namespace ravo {

MessageAnswer ShowMessage(const std::string& caption, const std::string& text, MessageIcon icon,
                          MessageButtons buttons, int defaultButton) {
  UINT style = buttons == MessageButtons::YesNo ? MB_YESNO : MB_OK;
  switch (icon) {
    case MessageIcon::Warning: style |= MB_ICONWARNING; break;
    case MessageIcon::Question: style |= MB_ICONQUESTION; break;
    case MessageIcon::Information: style |= MB_ICONINFORMATION; break;
  }
  // Only 2 changes the default; any other value leaves the first button as the default.
  if (defaultButton == 2) style |= MB_DEFBUTTON2;
  switch (MessageBoxW(nullptr, Cp950ToWide(text).c_str(), Cp950ToWide(caption).c_str(), style)) {
    case IDOK: return MessageAnswer::Ok;
    case IDYES: return MessageAnswer::Yes;
    case IDNO: return MessageAnswer::No;
    // Any other result, including 0 from a failed call, is reported as Closed.
    default: return MessageAnswer::Closed;
  }
}

}  // namespace ravo
