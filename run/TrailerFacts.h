#pragma once

// What an update continues from, as the document's cross-reference data
// says it: where the last section starts and its style, the trailer's Size,
// Root, Info and ID, the highest object number in use; and the first number
// an appended object may take.
#include <cstdint>
#include <string>
#include <vector>

#include "document/ObjectKey.h"
#include "document/XrefDocument.h"

// All zero and empty until the document is read, and without replacement.
struct TrailerFacts {
    int32_t XrefOffset = 0;     // the last section, relative to XrefBase
    bool XrefIsStream = false;  // the update's section is a cross-reference stream
    int32_t TrailerSize = 0;
    std::string RootRef;
    std::string InfoRef;        // the previous trailer's /Info value, empty when absent
    std::string IdText;         // the previous trailer's /ID array, empty when absent
    bool HasSize = false;       // whether the trailer had a Size key
    int32_t XrefBase = 0;       // where "%PDF-" starts: offsets in the document count from there
    bool XrefRepaired = false;  // the update lists every object (the document's own chain is damaged)
    int64_t HighestNumber = 0;  // the highest object number the document uses
};

// The facts of xref; repaired: it comes from the lexical reading, and the
// update lists every object.
TrailerFacts FactsOf(const XrefDocument& xref, bool repaired);

// The lowest object number above every number in use: the trailer's Size,
// the highest number the cross-reference names + 1, and the highest number
// among objects + 1.
int64_t FirstUnusedNumber(const TrailerFacts& facts, const std::vector<ObjectKey>& objects);
