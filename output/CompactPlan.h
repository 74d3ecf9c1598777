#pragma once

// What the small copy keeps of a document and where each kept object's bytes
// are: every object of the current revision that stands in the file, from
// its "N G obj" through its "endobj", in file order; the members of object
// streams (kept whole); the header line(s); the trailer's entries. Left out:
// the document's own cross-reference streams (the copy gets a new section)
// and a linearization parameter dictionary (it would describe another file).
// Objects that need not stand on their own go into new object streams, their
// values as they are. Built on the cross-reference data alone (the repaired
// one of a damaged document), read through the object store.
//
//   CompactPlan plan(store);
//   if (!plan.Locate()) ... plan.Reason() ...
//   if (plan.Unlocated(replacements) >= 0) ...     // a kept object's end not found
//   CompactDocument doc = plan.Document(replacements, extra);
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "document/ObjectStore.h"
#include "io/ByteSource.h"
#include "output/CompactWriter.h"

class CompactPlan {
public:
    explicit CompactPlan(ObjectStore& store) : store_(store), file_(store.File()), xref_(store.Xref()) {}

    // Finds each kept object's extent: a stream's where its /Length says,
    // or else where its "endstream" stands before the next object (the
    // stream is then written with the right /Length); any other's after its
    // value; "endobj" must follow. An object whose end is not found is noted:
    // a replaced picture needs only its start. False, with Reason(), where
    // two objects are listed at one place, or nothing can be kept.
    bool Locate();
    const std::string& Reason() const { return reason_; }

    // The first kept object that replacements leave as it is and whose end
    // was not found, -1 when there is none: the copy cannot be made then.
    int64_t Unlocated(const std::map<int64_t, std::string>& replacements) const;

    // The copy's description: replacements by object number (whole texts,
    // "N G obj" through "endobj" and a line end) take the place of the
    // objects' own bytes; extra objects (whole texts too) follow the last;
    // then the object streams that hold the kept objects that may be packed
    // (any but streams, objects of another generation than 0, the encryption
    // dictionary and the objects its values name, the values of streams'
    // /Length, and an encrypted document's signatures), numbered above every
    // other object.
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
        int64_t number = 0;
        int32_t generation = 0;
        int32_t from = 0, to = -1;               // to: -1 where the end was not found
        bool lineEnd = false;                    // a line end is written after the copied bytes
        int32_t dictStart = -1, dictEnd = -1;    // its dictionary ("<<" up to after ">>"), or -1
        int32_t lengthKeyEnd = -1;               // just after the dictionary's /Length key, or -1
        int32_t valueStart = -1, valueEnd = -1;  // any object but a stream: its value, or -1
        int32_t dataStart = -1, dataEnd = -1;    // a stream written with a new /Length: its data, or -1
        bool packed = false;                     // it goes into an object stream
    };
    // Finds the end of the object at position, before limit: kept.to (after
    // "endobj" and one line end) and where its parts are; false where it is
    // not found.
    bool FindEnd(int32_t position, int32_t limit, Kept& kept);
    // The same for the stream whose "stream" keyword ends at p.
    bool FindStreamEnd(int32_t p, int32_t limit, Kept& kept);
    // The value of the stream dictionary's /Length (an indirect one noted in
    // lengthObjects_), -1 when it has none that can be read.
    int64_t StreamLength(const Kept& kept);
    bool IsLinearizationDictionary(int32_t position, int32_t limit);
    // Marks the kept objects that may go into object streams.
    void ChoosePacked();
    // An object stream the copy writes: its number, its whole text, its members in order.
    struct PackedStream {
        int64_t number;
        std::string text;
        std::vector<int64_t> members;
    };
    // The object streams of the marked objects that replacements leave as
    // they are, in file order, numbered from firstNumber.
    std::vector<PackedStream> PackedStreams(const std::map<int64_t, std::string>& replacements,
                                            int64_t firstNumber) const;
    // The first number above the copy's own and the extra objects'.
    int64_t NextNumber(const std::vector<std::pair<int64_t, std::string>>& extra) const;
    // A packed object's value as its object stream holds it.
    std::string PackedValue(const Kept& kept) const;

    ObjectStore& store_;
    ByteSource& file_;
    const XrefDocument& xref_;
    std::string reason_;
    CompactObject header_;
    std::string headerText_;   // a header of its own, for a document without one
    int32_t versionEnd_ = -1;  // the end of a header version below 1.5, which object streams raise
    std::vector<Kept> kept_;
    std::vector<CompactMember> members_;
    std::set<int64_t> lengthObjects_;  // objects that hold the /Length of a stream
};
