#pragma once

// What a document's cross-reference data says: where each object's current
// definition lives (at an offset in the file, or as a member of an object
// stream), which headers belong to older revisions, the last trailer's
// entries, and what was found damaged. XrefReader fills it; the object store,
// the walk and the writers read it.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

struct XrefEntry {
    enum Kind : uint8_t { Free, InFile, InStream };
    Kind kind = Free;
    int64_t offset = 0;      // InFile: offset of "n g obj"; InStream: the object stream's number
    int64_t generation = 0;  // InFile, Free: the generation; InStream: the index in the stream
};

enum class XrefStyle { None, Table, Stream };

// What the reading found wrong, one bit each.
enum XrefDamage : uint32_t {
    NoStartxref = 1 << 0,        // no "startxref" keyword, or no offset after it
    SectionMissing = 1 << 1,     // nothing readable at (or near) the offset startxref names
    StartxrefOff = 1 << 2,       // the section was found a few bytes away (corrected, still sound)
    SectionBroken = 1 << 3,      // a table or stream that cannot be read to its end
    PrevBroken = 1 << 4,         // a /Prev or /XRefStm that leads nowhere or back into the chain
    EntriesMiss = 1 << 5,        // entries whose offsets do not lead to their objects
    RootMissing = 1 << 6,        // the catalogue the trailer names is not in the cross-reference
    NoTrailer = 1 << 7,          // (lexical reading) no trailer dictionary in the file
    CompressedObjects = 1 << 8,  // (lexical reading) an object stream that cannot be read
};

struct XrefTrailer {
    bool hasSize = false;
    int64_t size = 0;
    std::string root;  // "n g R", empty when absent or not a reference
    std::string info;  // "n g R" or the direct dictionary's text, empty when absent
    std::string id;    // the /ID array's text, empty when absent
    bool encrypt = false;
    std::string encryptValue;  // encryption: the /Encrypt value's text ("N G R" or "<<...>>")
};

// (lexical reading) A stream object whose /Length does not lead to its
// "endstream": where its bytes stand.
struct MisfitStream {
    int64_t number;
    int32_t header;     // "n g obj"
    int32_t dictStart;  // "<<"
    int32_t dictEnd;    // after ">>"
    int32_t dataStart;  // after "stream" and its line end
    int32_t dataEnd;    // before the line end that precedes "endstream"
};

struct XrefDocument {
    int32_t fileSize = 0;
    bool hasHeader = false;    // "%PDF-" found near the start
    int32_t headerBase = 0;    // where "%PDF-" starts (0 without one)
    int64_t startxref = -1;    // the number after the last "startxref", -1 when unread
    int64_t lastSection = -1;  // the offset of the section read first (startxref, corrected)
    XrefStyle style = XrefStyle::None;
    bool repaired = false;                    // entries come from the lexical reading (members of
                                              // object streams included)
    int sections = 0;                         // sections read
    std::map<int64_t, XrefEntry> entries;     // current entry per object number
    std::vector<int32_t> olderHeaders;        // positions of definitions that later ones replaced
    std::set<int64_t> sectionObjects;         // numbers of the cross-reference streams read
    int64_t highestNumber = 0;                // the highest object number any section names
    std::vector<MisfitStream> misfitStreams;  // (lexical reading) current ones, in file order
    XrefTrailer trailer;
    uint32_t damage = 0;
    // The chain was read and leads to every object: an update may be chained
    // to it. StartxrefOff alone is sound (lastSection holds the corrected offset).
    bool Sound() const { return style != XrefStyle::None && (damage & ~static_cast<uint32_t>(StartxrefOff)) == 0; }
    // The position of object number's current "n g obj", -1 when it has none in the file.
    int32_t Position(int64_t number) const {
        auto it = entries.find(number);
        if (it == entries.end() || it->second.kind != XrefEntry::InFile) return -1;
        const int64_t position = headerBase + it->second.offset;
        return position >= 0 && position < fileSize ? static_cast<int32_t>(position) : -1;
    }
};
