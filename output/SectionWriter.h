#pragma once

// The one writer of cross-reference sections, for the incremental update and
// for the small copy alike: a classic table with its trailer, or a
// cross-reference stream (plain or Flate-compressed), listing either the
// given rows each in a subsection of its own (a section chained to the
// document's last one by /Prev) or every number from 0 up to /Size (a
// complete section), then "startxref" and "%%EOF". Every line ends with CR LF.
//
//   Section section;
//   section.style = Section::Table;
//   section.rows = {{12, 1, 7040, 0}};
//   section.entries = {{"Prev", "116"}, {"Root", "1 0 R"}, {"Size", "20"}};
//   WriteSection(section, [&](const std::string& text) { out.Append(text); });
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct SectionRow {
    int64_t number = 0;
    int type = 1;        // 0 free, 1 at an offset, 2 a member of an object stream
    int64_t second = 0;  // the offset, or the object stream's number
    int64_t third = 0;   // the generation, or the place in the object stream
};

struct Section {
    enum Style { Table, Stream };
    Style style = Table;
    // Complete: one subsection of every number below size, the rows in
    // place of their numbers (a later row wins) and free entries elsewhere.
    // Otherwise each row is a subsection of its own, in the given order.
    bool complete = false;
    std::vector<SectionRow> rows;
    int64_t size = 0;          // complete sections: the numbers listed
    int64_t offset = 0;        // where the section starts, as the document counts offsets
    int64_t streamNumber = 0;  // Stream: the stream object's own number (it lists itself last)
    int thirdWidth = 2;        // Stream: the third field's width, /W[1 4 thirdWidth]
    bool compress = false;     // Stream: the rows Flate-compressed
    // Stream, compressed: the second field as narrow as the offsets allow,
    // the rows deflated harder, and PNG-predicted (each row as its
    // difference from the one before) where that makes the data smaller.
    bool smallest = false;
    // The trailer's (or the stream dictionary's) entries in their order, as
    // key and value. The writer fills in the value of "Length", "Index",
    // "Filter" and "DecodeParms" (a stream's; the last only where the rows
    // are predicted) where they are listed with an empty value.
    std::vector<std::pair<std::string, std::string>> entries;
};

// Writes the section and the lines after it in pieces of at most about 64 KiB.
void WriteSection(const Section& section, const std::function<void(const std::string&)>& out);

// A classic table's 20-byte entry.
std::string TableEntry(int64_t offset, int64_t generation, char kind);
