// What the client reports for each result code of an update answer.
#include "core/Constants.h"
#include "core/Markup.h"
#include "core/Texts.h"
#include "engine/RavoGlobals.h"

namespace ravo {

namespace {

// The link that follows the results pointing at the host list (codes 2, 9 and 10), so the user can
// fetch the list again.
std::string RefreshHostsLink() {
  return Link("refreshhosts", text::kRefreshHostsHint, text::kRefreshHostsText) + text::kRefreshHostsTail;
}

// image is both the row's state image and the index written into the log line's img markup;
// kImageNone means the line gets no markup.
struct Outcome {
  int image;
  std::string text;  // after the image markup and the name
};

// Codes 3 and 4 share the bad-login text, and codes 2, 7 and 10 share the invalid image; any code
// not listed gives kImageNone with the unknown-result text.
Outcome OutcomeOf(int code) {
  switch (code) {
    case 0:
      return {kImageCurrent, text::kResultCurrent};
    case 1:
      return {kImageUpdated, text::kResultUpdated};
    case 2:
      return {kImageInvalid, text::kResultNoHost + RefreshHostsLink()};
    case 3:
    case 4:
      return {kImageBadLogin, text::kResultBadLogin +
                                  Link("editpassword", text::kEditPasswordHint, text::kEditPasswordText) +
                                  text::kEditPasswordTail};
    case 5:
      return {kImageTooMany, text::kResultTooMany};
    case 6:
      return {kImageBanned, text::kResultBanned + Link("tos", text::kTosHint, "TOS") + "."};
    case 7:
      return {kImageInvalid, text::kResultBadAddress + Link("options", text::kOptionsHint, "Options") +
                                 text::kResultBadAddressTail};
    case 8:
      return {kImageBanned, text::kResultHostUnusable};
    case 9:
      return {kImageRedirect, text::kResultRedirect + RefreshHostsLink()};
    case 10:
      return {kImageInvalid, text::kResultNoGroup + RefreshHostsLink()};
    case 11:
      return {kImageUpdated, text::kResultGroupUpdated};
    case 12:
      return {kImageCurrent, text::kResultGroupCurrent};
    default:
      return {kImageNone, text::kResultUnknown};
  }
}

}  // namespace

void TRavoGlobals::ReportResult(TUpdateItem& item, int code) {
  if (code == 99) return;  // the completion handler retires the client version
  // -1 is an unreachable server: the wait quoted is the window's retry timer, else the service's
  // update-all timer, in whole seconds (30000 ms logs 30, 1500 ms logs 1); with neither owner it
  // reads 0.
  if (code == -1) {
    const Timer* retry = MainWindow ? &MainWindow->RetryUpdateTimer() : Service ? &Service->UpdateAllTimer() : nullptr;
    const unsigned seconds = retry ? retry->Interval() / 1000 : 0;
    if (MainWindow) MainWindow->SetItemImage(item.Row, kImageRetry);
    LogMessage("<img index=2> " + EscapeMarkupText(item.Name) + text::kResultUnreachable + std::to_string(seconds) + text::kSeconds);
    return;
  }
  const Outcome outcome = OutcomeOf(code);
  // Only the desktop window has rows to mark; in the service the result is only logged.
  if (MainWindow) MainWindow->SetItemImage(item.Row, outcome.image);
  // A result without an image is logged without img markup, so its line starts with the escaped
  // name.
  if (outcome.image == kImageNone) {
    LogMessage(EscapeMarkupText(item.Name) + outcome.text);
  } else {
    LogMessage("<img index=" + std::to_string(outcome.image) + "> " + EscapeMarkupText(item.Name) + outcome.text);
  }
}

}  // namespace ravo
