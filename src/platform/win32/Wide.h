// The conversions at the Win32 boundary: code page 950 bytes to and from
// UTF-16, whatever the system's ANSI code page is, and UTF-16 to the system's
// ANSI code page for the files that other programs read in it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ravo {

std::wstring Cp950ToWide(std::string_view cp950);
// Never picks a look-alike ("ö" is not "o"): a character without a code page
// 950 form becomes "?", and *lossless is then false.
std::string WideToCp950(std::wstring_view wide, bool* lossless = nullptr);
// Texts stored in the registry, read back byte for byte whatever the bytes:
// a valid code page 950 text is stored as its characters (as other versions
// of the program store and read it); a byte that starts no character of the
// code page (UTF-8 from a server, a lead byte without its trail byte) is
// stored as the lone low surrogate U+DC00 + byte, which no character of the
// code page gives, and read back as that byte.
std::wstring Cp950ToWideExact(std::string_view cp950);
std::string WideToCp950Exact(std::wstring_view wide);
std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);
// The text in the system's ANSI code page, only when every character has its
// own form there; nothing otherwise.
std::optional<std::string> WideToAnsiExactly(std::wstring_view wide);

}  // namespace ravo
