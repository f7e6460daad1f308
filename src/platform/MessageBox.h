// The system's message box with no owner window, for a process that has no
// window of its own (the uninstall command).  Texts are code page 950 bytes.
#pragma once

#include <string>

namespace ravo {

enum class MessageIcon { Warning, Question, Information };
enum class MessageButtons { Ok, YesNo };
enum class MessageAnswer { Ok, Yes, No, Closed };

// Shows the box and waits for the user.  `defaultButton` is 1 or 2 (the second
// of Yes and No is No).
MessageAnswer ShowMessage(const std::string& caption, const std::string& text, MessageIcon icon,
                          MessageButtons buttons, int defaultButton = 1);

}  // namespace ravo
