#pragma once

// The small copy of a document: its header line(s), every object of its
// current revision in file order (each the document's own bytes, or a
// replacement text), then one new cross-reference section and trailer. Knows
// nothing of the run, the walk or the file system: it lays the output out as
// pieces (ranges of the input and texts) that the file buffer then writes
// (FileAccess::SaveAssembled).
//
//   CompactDocument doc;                       // filled from the walk
//   CompactLayout layout = LayOutCompact(doc); // pieces, offsets, size
//   buffer.SaveAssembled(path, layout.pieces);
#include <cstdint>
#include <string>
#include <vector>

#include "io/Fileaccess.h"

// One object of the copy, in file order: a replacement text, or the input's
// bytes with a text before and after them where the object is mended (a
// stream's /Length).
struct CompactObject {
    int64_t number = 0;
    int32_t generation = 0;
    int32_t from = 0, to = 0;  // the input's bytes [from, to), when replacement is -1
    int32_t replacement = -1;  // an index into CompactDocument::replacements
    int32_t head = -1;         // the same for a text before the copied bytes
    int32_t tail = -1;         // and after them
    bool lineEnd = false;      // a line end is written after the copied bytes
};

// An object that lives in an object stream: one of the input's (copied whole
// as an object of its own) or one the copy writes.
struct CompactMember {
    int64_t number = 0;
    int64_t stream = 0;  // the object stream's number
    int64_t index = 0;   // its place in the stream
};

struct CompactDocument {
    CompactObject header;                   // the header line(s): number and generation unused
    std::vector<CompactObject> objects;     // in the order they are written
    std::vector<std::string> replacements;  // whole texts, "N G obj" through "endobj" and a line end
    std::vector<CompactMember> members;
    bool streamStyle = false;  // a cross-reference stream rather than a table
    int64_t size = 0;          // the new /Size at least (object numbers below it are listed)
    // Trailer entries, as the input writes their values; empty ones are left out.
    std::string root, info, id, encrypt;
};

struct CompactLayout {
    std::vector<OutputPiece> pieces;  // neighbouring copied ranges in one piece each
    int64_t size = 0;                 // the output's length
    int64_t xrefOffset = 0;           // where the new section starts
    int64_t trailerSize = 0;          // the new /Size
    std::vector<int64_t> offsets;     // each object's offset in the output, in the order of objects
};

// Lays the copy out. Offsets count from the output's first byte, the header's.
CompactLayout LayOutCompact(const CompactDocument& doc);
