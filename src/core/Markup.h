// Pieces of the console markup that the program's messages are written in.
#pragma once

#include <string>
#include <string_view>

namespace ravo {

// A link of the console: <a name="name" hint="hint">caption</a>.
inline std::string Link(const std::string& name, const std::string& hint, const std::string& caption) {
  return "<a name=\"" + name + "\" hint=\"" + hint + "\">" + caption + "</a>";
}

// Text that is not ours (names and answers from the server, folder names) as
// it goes into a message: "<", ">" and "&" written as "&lt;", "&gt;" and
// "&amp;", so that the console shows it as it stands and never as markup.
std::string EscapeMarkupText(std::string_view text);

// A message as the log file keeps it: the markup as written, and the text
// that EscapeMarkupText let in as it came ("&lt;", "&gt;" and "&amp;" turned
// back; the program's own texts hold none of the three).
std::string MarkupLogText(std::string_view message);

}  // namespace ravo
