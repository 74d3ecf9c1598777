#pragma once

// Splitting a command line into its arguments, in the form the reader and
// print commands are stored in: a Windows command line, on every system.
#include <string>
#include <vector>

namespace platform {

// The Windows splitting of a whole command line into arguments: white space
// separates arguments, double quotes group characters into one argument and are
// removed. The first element is the program name.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

}  // namespace platform
