#include <windows.h>

#include "platform/Text.h"
#include "platform/win32/Wide.h"

namespace ravo {

namespace {

constexpr UINT kCp950 = 950;

std::wstring ToWide(UINT codePage, std::string_view text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0);
  if (size <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string ToUtf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                       nullptr, nullptr);
  if (size <= 0) return {};
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr,
                      nullptr);
  return text;
}

// Without WC_NO_BEST_FIT_CHARS the system picks look-alikes ("Tööls" becomes
// "Tools") and does not say so; with it, such a character becomes the default
// character and the flag tells.  The text is also read back: what does not
// come back as it was is not exact either.
std::string ToCodePage(UINT codePage, std::wstring_view wide, bool* lossless) {
  if (lossless) *lossless = true;
  if (wide.empty()) return {};
  BOOL usedDefault = FALSE;
  const int size = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, &usedDefault);
  if (size <= 0) {
    if (lossless) *lossless = false;
    return {};
  }
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), text.data(), size,
                      nullptr, &usedDefault);
  if (lossless && (usedDefault || ToWide(codePage, text) != wide)) *lossless = false;
  return text;
}

}  // namespace

std::wstring Cp950ToWide(std::string_view cp950) { return ToWide(kCp950, cp950); }
std::string WideToCp950(std::wstring_view wide, bool* lossless) { return ToCodePage(kCp950, wide, lossless); }
std::wstring Utf8ToWide(std::string_view utf8) { return ToWide(CP_UTF8, utf8); }
std::string WideToUtf8(std::wstring_view wide) { return ToUtf8(wide); }

std::optional<std::string> WideToAnsiExactly(std::wstring_view wide) {
  bool lossless = true;
  std::string text = ToCodePage(GetACP(), wide, &lossless);
  if (!lossless) return std::nullopt;
  return text;
}

std::string Utf8ToCp950(std::string_view utf8, bool* lossless) {
  return WideToCp950(Utf8ToWide(utf8), lossless);
}
std::string Cp950ToUtf8(std::string_view cp950) { return WideToUtf8(Cp950ToWide(cp950)); }

std::string PathText(const std::filesystem::path& path, bool* lossless) {
  return WideToCp950(path.native(), lossless);
}

NativeText NativeFromText(std::string_view cp950) { return Cp950ToWide(cp950); }

}  // namespace ravo
