// Conversions between the UTF-8 of the source files and code page 950, the
// program's text encoding; and between paths, which stay in the system's own
// form (UTF-16 on Windows), and the texts that show them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace ravo {

// Sets *lossless to false when a character has no code page 950 form.
std::string Utf8ToCp950(std::string_view utf8, bool* lossless = nullptr);
std::string Cp950ToUtf8(std::string_view cp950);

// Text in the system's own form: UTF-16 on Windows, bytes on Linux.
using NativeText = std::filesystem::path::string_type;

// A path as code page 950 text, for messages and the log only: a character
// without a form there becomes "?" (never a look-alike), and *lossless says
// so.  A path that has gone through this is never used as a path again.
std::string PathText(const std::filesystem::path& path, bool* lossless = nullptr);
// Code page 950 text that names a file (typed by a user, stored in the
// settings) in the system's own form; exact in this direction.
NativeText NativeFromText(std::string_view cp950);

}  // namespace ravo
