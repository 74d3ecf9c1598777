// The splitting done by hand, the same on every system: blanks separate,
// double quotes switch grouping on and off, backslashes are kept as they are.
#include "platform/CommandLine.h"

namespace platform {

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
    std::vector<std::string> args;
    std::size_t i = 0, n = commandLine.size();
    while (true) {
        while (i < n && static_cast<unsigned char>(commandLine[i]) <= ' ') ++i;
        if (i >= n) break;
        std::string arg;
        bool quoted = false;
        while (i < n) {
            char c = commandLine[i];
            if (c == '"') {
                quoted = !quoted;
            } else if (!quoted && static_cast<unsigned char>(c) <= ' ') {
                break;
            } else {
                arg += c;
            }
            ++i;
        }
        args.push_back(arg);
    }
    return args;
}

}  // namespace platform
