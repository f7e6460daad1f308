#include "platform/MessageBox.h"

#include "platform/posix/SystemRecord.h"

namespace ravo {

// The native build shows nothing: the box is written to the system record and
// answered from its queue of answers, or, when that is empty, with the default
// button (as a user pressing Enter would).
MessageAnswer ShowMessage(const std::string& caption, const std::string& text, MessageIcon icon,
                          MessageButtons buttons, int defaultButton) {
  auto& record = TheSystemRecord();
  record.calls.push_back("ShowMessage " + text);
  record.messages.push_back({caption, text, icon, buttons, defaultButton});
  if (!record.answers.empty()) {
    const MessageAnswer answer = record.answers.front();
    record.answers.pop_front();
    return answer;
  }
  if (buttons == MessageButtons::Ok) return MessageAnswer::Ok;
  return defaultButton == 2 ? MessageAnswer::No : MessageAnswer::Yes;
}

}  // namespace ravo
