// The one cross-reference section writer: complete sections as the small copy
// and a repaired document's update write them (the chained ones of an update
// are held to their bytes in writer_test.cpp).
#include <gtest/gtest.h>

#include <string>

#include "document/XrefReader.h"
#include "io/ByteSource.h"
#include "output/SectionWriter.h"
#include "syntax/Flate.h"

namespace {

std::string Written(const Section& section) {
    std::string out;
    WriteSection(section, [&](const std::string& text) { out += text; });
    return out;
}

TEST(SectionWriter, ACompleteTableListsEveryNumber) {
    Section section;
    section.complete = true;
    section.size = 5;
    section.offset = 900;
    // A later row wins; a member of an object stream has no place in a table.
    section.rows = {{1, 1, 15, 0}, {3, 1, 100, 2}, {3, 1, 200, 0}, {4, 2, 3, 0}, {7, 1, 5, 0}};
    section.entries = {{"Size", "5"}, {"Root", "1 0 R"}, {"Info", ""}, {"ID", "[<AB><CD>]"}};
    EXPECT_EQ(Written(section),
              "xref\r\n0 5\r\n"
              "0000000000 65535 f\r\n"
              "0000000015 00000 n\r\n"
              "0000000000 00000 f\r\n"
              "0000000200 00000 n\r\n"
              "0000000000 00000 f\r\n"
              "trailer\r\n<<\r\n/Size 5\r\n/Root 1 0 R\r\n/ID [<AB><CD>]\r\n>>\r\n"
              "startxref\r\n900\r\n%%EOF\r\n");
}

TEST(SectionWriter, ACompleteCompressedStreamListsItselfAndTheMembers) {
    Section section;
    section.style = Section::Stream;
    section.complete = true;
    section.compress = true;
    section.size = 5;
    section.streamNumber = 4;
    section.offset = 300;
    section.thirdWidth = 3;
    section.rows = {{1, 1, 15, 0}, {2, 2, 3, 70000}};
    section.entries = {{"Size", "5"}, {"Root", "1 0 R"}, {"Filter", ""}, {"Length", ""}};
    const std::string out = Written(section);
    const std::size_t data = out.find("stream\r\n") + 8, end = out.find("\r\nendstream\r\nendobj\r\n");
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(out.substr(0, out.find("/Length ")),
              "4 0 obj\r\n<<\r\n/Type/XRef\r\n/W[1 4 3]\r\n/Size 5\r\n/Root 1 0 R\r\n/Filter/FlateDecode\r\n");
    EXPECT_EQ(out.substr(out.find("/Length ") + 8, out.find("\r\n>>") - out.find("/Length ") - 8),
              std::to_string(end - data));
    std::string rows;
    ASSERT_TRUE(flate::Inflate(out.data() + data, end - data, 1 << 16, rows));
    EXPECT_EQ(rows, std::string("\x00\x00\x00\x00\x00\x00\xff\xff"   // 0: head of the free list
                                "\x01\x00\x00\x00\x0f\x00\x00\x00"   // 1: at 15
                                "\x02\x00\x00\x00\x03\x01\x11\x70"   // 2: member 70000 of stream 3
                                "\x00\x00\x00\x00\x00\x00\x00\x00"   // 3: free
                                "\x01\x00\x00\x01\x2c\x00\x00\x00",  // 4: the stream itself, at 300
                                40));
    EXPECT_EQ(out.substr(end), "\r\nendstream\r\nendobj\r\nstartxref\r\n300\r\n%%EOF\r\n");
}

// The small copy's section: the offsets' field as narrow as they allow, and
// long runs of members PNG-predicted, which makes them smaller; the
// cross-reference reader reads every row back. A few rows stay plain.
TEST(SectionWriter, TheSmallestStreamReadsBackAsItWasListed) {
    for (int members : {3, 3000}) {
        SCOPED_TRACE(members);
        Section section;
        section.style = Section::Stream;
        section.complete = true;
        section.compress = true;
        section.smallest = true;
        section.thirdWidth = 2;
        section.size = members + 3;
        section.streamNumber = members + 2;
        section.offset = 60000;
        section.rows = {{1, 1, 9, 0}};
        for (int i = 0; i < members; ++i) section.rows.push_back({i + 2, 2, 1, i});
        section.entries = {{"Size", std::to_string(section.size)},
                           {"Root", "2 0 R"},
                           {"Filter", ""},
                           {"DecodeParms", ""},
                           {"Length", ""}};
        const std::string written = Written(section);
        EXPECT_NE(written.find("/W[1 2 2]"), std::string::npos) << written.substr(0, 80);
        EXPECT_EQ(written.find("/Predictor 12") != std::string::npos, members > 3);
        // Placed at its offset in a file, the reader finds each row.
        MemorySource file(std::string(60000, ' ') + written);
        const XrefDocument xref = XrefReader(file).Read(false);
        ASSERT_EQ(xref.style, XrefStyle::Stream) << xref.damage;
        ASSERT_EQ(xref.entries.size(), static_cast<std::size_t>(members + 3));
        EXPECT_EQ(xref.entries.at(1).kind, XrefEntry::InFile);
        EXPECT_EQ(xref.entries.at(1).offset, 9);
        for (int i = 0; i < members; ++i) {
            const XrefEntry& entry = xref.entries.at(i + 2);
            EXPECT_EQ(entry.kind, XrefEntry::InStream);
            EXPECT_EQ(entry.offset, 1);
            EXPECT_EQ(entry.generation, i);
        }
        EXPECT_EQ(xref.entries.at(members + 2).offset, 60000);
    }
}

}  // namespace
