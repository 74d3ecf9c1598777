#pragma once

// The run's step that keeps scanned pages readable and replaces inline
// pictures: the new definitions of the content streams (and glyphless fonts)
// of the pages that draw a replaced picture over invisible text or an inline
// picture, encrypted for the document where it is; in the nothing mode,
// which edits nothing, only the pages named.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "edit/OcrLayer.h"
#include "run/DocumentReading.h"
#include "run/RunWarnings.h"

// replaced holds the numbers of the pictures replaced, glyphs those Type 3
// fonts draw with (their forms keep their inline pictures); mode is the
// run's replacement: the update modes make the definitions (new objects take
// numbers from firstFree), the opaque gray box drops a picture drawn over
// the text layer, and inline pictures become the mode's box. The pages to
// tell of go into warnings. exeDir is where the text font lies.
std::vector<ocr::NewObject> ReadableScanObjects(DocumentState& doc, const std::set<int64_t>& replaced,
                                                const std::set<int64_t>& glyphs, int8_t mode, const std::string& exeDir,
                                                int64_t firstFree, RunWarnings& warnings,
                                                const std::function<void(const std::string&)>& log);
