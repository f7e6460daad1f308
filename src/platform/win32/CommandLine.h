// The part of a command line that follows the program's name, as the system
// splits it off (the first argument's rules, without escapes).
#pragma once

#include <string>
#include <string_view>

namespace ravo {

std::wstring CommandLineArguments(std::wstring_view commandLine);

}  // namespace ravo
