#include "app/Uninstall.h"

#include "app/Program.h"
#include "app/RunningCopies.h"
#include "core/Constants.h"
#include "platform/Identity.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "platform/ServiceControl.h"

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
constexpr const char* kServiceStillRunning =
    "The Varnel Ravo Service is still running and could not be stopped.  Uninstallation has stopped before "
    "removing any files or settings.  Please stop the service and uninstall again.";
constexpr const char* kComplete = "Uninstall complete.";
constexpr const char* kIncomplete = "Uninstall finished, but these were not removed:";
constexpr const char* kIncompleteEnd = "Please remove them yourself.";
constexpr const char* kNotRemovedService = "the service VarnelRavoService";
constexpr const char* kNotRemovedStartupShortcut = "the Startup shortcut \"Varnel Ravo.lnk\"";
constexpr const char* kNotRemovedMenuFolder = "the Programs menu folder \"Varnel\"";
constexpr const char* kNotRemovedSettings = "the settings (HKEY_LOCAL_MACHINE\\Software\\Tranmoor\\Ravo)";
constexpr const char* kNotRemovedEntry = "the entry in the list of installed programs";
constexpr const char* kNotRemovedFilesUnnamed =
    "the program's files: the name of their folder cannot be written in a batch file, so nothing in that folder "
    "was deleted";
constexpr const char* kNotRemovedFilesUnwritten =
    "the program's files: the batch file Rem.bat that deletes them could not be written";
constexpr const char* kBatchNotStarted =
    "The program's files were not deleted: the batch file Rem.bat that deletes them could not be started.";
constexpr const char* kProgramsFolderName = "Varnel";
constexpr const char* kBatchName = "Rem.bat";
constexpr const char* kUninstallArgument = "-uninstall";

// The batch file tries to delete the executable this often, a second apart.
constexpr int kBatchTries = 60;

std::string Caption() { return std::string(kWindowTitlePrefix) + std::string(kVersion); }

// The command interpreter expands "%" in a batch file, also inside quotes.
std::string ForBatch(const std::string& name) {
  std::string escaped;
  for (char c : name) {
    escaped += c;
    if (c == '%') escaped += '%';
  }
  return escaped;
}

std::string Quoted(const std::string& name) { return "\"" + ForBatch(name) + "\""; }

bool MayChangeEverything(const std::filesystem::path& folder) {
  return CanWriteFolder(folder) && CanWriteMachineKey(std::string(kKeyPath)) &&
         CanWriteMachineKey(std::string(kUninstallKeyPath));
}

// Deletes the key under HKEY_LOCAL_MACHINE; true when it is gone (or was).
bool DeleteMachineKey(std::string_view path) {
  Registry machine;
  machine.SetRoot(RegistryRoot::LocalMachine);
  machine.DeleteKey(std::string(path));
  return !machine.KeyExists(std::string(path));
}

// The vendor key "Software\Tranmoor" goes with the last program under it,
// under both roots: the settings object of a user who is not an
// administrator opened (so made) the program's key under HKEY_CURRENT_USER,
// and that key goes too when it holds nothing.  A key with anything in it stays.
void RemoveEmptyVendorKeys() {
  const std::string key(kKeyPath);
  const std::string vendor = key.substr(0, key.rfind('\\'));
  for (const RegistryRoot root : {RegistryRoot::LocalMachine, RegistryRoot::CurrentUser}) {
    Registry registry;
    registry.SetRoot(root);
    registry.DeleteKeyIfEmpty(key);
    registry.DeleteKeyIfEmpty(vendor);
  }
}

}  // namespace

// The interpreter reads a batch file line by line while it runs it, and a
// batch file that has deleted itself has no next line: the last steps share
// one line.  Between tries the wait is a ping of the loopback address (a
// second per extra echo), which every Windows and Wine has; "timeout" needs a
// console that takes input.
std::string UninstallBatch(const BatchNames& names) {
  const char* const kEnd = "\r\n";
  const std::string folder = "\"" + ForBatch(names.folder) + "\\\"";
  const std::string file = Quoted(names.fileName);
  std::string batch;
  batch += std::string("@ECHO OFF") + kEnd;
  if (names.codePage != 0) batch += "chcp " + std::to_string(names.codePage) + " >nul" + kEnd;
  batch += "cd " + folder + kEnd;
  batch += std::string("set tries=0") + kEnd;
  batch += std::string(":BEGIN") + kEnd;
  batch += "del " + file + kEnd;
  batch += "if not exist " + file + " goto GONE" + kEnd;
  batch += std::string("set /a tries+=1") + kEnd;
  batch += "if %tries% GEQ " + std::to_string(kBatchTries) + " goto END" + kEnd;
  batch += std::string("ping -n 2 127.0.0.1 >nul") + kEnd;
  batch += std::string("goto BEGIN") + kEnd;
  batch += std::string(":GONE") + kEnd;
  batch += std::string("del Events.log") + kEnd;
  batch += std::string("del ReadMe.txt") + kEnd;
  batch += std::string(":END") + kEnd;
  batch += "del Rem.bat & cd .. & rmdir " + folder + kEnd;
  return batch;
}

