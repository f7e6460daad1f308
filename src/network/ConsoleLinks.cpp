// What the account button and the console's links do.
#include <algorithm>
#include <cctype>

#include "core/Constants.h"
#include "core/Markup.h"
#include "core/Texts.h"
#include "network/Ravo.h"

namespace ravo {

namespace {

// Closes the alternate-port message, after the support link.
const std::string kAltPortTail = " for more help.";

// Takes its copy by value and lowers each byte through unsigned char, so bytes above 127 never
// reach tolower as negative values.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

// The account dialog, filled with the stored account.  A changed account
// empties the list and stops the network timers until its host list arrives.
void TRavo::Button1Click() {
  auto& globals = engine_.Globals;
  std::string username = globals.GetUsername();
  std::string password = globals.GetPassword();
  if (!view_.AskAccount(username, password)) return;
  // An unchanged account, or a cancelled dialog, resets nothing; a change to either field alone is
  // enough to clear the list and stop the timers.
  if (username == globals.GetUsername() && password == globals.GetPassword()) return;
  ResetHostList();
  for (Timer* timer : {&IPWatcher, &ExternalIPWatcher, &RetryUpdateTimerObject, &RetryGrabberTimer,
                       &RetryHostLookupTimer}) {
    timer->Stop();
  }
  globals.SetUsername(username);
  globals.SetPassword(password);
  view_.SetAccountLabel(globals.GetUsername());
  RequestHostList();
}

void TRavo::ConsoleLink(const std::string& name) {
  // Link names are matched in lower case, so "EditPassword" and "editpassword" act alike; a name
  // not listed below does nothing.
  const std::string link = Lower(name);
  const std::string site(kServiceWebSite);
  auto& globals = engine_.Globals;
  if (link == "editpassword") {
    Button1Click();
  } else if (link == "options") {
    Button2Click();
  } else if (link == "schedulingoptions") {
    Button2Tag = 2;
    Button2Click();
  } else if (link == "toc" || link == "tos") {
    OpenUrl(std::string(kTermsOfServicePage));  // the address the banned-account message shows
  } else if (link == "email support") {
    OpenUrl("mailto:" + std::string(kSupportEmail));
  } else if (link == "edithosts") {
    // Only the password is URL-escaped here; the whole query then goes through ProtectQuery, as
    // the update URLs do.
    OpenUrl(globals.ProtectQuery(site + "members/dns/?username=" + globals.GetUsername() +
                                 "&password=" + globals.EscapeUrlText(globals.GetPassword())));
    view_.ConsoleAdd(text::kEditHostsFollowUp);  // the console only, not the log
  } else if (link == "refreshhosts") {
    RequestHostList();
  } else if (link == "altport") {
    // Each click flips the stored flag, and the message names the port that the new setting uses.
    const bool on = !globals.GetAltPort();
    globals.SetAltPort(on);
    const std::string support =
        Link("email support", "Click here to e-mail Varnel Support Services", std::string(kSupportEmail));
    engine_.LogMessage(
        (on ? "Alternate port option set.  Attempting to refresh hosts using port 80."
            : "Alternate port option unset.  Attempting to refresh hosts using port 8245.") +
        std::string("  If this still does not work and you are connected to the internet, you may want to "
                    "contact ") +
        support + kAltPortTail);
    // A pending host-lookup retry is stopped so that the request below, made under the new port
    // setting, is the only one started now.
    RetryHostLookupTimer.Stop();
    RequestHostList();
  }
}

}  // namespace ravo
