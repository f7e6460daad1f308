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
HRESULT WriteShellLink(const ShellLink& link, const std::wstring& path) {
  ComPtr<IShellLinkW> shellLink;
  HRESULT result =
      CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, shellLink.Receive());
  if (FAILED(result)) return result;
  ComPtr<IPersistFile> file;
  result = shellLink->QueryInterface(IID_IPersistFile, file.Receive());
  if (FAILED(result)) return result;
  shellLink->SetPath(Cp950ToWide(link.target).c_str());
  shellLink->SetDescription(Cp950ToWide(link.description).c_str());
  if (!link.iconFile.empty()) shellLink->SetIconLocation(Cp950ToWide(link.iconFile).c_str(), link.iconIndex);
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
int SaveShellLink(const ShellLink& link, const std::string& path) {
  ComScope com;
  return static_cast<int>(WriteShellLink(link, Cp950ToWide(path)));
}

bool FileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Cp950ToWide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Cp950ToWide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool RemoveFile(const std::string& path) { return DeleteFileW(Cp950ToWide(path).c_str()) != FALSE; }

bool WriteNewFile(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileW(Cp950ToWide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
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
// does not change.
bool StartBatchFile(const std::string& folder, const std::string& fileName) {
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
  std::wstring commandLine = L"\"" + interpreter + L"\" /c \".\\" + Cp950ToWide(fileName) + L"\"";
  const std::wstring workingFolder = Cp950ToWide(folder);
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
bool DeleteDirectory(const std::string& folder) {
  const std::wstring wideFolder = Cp950ToWide(folder);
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

}  // namespace ravo
