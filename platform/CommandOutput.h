#pragma once

// Asking another program something: the desktop's helpers (xdg-mime) answer
// on their standard output. Linux only; the Windows programs ask the registry.
#include <string>
#include <vector>

namespace platform {

// Runs args[0] with the arguments that follow, without a shell, its standard
// input empty and its standard error discarded, and returns in output what it
// wrote to standard output (at most maxBytes). True when it ended by itself
// with status 0 within timeoutMs; a program still running then is ended, with
// every process it started in its group.
bool ReadCommandOutput(const std::vector<std::string>& args, unsigned timeoutMs, std::size_t maxBytes,
                       std::string& output);

}  // namespace platform
