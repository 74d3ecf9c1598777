#pragma once

// Names short enough for the temporary copy that a run hands to the reader.
#include <string>

// The name of a temporary copy that readers limited to classic paths can
// still open: where folder + stem + suffix would be longer than the system's
// classic path limit (or the name longer than a file name may be), the stem
// is cut at a character boundary and marked with "~"; the suffix ("_NoImg"
// and the extension) always stays whole.
std::string ShortenedTempName(const std::string& folder, const std::string& stem, const std::string& suffix);
