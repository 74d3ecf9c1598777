#pragma once

// The Linux command line's own front: a usage text for no arguments, --help
// and -h, the version for --version, and an error with status 2 for an
// argument the run would not use. Documents may be named with /in or, one or
// more, as plain paths (DocumentRuns.h). Windows keeps its silence (a shell verb
// never passes any of these), so only the Linux entry point asks.
#include <iosfwd>
#include <string>
#include <vector>

// Looks at the arguments before a run. True when the run may go ahead;
// otherwise the text has been written to out or err and exitCode holds the
// process's status.
bool CheckLinuxArguments(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                         int& exitCode);

// The usage text, ending in a line break.
std::string UsageText();

// How many values follow option a on the command line (0 for a flag, 1 for
// /in and /out, 3 for /printto); -1 when a is no option of the run.
int OptionValueCount(const std::string& a);
