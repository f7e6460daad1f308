// Pieces of the console markup that the program's messages are written in.
#pragma once

#include <string>

namespace ravo {

// A link of the console: <a name="name" hint="hint">caption</a>.
inline std::string Link(const std::string& name, const std::string& hint, const std::string& caption) {
  return "<a name=\"" + name + "\" hint=\"" + hint + "\">" + caption + "</a>";
}

}  // namespace ravo
