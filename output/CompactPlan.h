#pragma once

// What the small copy keeps of a document and where each kept object's bytes
// are: every object of the current revision that stands in the file, from
// its "N G obj" through its "endobj", in file order; the members of object
// streams (kept whole); the header line(s); the trailer's entries. Left out:
// the document's own cross-reference streams (the copy gets a new section)
// and a linearization parameter dictionary (it would describe another file).
// Built on the cross-reference data alone, read through the object store.
//
//   CompactPlan plan(store);
//   if (!plan.Locate()) ... plan.Reason() ...   // an object's end not found
//   CompactDocument doc = plan.Document(replacements, extra);
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "document/ObjectStore.h"
#include "io/ByteSource.h"
#include "output/CompactWriter.h"

class CompactPlan {
public:
    explicit CompactPlan(ObjectStore& store) : store_(store), file_(store.File()), xref_(store.Xref()) {}

    // Finds each kept object's extent: a stream's where its /Length says,
    // any other's after its value; "endobj" must follow. False, with
    // Reason(), where it does not, or nothing can be kept.
    bool Locate();
    const std::string& Reason() const { return reason_; }

    // The copy's description: replacements by object number (whole texts,
    // "N G obj" through "endobj" and a line end) take the place of the
    // objects' own bytes; extra objects (whole texts too) follow the last.
    CompactDocument Document(const std::map<int64_t, std::string>& replacements,
                             const std::vector<std::pair<int64_t, std::string>>& extra) const;

    // The first object number above every number the copy uses.
    int64_t FirstUnusedNumber() const;

    // Object number as the nothing mode writes it in the copy: its own
    // header and dictionary with the direct /Subtype /Image renamed /NoImg,
    // no stream data; false when that dictionary cannot be read. A kept
    // object's dictionary is where Locate found it.
    bool DictionaryWithoutData(int64_t number, std::string& text);

    // Bytes the copy keeps of the input (the header and the copied objects).
    int64_t KeptBytes() const;

private:
    struct Kept {
        int64_t number;
        int32_t generation;
        int32_t from, to;
        bool lineEnd;
        int32_t dictStart, dictEnd;  // its dictionary ("<<" up to after ">>"), or -1
    };
    // The end of the object at position (after "endobj" and one line end),
    // -1 when it cannot be found before limit; lineEnd tells whether the
    // line end was found, dictStart and dictEnd where its dictionary is
    // (-1 for another value).
    int32_t ObjectEnd(int32_t position, int32_t limit, bool& lineEnd, int32_t& dictStart, int32_t& dictEnd);
    bool IsLinearizationDictionary(int32_t position, int32_t limit);

    ObjectStore& store_;
    ByteSource& file_;
    const XrefDocument& xref_;
    std::string reason_;
    CompactObject header_;
    std::string headerText_;  // a header of its own, for a document without one
    std::vector<Kept> kept_;
    std::vector<CompactMember> members_;
};
