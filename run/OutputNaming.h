#pragma once

// Where a run's output goes: the path "/out" names; otherwise "_NoImg"
// inserted before the extension, beside the input or, for a /tempexec run, in
// the run's own temporary folder (its name shortened where the path would be
// too long for readers limited to classic paths).
#include <string>

#include "run/RunOptions.h"

// runFolder is the run's own temporary folder with its trailing delimiter,
// empty when it has none (the system's temporary folder serves then).
// temporary tells whether the output is a temporary copy.
std::string DeriveOutputPath(const RunOptions& options, const std::string& runFolder, bool& temporary);
