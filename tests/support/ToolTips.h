// What a dialog's tool tip says for one of its controls (Windows tests).
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "platform/win32/Wide.h"

namespace ravo::test {

// The tool tip window owned by `dialog` on the thread is found and asked for
// the text of `control`.
inline std::string HintOf(DWORD thread, HWND dialog, HWND control) {
  struct Search {
    HWND dialog, found = nullptr;
  } search{dialog};
  EnumThreadWindows(
      thread,
      [](HWND window, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        wchar_t name[32] = {};
        GetClassNameW(window, name, 32);
        if (lstrcmpiW(name, TOOLTIPS_CLASSW) == 0 && GetWindow(window, GW_OWNER) == s->dialog) s->found = window;
        return s->found == nullptr;
      },
      reinterpret_cast<LPARAM>(&search));
  if (!search.found) return "(no tool tip)";
  wchar_t text[512] = {};
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = dialog;
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  tool.lpszText = text;
  SendMessageW(search.found, TTM_GETTEXTW, 512, reinterpret_cast<LPARAM>(&tool));
  return WideToCp950(text);
}

}  // namespace ravo::test
