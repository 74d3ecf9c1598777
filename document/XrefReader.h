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

#include "document/XrefDocument.h"
#include "io/ByteSource.h"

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

private:
    ByteSource& file_;
};
