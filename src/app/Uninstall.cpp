#include "app/Uninstall.h"

#include <algorithm>
#include <chrono>

#include "app/Program.h"
#include "core/Constants.h"
#include "platform/DesktopWindow.h"
#include "platform/Identity.h"
#include "platform/Loop.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "platform/ServiceControl.h"
#include "platform/Shell.h"

namespace ravo {

namespace {

constexpr const char* kAdministratorRequired =
    "Because the Varnel Ravo Service is installed, to continue uninstalling you will need to log in as a system "
    "administror.  Please do so if you wish to continue uninstaltion.";
constexpr const char* kConfirmStart = "Are you sure you wish to uninstall Varnel Ravo ";
constexpr const char* kConfirmEnd =
    "?  This will remove all files and settings used by this application and dynamic updates will no longer be "
    "performed.";
constexpr const char* kCopiesStillRunning =
    "Varnel Ravo is still running and could not be closed.  Uninstallation has stopped before removing any "
    "files or settings.  Please close Varnel Ravo and uninstall again.";
constexpr const char* kComplete = "Uninstall complete.";
constexpr const char* kProgramsFolderName = "Varnel";
constexpr const char* kBatchName = "Rem.bat";

// While a send fails, the copies are looked for again after this pause.
constexpr unsigned kRetryPauseMilliseconds = 100;

std::string Caption() { return std::string(kWindowTitlePrefix) + std::string(kVersion); }

// The command interpreter expands "%" in a batch file, also inside quotes.
std::string ForBatch(const std::string& path) {
  std::string escaped;
  for (char c : path) {
    escaped += c;
    if (c == '%') escaped += '%';
  }
  return escaped;
}

std::string Quoted(const std::string& path) { return "\"" + ForBatch(path) + "\""; }

// Sends WM_REMOTE_QUIT as long as a desktop window exists, looking again at
// once after every answer.  A copy that does not answer must not keep the
// uninstaller waiting for ever: after the bound the copies that are left make
// the sequence stop.  True when no copy is left.
bool CloseRunningCopies(unsigned bound) {
  using Clock = std::chrono::steady_clock;
  const std::string className(kWindowClass);
  const std::string title = DesktopWindowTitle();
  const auto deadline = Clock::now() + std::chrono::milliseconds(bound);
  while (DesktopWindowExists(className, title)) {
    const auto now = Clock::now();
    if (now >= deadline) return false;
    const auto left = static_cast<unsigned>(
        std::max<long long>(1, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count()));
    if (SendToDesktopWindowWithin(className, title, kWmRemoteQuit, 0, 0, left) == SendOutcome::NotAnswered) {
      Loop::Sleep(std::min(kRetryPauseMilliseconds, left));
    }
  }
  return true;
}

}  // namespace

std::string UninstallBatch(const std::string& folder, const std::string& fileName) {
  const char* const kEnd = "\r\n";
  std::string batch;
  batch += std::string("@ECHO OFF") + kEnd;
  batch += "cd " + Quoted(folder) + kEnd;
  batch += std::string(":BEGIN") + kEnd;
  batch += "del " + Quoted(fileName) + kEnd;
  batch += "if exist " + Quoted(fileName) + " goto BEGIN" + kEnd;
  batch += std::string("del Events.log") + kEnd;
  batch += std::string("del ReadMe.txt") + kEnd;
  batch += std::string("del Rem.bat") + kEnd;
  batch += std::string("cd ..") + kEnd;
  batch += "rmdir " + Quoted(folder) + kEnd;
  return batch;
}

void RunUninstall(TGlobals& globals, TRavoGlobals&) {
  UninstallSetup setup;
  setup.executablePath = ExecutablePath();
  Uninstall(globals, setup);
}

void Uninstall(TGlobals& globals, const UninstallSetup& setup) {
  const std::string caption = Caption();
  // Asked with the least rights: a user who is not an administrator may not
  // open the service with full access and would otherwise never be stopped here.
  if (ServiceExists(globals.ServiceName) && !UserIsAdmin()) {
    ShowMessage(caption, kAdministratorRequired, MessageIcon::Warning, MessageButtons::Ok);
    return;
  }
  if (ShowMessage(caption, kConfirmStart + std::string(kVersion) + kConfirmEnd, MessageIcon::Question,
                  MessageButtons::YesNo, 2) != MessageAnswer::Yes) {
    return;
  }

  globals.RemoveRegistration();  // stop if running, then delete if installed
  if (!CloseRunningCopies(setup.quitWait)) {
    ShowMessage(caption, kCopiesStillRunning, MessageIcon::Warning, MessageButtons::Ok);
    return;
  }

  globals.SetRunAtStartup(false);

  // Without a Programs folder there is nothing to remove (a bare separator and
  // the name would name a folder at the root of the current drive).
  const std::string programs = globals.GetShellFolder("Programs");
  if (!programs.empty()) {
    const std::string menuFolder = programs + PathSeparator() + kProgramsFolderName;
    if (FolderExists(menuFolder)) globals.DeleteDirectory(menuFolder);
  }

  // The settings object lets go of its key first: nothing of this process may
  // write into a deleted key.
  globals.Registry.CloseKey();
  Registry machine;
  machine.SetRoot(RegistryRoot::LocalMachine);
  machine.DeleteKey(std::string(kKeyPath));
  machine.DeleteKey(std::string(kUninstallKeyPath));

  const std::string& path = setup.executablePath;
  const auto split = path.find_last_of(PathSeparator());
  const std::string folder = split == std::string::npos ? std::string() : path.substr(0, split + 1);
  const std::string fileName = split == std::string::npos ? path : path.substr(split + 1);
  const std::string batchPath = folder + kBatchName;
  const bool written = WriteNewFile(batchPath, UninstallBatch(folder, fileName));

  ShowMessage(caption, kComplete, MessageIcon::Information, MessageButtons::Ok);

  // A batch file that could not be written is not started: an older one of
  // that name would run in its place.
  if (written) StartBatchFile(folder, kBatchName);
}

}  // namespace ravo
