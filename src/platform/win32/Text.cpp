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

constexpr wchar_t kByteEscape = 0xDC00;

bool IsEscapedByte(wchar_t c) { return c >= kByteEscape + 0x80 && c <= kByteEscape + 0xFF; }
bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// The one character that these bytes are in code page 950, when they are one
// and it gives the same bytes back.
bool OneCharacter(std::string_view bytes, wchar_t& character) {
  wchar_t wide[2];
  const int n = MultiByteToWideChar(kCp950, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), wide, 2);
  if (n != 1) return false;
  char back[4];
  BOOL usedDefault = FALSE;
  const int m = WideCharToMultiByte(kCp950, WC_NO_BEST_FIT_CHARS, wide, 1, back, sizeof back, nullptr, &usedDefault);
  if (usedDefault || std::string_view(back, static_cast<std::size_t>(m > 0 ? m : 0)) != bytes) return false;
  character = wide[0];
  return true;
}

}  // namespace

// A text that converts both ways unchanged is converted whole; otherwise each
// character is looked at, ASCII without a call.
std::wstring Cp950ToWideExact(std::string_view cp950) {
  std::wstring whole;
  if (!cp950.empty()) {
    const int size = MultiByteToWideChar(kCp950, MB_ERR_INVALID_CHARS, cp950.data(), static_cast<int>(cp950.size()),
                                         nullptr, 0);
    if (size > 0) {
      whole.resize(static_cast<std::size_t>(size));
      MultiByteToWideChar(kCp950, MB_ERR_INVALID_CHARS, cp950.data(), static_cast<int>(cp950.size()), whole.data(),
                          size);
      bool lossless = true;
      if (ToCodePage(kCp950, whole, &lossless) == cp950 && lossless) return whole;
    }
  }
  std::wstring wide;
  wide.reserve(cp950.size());
  for (std::size_t i = 0; i < cp950.size();) {
    const auto byte = static_cast<unsigned char>(cp950[i]);
    if (byte < 0x80) {
      wide += static_cast<wchar_t>(byte);
      ++i;
      continue;
    }
    wchar_t character = 0;
    const std::size_t length = IsDBCSLeadByteEx(kCp950, byte) && i + 1 < cp950.size() ? 2 : 1;
    if (OneCharacter(cp950.substr(i, length), character)) {
      wide += character;
      i += length;
    } else {
      // Only this byte: the next one (a "," after a lone lead byte) keeps its meaning.
      wide += static_cast<wchar_t>(kByteEscape + byte);
      ++i;
    }
  }
  return wide;
}

std::string WideToCp950Exact(std::wstring_view wide) {
  std::string text;
  std::size_t run = 0;  // start of the characters not yet converted
  for (std::size_t i = 0; i < wide.size(); ++i) {
    if (!IsEscapedByte(wide[i]) || (i > 0 && IsHighSurrogate(wide[i - 1]))) continue;
    text += ToCodePage(kCp950, wide.substr(run, i - run), nullptr);
    text += static_cast<char>(wide[i] - kByteEscape);
    run = i + 1;
  }
  return text + ToCodePage(kCp950, wide.substr(run), nullptr);
}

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
