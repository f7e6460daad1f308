// Windows-build tests: finding the message boxes and dialogs of a process,
// reading them and answering them as a user would, and screenshots of the
// test display.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <optional>
#include <string>
#include <vector>

#include "support/Win32Processes.h"

namespace ravo::test {

// Text of a window of any process (the system carries the message across),
// or nothing when the window's thread did not answer.  A thread that was
// blocked for seconds counts as hung until it reads its next message, so a
// message box shown right after such a wait may not answer at first.
inline std::optional<std::wstring> AnsweredWindowText(HWND window) {
  wchar_t buffer[2048] = {};
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, sizeof buffer / sizeof buffer[0], reinterpret_cast<LPARAM>(buffer),
                           SMTO_ABORTIFHUNG, 5000, &length)) {
    return std::nullopt;
  }
  return std::wstring(buffer, length);
}

inline std::wstring WindowText(HWND window) { return AnsweredWindowText(window).value_or(L""); }

inline std::wstring ClassName(HWND window) {
  wchar_t buffer[256] = {};
  const int length = GetClassNameW(window, buffer, 256);
  return std::wstring(buffer, length > 0 ? length : 0);
}

// The visible top-level dialogs (#32770) of the process.
inline std::vector<HWND> DialogsOf(DWORD processId) {
  struct Search {
    DWORD processId;
    std::vector<HWND> found;
  } search{processId, {}};
  EnumWindows(
      [](HWND window, LPARAM parameter) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(parameter);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == s.processId && IsWindowVisible(window) && ClassName(window) == L"#32770") {
          s.found.push_back(window);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// A message box as the user sees it.
struct MessageBoxSeen {
  HWND window = nullptr;
  HWND owner = nullptr;
  std::wstring caption, text;
  bool ok = false, yes = false, no = false;
  int defaultButton = 0;  // the control id of the button drawn as the default one
};

inline MessageBoxSeen ReadMessageBox(HWND window) {
  MessageBoxSeen box;
  box.window = window;
  box.owner = GetWindow(window, GW_OWNER);
  box.caption = WindowText(window);
  if (HWND text = GetDlgItem(window, 0xFFFF)) box.text = WindowText(text);
  box.ok = GetDlgItem(window, IDOK) != nullptr;
  box.yes = GetDlgItem(window, IDYES) != nullptr;
  box.no = GetDlgItem(window, IDNO) != nullptr;
  for (int id : {IDOK, IDYES, IDNO}) {
    HWND button = GetDlgItem(window, id);
    if (button && (GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) box.defaultButton = id;
  }
  return box;
}

// Waits for a message box of the process other than `previous` (the box just
// answered may still be on its way out).
inline std::optional<MessageBoxSeen> WaitForMessageBox(DWORD processId, HWND previous = nullptr,
                                                       int milliseconds = 45000) {
  std::optional<MessageBoxSeen> seen;
  WaitFor(
      [&] {
        for (HWND window : DialogsOf(processId)) {
          if (window == previous || !GetDlgItem(window, 0xFFFF)) continue;
          if (!AnsweredWindowText(window)) continue;  // not reading its messages yet
          seen = ReadMessageBox(window);
          return true;
        }
        return false;
      },
      milliseconds);
  return seen;
}

// The item texts of a list view of another process, row by row, read as a
// screen reader reads them: the request and the text buffer are placed in
// the list's process, the list fills the buffer there, and the text is read
// back.  (Within one process it works the same.)
inline std::vector<std::wstring> ListViewTexts(HWND list) {
  std::vector<std::wstring> texts;
  DWORD processId = 0;
  GetWindowThreadProcessId(list, &processId);
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
  if (!process) return texts;
  constexpr int kChars = 512;
  struct Remote {
    LVITEMW item;
    wchar_t text[kChars];
  };
  auto* remote = static_cast<Remote*>(
      VirtualAllocEx(process, nullptr, sizeof(Remote), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  if (remote) {
    DWORD_PTR rows = 0;
    SendMessageTimeoutW(list, LVM_GETITEMCOUNT, 0, 0, SMTO_ABORTIFHUNG, 5000, &rows);
    for (int row = 0; row < static_cast<int>(rows); ++row) {
      Remote local{};
      local.item.mask = LVIF_TEXT;
      local.item.iItem = row;
      local.item.pszText = remote->text;
      local.item.cchTextMax = kChars;
      SIZE_T moved = 0;
      WriteProcessMemory(process, remote, &local, sizeof local, &moved);
      DWORD_PTR length = 0;
      SendMessageTimeoutW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&remote->item), SMTO_ABORTIFHUNG,
                          5000, &length);
      ReadProcessMemory(process, remote->text, local.text, sizeof local.text, &moved);
      local.text[kChars - 1] = L'\0';
      texts.emplace_back(local.text);
    }
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  }
  CloseHandle(process);
  return texts;
}

// Presses the button as a click would.
inline void Press(HWND dialog, int id) {
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// When RAVO_SCREENSHOTS names a Linux folder, the test display is saved there
// as NAME.png (after a pause for painting).  Wine does not wait for a Linux
// program to end, so the picture is awaited; it appears whole, by renaming.
inline void Screenshot(const std::string& name) {
  wchar_t folder[1024] = {};
  if (!GetEnvironmentVariableW(L"RAVO_SCREENSHOTS", folder, 1024)) return;
  Sleep(500);
  const std::string target = WideToUtf8(folder) + "/" + name + ".png";
  std::error_code ec;
  std::filesystem::remove(FromLinux(target), ec);
  RunLinuxShell(std::string(RAVO_BINARY_DIR) + "/screenshot-" + std::to_string(GetCurrentProcessId()) + ".sh",
                "python3 " + std::string(RAVO_SOURCE_DIR) + "/tools/screenshot.py \"$RAVO_WINE_FB/Xvfb_screen0\" \"" +
                    target + ".part\" && mv \"" + target + ".part\" \"" + target + "\"");
  WaitFor([&] { return std::filesystem::exists(FromLinux(target)); }, 20000);
}

}  // namespace ravo::test
