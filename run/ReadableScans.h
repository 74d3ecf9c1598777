#pragma once

// The run's step that keeps scanned pages readable: the new definitions of
// the content streams (and glyphless fonts) of the pages that draw a replaced
// picture over invisible text, encrypted for the document where it is; in the
// nothing mode, which edits nothing, only the pages counted.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "edit/OcrLayer.h"
#include "run/DocumentReading.h"
#include "run/RunWarnings.h"

// replaced holds the numbers of the pictures replaced; with edit the
// definitions are made (new objects take numbers from firstFree), with
// dropCovering (the opaque gray box) a picture drawn over the text layer is
// dropped. The counts go into warnings. exeDir is where the text font lies.
std::vector<ocr::NewObject> ReadableScanObjects(DocumentState& doc, const std::set<int64_t>& replaced, bool edit,
                                                bool dropCovering, const std::string& exeDir, int64_t firstFree,
                                                RunWarnings& warnings,
                                                const std::function<void(const std::string&)>& log);
