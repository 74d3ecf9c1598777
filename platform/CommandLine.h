#pragma once

#include <string>
#include <vector>

namespace platform {

// The Windows splitting of a whole command line into arguments: white space
// separates arguments, double quotes group characters into one argument and are
// removed. The first element is the program name.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

}  // namespace platform