void RunUninstall(TGlobals& globals, TRavoGlobals& engine) {
  UninstallSetup setup;
  setup.executablePath = ProgramPath();
  setup.args = engine.Args();
  Uninstall(globals, setup);
}

void Uninstall(TGlobals& globals, const UninstallSetup& setup) {
  const std::string caption = Caption();
  const std::filesystem::path& exe = setup.executablePath;
  const std::filesystem::path folder = exe.parent_path();

  // Under user account control an installation in Program Files can only be
  // removed with raised rights: the program starts itself again asking for
  // them, once (the second copy carries the mark and goes on as it is).  A
  // user who says no at the system's question has changed nothing.
  const bool elevated = setup.args.size() > 1 && setup.args[1] == kElevatedArgument;
  const bool mayChange = setup.mayChangeEverything ? setup.mayChangeEverything() : MayChangeEverything(folder);
  if (!elevated && !mayChange) {
    std::filesystem::path parameters = kUninstallArgument;
    parameters += " ";
    parameters += kElevatedArgument;
    const ElevatedStart started = setup.startElevated ? setup.startElevated(exe, parameters.native())
                                                      : StartElevated(exe, parameters.native());
    if (started != ElevatedStart::Failed) return;
  }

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

  // Nothing is removed before the running copies have closed and the service
  // has stopped (a paused or starting one too) and its process has ended: the
  // stop messages stay true, and the batch file finds the executable free.
  if (!CloseRunningCopies(DesktopWindowTitle(), setup.quitWait)) {
    ShowMessage(caption, kCopiesStillRunning, MessageIcon::Warning, MessageButtons::Ok);
    return;
  }
  if (!StopServiceAndWait(globals.ServiceName, setup.serviceWait)) {
    ShowMessage(caption, kServiceStillRunning, MessageIcon::Warning, MessageButtons::Ok);
    return;
  }

  std::vector<std::string> notRemoved;
  if (ServiceExists(globals.ServiceName) && !globals.UninstallService()) notRemoved.push_back(kNotRemovedService);
  if (!globals.SetRunAtStartup(false)) notRemoved.push_back(kNotRemovedStartupShortcut);

  // Without a Programs folder there is nothing to remove (a bare separator and
  // the name would name a folder at the root of the current drive).
  const std::filesystem::path programs = globals.GetShellFolder("Programs");
  if (!programs.empty()) {
    const std::filesystem::path menuFolder = programs / kProgramsFolderName;
    if (FolderExists(menuFolder) && !globals.DeleteDirectory(menuFolder)) {
      notRemoved.push_back(kNotRemovedMenuFolder);
    }
  }

  // The settings object lets go of its key first: nothing of this process may
  // write into a deleted key.
  globals.Registry.CloseKey();
  if (!DeleteMachineKey(kKeyPath)) notRemoved.push_back(kNotRemovedSettings);
  if (!DeleteMachineKey(kUninstallKeyPath)) notRemoved.push_back(kNotRemovedEntry);
  RemoveEmptyVendorKeys();

  // The batch file names the folder in bytes that the command interpreter
  // reads as this folder; where that cannot be done, it is not written at all
  // (a look-alike name could be another folder, whose files it would delete).
  const std::optional<BatchNames> names = setup.batchNames ? setup.batchNames(exe) : BatchNamesOf(exe);
  bool written = false;
  if (!names) {
    notRemoved.push_back(kNotRemovedFilesUnnamed);
  } else {
    written = WriteNewFile(folder / kBatchName, UninstallBatch(*names));
    if (!written) notRemoved.push_back(kNotRemovedFilesUnwritten);
  }

  if (notRemoved.empty()) {
    ShowMessage(caption, kComplete, MessageIcon::Information, MessageButtons::Ok);
  } else {
    std::string text = kIncomplete;
    text += "\r\n";
    for (const auto& item : notRemoved) text += "\r\n- " + item;
    text += "\r\n\r\n";
    text += kIncompleteEnd;
    ShowMessage(caption, text, MessageIcon::Warning, MessageButtons::Ok);
  }

  // Started last: it waits for this process to let go of the executable.  A
  // batch file that could not be written is not started (an older one of that
  // name would run in its place).
  if (written && !StartBatchFile(folder, kBatchName)) {
    ShowMessage(caption, kBatchNotStarted, MessageIcon::Warning, MessageButtons::Ok);
  }
}

}  // namespace ravo
