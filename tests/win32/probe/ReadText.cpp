// Reads a window's text as a screen reader does, from a process of its own:
// WM_GETTEXTLENGTH, then WM_GETTEXT with room for that many characters, in
// the wide form and in the ANSI form (which the system converts through the
// ANSI code page).
//   ravo_read_text <window handle, decimal> <output file>
// Writes the wide length on the first line, then the wide text as UTF-16LE to
// <output file>.wide and the ANSI text to <output file>.ansi.  Exit code 0
// when the window answered, 1 otherwise.
#include <windows.h>

#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  HWND window = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(std::wcstoull(argv[1], nullptr, 10)));
  const std::filesystem::path output = argv[2];
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 10000, &length)) return 1;
  std::vector<wchar_t> wide(length + 1, L'\0');
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, wide.size(), reinterpret_cast<LPARAM>(wide.data()), SMTO_ABORTIFHUNG,
                           10000, &copied)) {
    return 1;
  }
  // Two bytes a character at most in the ANSI code page, and the terminator.
  std::vector<char> ansi(2 * length + 2, '\0');
  DWORD_PTR ansiCopied = 0;
  if (!SendMessageTimeoutA(window, WM_GETTEXT, ansi.size(), reinterpret_cast<LPARAM>(ansi.data()), SMTO_ABORTIFHUNG,
                           10000, &ansiCopied)) {
    return 1;
  }
  std::ofstream(output, std::ios::binary) << length << "\n" << copied << "\n";
  std::ofstream(std::filesystem::path(output.wstring() + L".wide"), std::ios::binary)
      .write(reinterpret_cast<const char*>(wide.data()), static_cast<std::streamsize>(copied * sizeof(wchar_t)));
  // The bytes up to the terminator: what the answer counts is the receiver's
  // business.
  (void)ansiCopied;
  std::ofstream(std::filesystem::path(output.wstring() + L".ansi"), std::ios::binary) << ansi.data();
  return 0;
}
