#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shellapi.h>
#include <shlobj.h>

// <shellapi.h> maps ShellExecute to ShellExecuteW; ours is the function below.
#undef ShellExecute

#include "platform/Shell.h"
#include "platform/win32/ComPtr.h"
#include "platform/win32/Wide.h"

namespace ravo {

namespace {

// COM for the calls of one function: an apartment that the thread already has
// (of either kind) is used and left as it is.
class ComScope {
 public:
  ComScope() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ComScope() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT result_;
};

class FindHandle {
 public:
  explicit FindHandle(HANDLE handle) : handle_(handle) {}
  ~FindHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
  }
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;
  HANDLE Get() const { return handle_; }
  explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

// The interfaces are released here, before the caller's COM scope ends.
HRESULT WriteShellLink(const ShellLink& link, const std::filesystem::path& path) {
  ComPtr<IShellLinkW> shellLink;
  HRESULT result =
      CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, shellLink.Receive());
  if (FAILED(result)) return result;
  ComPtr<IPersistFile> file;
  result = shellLink->QueryInterface(IID_IPersistFile, file.Receive());
  if (FAILED(result)) return result;
  shellLink->SetPath(link.target.c_str());
  shellLink->SetDescription(Cp950ToWide(link.description).c_str());
  if (!link.iconFile.empty()) shellLink->SetIconLocation(link.iconFile.c_str(), link.iconIndex);
  if (!link.arguments.empty()) shellLink->SetArguments(Cp950ToWide(link.arguments).c_str());
  return file->Save(path.c_str(), TRUE);
}

}  // namespace

// The shell may hand the file to an extension that needs COM on this thread.
// An empty verb is the file type's default verb; empty parameters are none.
void ShellExecute(const std::string& verb, const std::string& file, const std::string& parameters) {
  const std::wstring wideVerb = Cp950ToWide(verb);
  const std::wstring wideFile = Cp950ToWide(file);
  const std::wstring wideParameters = Cp950ToWide(parameters);
  ComScope com;
  ShellExecuteW(nullptr, wideVerb.empty() ? nullptr : wideVerb.c_str(), wideFile.c_str(),
                wideParameters.empty() ? nullptr : wideParameters.c_str(), nullptr, SW_SHOWNORMAL);
}

// The whole path is converted, however long: the system decides whether it
// can be saved, rather than a cut path naming some other file.
int SaveShellLink(const ShellLink& link, const std::filesystem::path& path) {
  ComScope com;
  return static_cast<int>(WriteShellLink(link, path));
}

bool FileExists(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool RemoveFile(const std::filesystem::path& path) { return DeleteFileW(path.c_str()) != FALSE; }

bool WriteNewFile(const std::filesystem::path& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool complete = bytes.empty() || (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                                                    nullptr) != FALSE &&
                                          written == bytes.size());
  return CloseHandle(file) != FALSE && complete;
}

