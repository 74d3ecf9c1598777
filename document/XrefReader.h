#pragma once

// Reads a document's cross-reference data: the chain of sections that the
// last "startxref" begins (classic tables, cross-reference streams and hybrid
// files, every /Prev revision), or, for a damaged document, the lexical
// reading that repairing readers use. Knows nothing of the run, its messages
// or the platform: it reads bytes through ByteSource and returns plain facts.
//
//   XrefReader reader(file);
//   XrefDocument doc = reader.Read();          // the chain from startxref
//   if (!doc.Sound()) doc = reader.Repair();   // every header; the last one wins
//   doc.entries[n]                             // where object n lives now
//   doc.Position(n)                            // its "n g obj" in the file, or -1
//   reader.ReadObjectStream(doc, s, stream)    // the objects of object stream s
//
// Offsets in entries are as the document writes them, relative to the
// header base (where "%PDF-" starts); positions are byte indexes into the
// file (base + offset).
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "io/ByteSource.h"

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
    std::string root;   // "n g R", empty when absent or not a reference
    std::string info;   // "n g R" or the direct dictionary's text, empty when absent
    std::string id;     // the /ID array's text, empty when absent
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
    bool repaired = false;     // entries come from the lexical reading (members of
                               // object streams included)
    int sections = 0;          // sections read
    std::map<int64_t, XrefEntry> entries;  // current entry per object number
    std::vector<int32_t> olderHeaders;     // positions of definitions that later ones replaced
    std::set<int64_t> sectionObjects;      // numbers of the cross-reference streams read
    int64_t highestNumber = 0;             // the highest object number any section names
    std::vector<MisfitStream> misfitStreams;  // (lexical reading) current ones, in file order
    XrefTrailer trailer;
    uint32_t damage = 0;
    // Encryption: turns the raw data of stream object (number, generation)
    // into its plain data, false when it cannot; unset when the document is
    // not encrypted (or cannot be opened). Object streams are read through it.
    std::function<bool(int64_t, int64_t, std::string&)> decryptStream;
    // Encryption: the text of a value read from object (number, generation)
    // in the file with its strings decrypted (written as hex strings); set
    // and unset with decryptStream. An object stream's members hold plain
    // strings already.
    std::function<std::string(int64_t, int64_t, const std::string&)> decryptStrings;

    // The chain was read and leads to every object: an update may be chained
    // to it. StartxrefOff alone is sound (lastSection holds the corrected offset).
    bool Sound() const { return style != XrefStyle::None && (damage & ~static_cast<uint32_t>(StartxrefOff)) == 0; }
    // The position of object number's current "n g obj", -1 when it has none in the file.
    int32_t Position(int64_t number) const;
};

// The objects of one object stream: each member's number and its bytes.
struct ObjectStream {
    std::vector<std::pair<int64_t, std::string>> members;
};

class XrefReader {
public:
    explicit XrefReader(ByteSource& file) : file_(file) {}

    // Object numbers above this are not read (the largest a reader accepts).
    static constexpr int64_t MaxObjectNumber = 8388607;
    // Sections followed at most through /Prev and /XRefStm.
    static constexpr int MaxSections = 4096;

    // Every entry in use must lead to its object's header ("n g obj" with its
    // number and generation), or damage has EntriesMiss. Without checkHeaders
    // only the offsets are checked, not the bytes there: the caller then reads
    // each header (the entries of sectionObjects excepted, which no reader
    // needs) and sets EntriesMiss where one does not match.
    XrefDocument Read(bool checkHeaders = true);
    XrefDocument Repair();

    // Decodes the stream object whose "n g obj" is at position (Flate and
    // PNG predictors, or no filter); false when it cannot be read.
    bool ReadStream(const XrefDocument& doc, int32_t position, std::string& data);
    // The same stream's dictionary text and its data as stored (not decoded).
    bool ReadRawStream(const XrefDocument& doc, int32_t position, std::string& dictionary, std::string& data);
    // Object stream number's members; false when it is not one or cannot be read.
    bool ReadObjectStream(const XrefDocument& doc, int64_t number, ObjectStream& stream);

private:
    ByteSource& file_;
};
