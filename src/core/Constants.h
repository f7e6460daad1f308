// Fixed values of the program: identity, server, messages between processes,
// state images and internal completion codes.  The reference update server takes
// the query key and the server paths from here.
#pragma once

#include <string_view>

namespace ravo {

inline constexpr std::string_view kVersion = "v2.1.5";
inline constexpr std::string_view kWindowTitlePrefix = "Varnel Ravo ";
inline constexpr std::string_view kApplicationTitlePrefix = "Ravo ";
inline constexpr std::string_view kWindowClass = "TRavo";
inline constexpr std::string_view kServiceName = "VarnelRavoService";
inline constexpr std::string_view kUserAgentPrefix = "Ravo ";
inline constexpr std::string_view kServiceUserAgentPrefix = "Ravo Service ";
inline constexpr std::string_view kKeepAliveUserAgent = "Mozilla/3.0 (compatible)";
inline constexpr std::string_view kAccept = "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";
inline constexpr std::string_view kRetirementMarkerPrefix = "Expired";

// Settings.
inline constexpr std::string_view kKeyPath = "Software\\Tranmoor\\Ravo";
// The installer's entry in the system's list of installed programs
// (HKEY_LOCAL_MACHINE).
inline constexpr std::string_view kUninstallKeyPath =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VarnelNet Ravo";
inline constexpr std::string_view kInternetSettingsPath =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// The update server: one host serves the address check, the host list and the
// update.  The string value "UpdateServer" of the settings key replaces it.
inline constexpr std::string_view kUpdateServerHost = "update.varnel.net";
inline constexpr std::string_view kUpdateServerValue = "UpdateServer";
inline constexpr std::string_view kUpdatePort = "8245";
inline constexpr std::string_view kAltPort = "80";
// With "SecureConnection" on, every request to the update server goes over
// HTTPS on this port ("AltPort" has no effect); the string value
// "UpdateServerTlsPort" replaces it, so that tests need no privileged port.
inline constexpr std::string_view kSecurePort = "443";
inline constexpr std::string_view kSecurePortValue = "UpdateServerTlsPort";
inline constexpr std::string_view kAddressCheckPath = "/ip.php";
inline constexpr std::string_view kHostListPath = "/list-hosts.php";
inline constexpr std::string_view kUpdatePath = "/ravoupdate.php";
inline constexpr std::string_view kServiceWebSite = "http://www.varnel.net/";
inline constexpr std::string_view kSupportEmail = "support@varnel.net";
inline constexpr std::string_view kTermsOfServicePage = "http://www.varnel.net/tos.php";
// The notice of ownership on the splash screen (the version follows it).
inline constexpr std::string_view kOwnershipNotice = "(c) Tranmoor for Varnel, ";
inline constexpr std::string_view kMakerWebSite = "http://www.tranmoor.com/";

// The about box: two credit lines (role, then name; the first name is a mail
// link) and the notice of ownership, whose two links are the maker's and the
// service's names.
inline constexpr std::string_view kCreditRole1 = "Programming: ";
inline constexpr std::string_view kCreditName1 = "Idris Halloway";
inline constexpr std::string_view kCreditMail1 = "idris@tranmoor.com";
inline constexpr std::string_view kCreditRole2 = "Pictures and testing: ";
inline constexpr std::string_view kCreditName2 = "Wren Okafor";
inline constexpr std::string_view kAboutThanks =
    "Thank you for choosing VarnelNet for all your DNS nameserver needs.  I would like to thank everyone who helped "
    "us by beta testing this program to make it as stable as it is.  If you do find a bug however, please submit it "
    "from the link in the main window, so that we can promptly fix it.  Also, please feel free to contact me with "
    "comments , suggestions or most appealing, job offers (no bug reports or marriage requests please).";
inline constexpr std::string_view kAboutOwnership1 = "Ravo is (c) ";
inline constexpr std::string_view kAboutMakerName = "Tranmoor";
inline constexpr std::string_view kAboutOwnership2 = " for ";
inline constexpr std::string_view kAboutServiceName = "VarnelNet";
inline constexpr std::string_view kAboutOwnership3 = ". All rights reserved.";
inline constexpr std::string_view kAboutCaptionPrefix = "About Varnel Ravo ";

// Pages of the web site, after its address.
inline constexpr std::string_view kBugReportPage = "ravo/win20b-bugs.php";
inline constexpr std::string_view kHelpPage = "ravo/help/";
inline constexpr std::string_view kNewAccountPage = "newUser.php";
inline constexpr std::string_view kForgottenPasswordPage = "forgotPw.php";

// The keep-alive requests go to the home page of one of these sites, drawn at
// random each time.
inline constexpr std::string_view kKeepAliveSites[] = {
    "http://www.wikipedia.org/",   "http://www.debian.org/",     "http://www.gnu.org/",
    "http://www.kernel.org/",      "http://www.apache.org/",     "http://www.w3.org/",
    "http://www.ietf.org/",        "http://www.iana.org/",       "http://www.python.org/",
    "http://www.perl.org/",        "http://www.ruby-lang.org/",  "http://www.mozilla.org/",
    "http://www.openbsd.org/",     "http://www.freebsd.org/",    "http://www.netbsd.org/",
    "http://www.postgresql.org/",  "http://www.sqlite.org/",     "http://www.cpan.org/",
    "http://www.gimp.org/",        "http://www.libreoffice.org/", "http://www.videolan.org/",
    "http://www.eff.org/",         "http://www.archive.org/",    "http://www.fsf.org/",
    "http://www.x.org/",
};

// The key of the query protection; the update server reads "request=" with it.
// 17 upper-case letters, 17 lower-case letters, 10 digits, 3 punctuation marks.
inline constexpr std::string_view kQueryKey = "GJ9Cju6xi2fEHbw3D40tNnRXT_U17YPLclMp-.8FmekW5vy";

// Window messages to the desktop window.
inline constexpr unsigned kWmServiceState = 12187;
inline constexpr unsigned kWmRemoteQuit = 12189;
inline constexpr unsigned kWmSecondInstance = 12190;
inline constexpr unsigned kWmReleaseItemClient = 12191;
// The system's power notice, and its two kinds that mean the computer woke up.
inline constexpr unsigned kWmPowerBroadcast = 0x0218;
inline constexpr unsigned kPbtResumeSuspend = 0x0007;
inline constexpr unsigned kPbtResumeAutomatic = 0x0012;

// Completion codes the program raises itself; the HTTP client never reports them.
inline constexpr int kScheduleRefused = 666;
inline constexpr int kNoConnectionAdapter = 667;

// State images shared by the host list rows, the console and the tray icon.
inline constexpr int kImageNone = -1;
inline constexpr int kImageWaiting = 0;
inline constexpr int kImageUnchecked = 1;
inline constexpr int kImageRetry = 2;
inline constexpr int kImageUpdated = 3;
inline constexpr int kImageCurrent = 4;
inline constexpr int kImageRedirect = 6;
inline constexpr int kImageInvalid = 7;
inline constexpr int kImageNoHosts = 8;
inline constexpr int kImageBanned = 10;
inline constexpr int kImageTooMany = 12;
inline constexpr int kImageBadLogin = 14;
inline constexpr int kImageScheduled = 18;

}  // namespace ravo