// The interpreter is the one the system names (ComSpec), else cmd.exe of the
// system folder.  The batch is named relative to the working folder: the
// interpreter would expand a "%" of the folder's path on its command line, and
// ".\" keeps a name such as "Rem.bat" from being read as its REM command.  The
// working folder also decides the current drive, which a "cd" in the batch
// does not change.  "/d" leaves out the commands that the registry may have
// the interpreter run first (one could change the folder), and "/v:off" keeps
// a "!" in a name a "!" even where delayed expansion is the user's default.
bool StartBatchFile(const std::filesystem::path& folder, const std::filesystem::path& fileName) {
  std::wstring interpreter(MAX_PATH, L'\0');
  DWORD length = GetEnvironmentVariableW(L"ComSpec", interpreter.data(), static_cast<DWORD>(interpreter.size()));
  if (length == 0 || length >= interpreter.size()) {
    length = GetSystemDirectoryW(interpreter.data(), static_cast<UINT>(interpreter.size()));
    if (length == 0 || length >= interpreter.size()) return false;
    interpreter.resize(length);
    interpreter += L"\\cmd.exe";
  } else {
    interpreter.resize(length);
  }
  std::wstring commandLine = L"\"" + interpreter + L"\" /d /v:off /c \".\\" + fileName.native() + L"\"";
  const std::wstring& workingFolder = folder.native();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(interpreter.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      workingFolder.c_str(), &startup, &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

// Every entry of every attribute is listed; only files are deleted, and a file
// that cannot be deleted (read-only, in use) stays.  The folder goes only when
// nothing stayed.
bool DeleteDirectory(const std::filesystem::path& folder) {
  const std::wstring& wideFolder = folder.native();
  WIN32_FIND_DATAW entry{};
  FindHandle search(FindFirstFileW((wideFolder + L"\\*.*").c_str(), &entry));
  if (search) {
    do {
      if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        DeleteFileW((wideFolder + L"\\" + entry.cFileName).c_str());
      }
    } while (FindNextFileW(search.Get(), &entry));
  }
  return RemoveDirectoryW((wideFolder + L"\\").c_str()) != FALSE;
}

void OpenUrl(const std::string& address) { ShellExecute("open", address, ""); }

// The shell asks the user for raised rights; no is ERROR_CANCELLED.
ElevatedStart StartElevated(const std::filesystem::path& program, const NativeText& parameters) {
  ComScope com;
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"runas";
  info.lpFile = program.c_str();
  info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (ShellExecuteExW(&info)) return ElevatedStart::Started;
  const DWORD error = GetLastError();
  return error == ERROR_CANCELLED ? ElevatedStart::Declined : ElevatedStart::Failed;
}

// Read straight from the key in UTF-16: a profile folder named outside code
// page 950 stays itself.
std::filesystem::path GetShellFolder(const std::string& name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", 0,
                    KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
    return {};
  }
  const std::wstring valueName = Cp950ToWide(name);
  std::wstring value;
  DWORD type = 0;
  DWORD size = 0;
  LONG result = RegQueryValueExW(key, valueName.c_str(), nullptr, &type, nullptr, &size);
  while (result == ERROR_SUCCESS || result == ERROR_MORE_DATA) {
    value.assign(size / sizeof(wchar_t) + 1, L'\0');
    DWORD got = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    result = RegQueryValueExW(key, valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &got);
    if (result == ERROR_SUCCESS) {
      value.resize(got / sizeof(wchar_t));
      break;
    }
    size = got;
  }
  RegCloseKey(key);
  if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return {};
  while (!value.empty() && value.back() == L'\0') value.pop_back();
  return std::filesystem::path(value);
}

namespace {

// The path as the system's short name; empty when there is none.
std::wstring ShortPath(const std::wstring& path) {
  const DWORD size = GetShortPathNameW(path.c_str(), nullptr, 0);
  if (size == 0) return {};
  std::wstring shortPath(size, L'\0');
  const DWORD length = GetShortPathNameW(path.c_str(), shortPath.data(), size);
  if (length == 0 || length >= size) return {};
  shortPath.resize(length);
  return shortPath;
}

using ExactConversion = std::optional<std::string> (*)(std::wstring_view);

std::optional<std::string> WideToCp950Exactly(std::wstring_view wide) {
  bool lossless = true;
  std::string text = WideToCp950(wide, &lossless);
  if (!lossless) return std::nullopt;
  return text;
}

// The one rule for a name written in a code page: the text itself, else its
// short form, each only when exact.  A short name is made of the characters
// of the system's OEM code page, so it may fail too.
std::optional<std::string> ExactOrShort(const std::wstring& text, const std::wstring& shortText,
                                        ExactConversion convert) {
  if (auto exact = convert(text)) return exact;
  if (shortText.empty()) return std::nullopt;
  return convert(shortText);
}

}  // namespace

// Folder and name are cut apart in UTF-16, before any conversion: in code
// page 950 the second byte of a character such as "功" is a backslash.
std::optional<BatchNames> BatchNamesOf(const std::filesystem::path& file) {
  const std::filesystem::path folder = file.parent_path();
  const std::filesystem::path shortFile = ShortPath(file.native());
  auto folderText = ExactOrShort(folder.native(), ShortPath(folder.native()), WideToAnsiExactly);
  auto nameText = ExactOrShort(file.filename().native(),
                               shortFile.empty() ? std::wstring() : shortFile.filename().native(),
                               WideToAnsiExactly);
  if (!folderText || !nameText || folderText->empty() || nameText->empty()) return std::nullopt;
  BatchNames names;
  names.folder = std::move(*folderText);
  names.fileName = std::move(*nameText);
  if (GetOEMCP() != GetACP()) names.codePage = GetACP();
  return names;
}

// The same rule in the program's own code page, for a path the program stores
// as text (a task's command).
std::optional<std::string> PathTextOrShortName(const std::filesystem::path& path) {
  return ExactOrShort(path.native(), ShortPath(path.native()), WideToCp950Exactly);
}

}  // namespace ravo
