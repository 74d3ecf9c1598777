// The update's facts taken from the cross-reference data in one step.
#include "run/TrailerFacts.h"

#include <algorithm>

#include "document/XrefReader.h"

TrailerFacts FactsOf(const XrefDocument& xref, bool repaired) {
    TrailerFacts facts;
    facts.XrefRepaired = repaired;
    facts.XrefBase = xref.headerBase;
    facts.XrefOffset = static_cast<int32_t>(std::max<int64_t>(xref.lastSection, 0));
    // A complete section lists objects in object streams only in the stream style.
    facts.XrefIsStream = xref.style == XrefStyle::Stream && !repaired;
    if (repaired)
        for (const auto& [number, entry] : xref.entries)
            facts.XrefIsStream = facts.XrefIsStream || entry.kind == XrefEntry::InStream;
    facts.HasSize = xref.trailer.hasSize;
    // A Size beyond any object number a reader accepts tells nothing: the
    // numbers in use decide then.
    facts.TrailerSize =
        xref.trailer.size <= XrefReader::MaxObjectNumber + 1 ? static_cast<int32_t>(xref.trailer.size) : 0;
    facts.HighestNumber = xref.highestNumber;
    facts.RootRef = xref.trailer.root;
    facts.InfoRef = xref.trailer.info;
    facts.IdText = xref.trailer.id;
    return facts;
}

int64_t FirstUnusedNumber(const TrailerFacts& facts, const std::vector<ObjectKey>& objects) {
    // Above every number the cross-reference uses, whatever /Size says.
    int64_t first = std::max<int64_t>(facts.TrailerSize, facts.HighestNumber + 1);
    for (ObjectKey key : objects) first = std::max<int64_t>(first, object_key::Number(key) + 1);
    return first;
}
