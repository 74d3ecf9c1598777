// The object store: objects by number in the file and in object streams
// (those the small copy writes among them), indirect lengths, streams raw and
// decoded, and what it refuses to read.
#include <gtest/gtest.h>

#include <string>

#include "document/ObjectStore.h"
#include "document/XrefReader.h"
#include "io/ByteSource.h"
#include "output/ObjectStreams.h"
#include "tests/unit/pdf_template.h"

namespace {

// Object 3 holds the length of stream 4 (hex-coded "BT ET"); object stream 5
// holds object 6 (a dictionary) and object 7 (a number); stream 8's /Length
// misses its "endstream".
const char* const Document =
    "%PDF-1.5\n"
    "{{object 1 0}}\n<</Type/Catalog/Pages 2 0 R>>\nendobj\n"
    "{{object 2 0}}\n[1 0 R (a string) /Name]\nendobj\n"
    "{{object 3 0}}\n{{streamlen}}\nendobj\n"
    "{{object 4 0}}\n<</Length 3 0 R/Filter/ASCIIHexDecode>>\nstream\n42 54 20 45 54>\nendstream\nendobj\n"
    "{{object 5 0}}\n<</Type/ObjStm/N 2/First 9/Length {{streamlen}}>>\nstream\n6 0 7 13 <</A 6 0 R>> "
    "17\nendstream\nendobj\n"
    "{{object 8 0}}\n<</Length 2>>\nstream\nlonger data\nendstream\nendobj\n"
    "{{xref}}trailer\n<</Size 9/Root 1 0 R>>\n{{startxref}}\n%%EOF\n";

class Store : public ::testing::Test {
protected:
    void SetUp() override {
        file = std::make_unique<MemorySource>(FillPdfTemplate(Document).bytes);
        xref = XrefReader(*file).Read();
        ASSERT_TRUE(xref.Sound()) << xref.damage;
        // The members of object stream 5, as a cross-reference stream lists them.
        xref.entries[6] = {XrefEntry::InStream, 5, 0};
        xref.entries[7] = {XrefEntry::InStream, 5, 1};
        store = std::make_unique<ObjectStore>(*file, xref);
    }
    std::unique_ptr<MemorySource> file;
    XrefDocument xref;
    std::unique_ptr<ObjectStore> store;
};

TEST_F(Store, ReadsObjectsWhereverTheyLive) {
    EXPECT_EQ(store->Value(1), "<</Type/Catalog/Pages 2 0 R>>");
    EXPECT_EQ(store->Value(2), "[1 0 R (a string) /Name]");
    EXPECT_EQ(store->Value(4), "<</Length 3 0 R/Filter/ASCIIHexDecode>>");  // a stream's dictionary
    EXPECT_EQ(store->Value(6).rfind("<</A 6 0 R>>", 0), 0u);                // a member, whole
    EXPECT_EQ(store->Value(9), "");                                         // no such object
    syntax::Entries catalog;
    ASSERT_TRUE(store->Dictionary("1 0 R", catalog));
    EXPECT_EQ(*syntax::Find(catalog, "Pages"), "2 0 R");
    EXPECT_EQ(store->Array("2 0 R").size(), 3u);
    EXPECT_EQ(store->Generation(4), 0);

    int64_t value = 0;
    EXPECT_TRUE(store->Integer(3, value));
    EXPECT_EQ(value, 15);
    EXPECT_TRUE(store->Integer(7, value));
    EXPECT_EQ(value, 17);
    EXPECT_FALSE(store->Integer(1, value));
}

TEST_F(Store, ReadsStreamsRawAndDecoded) {
    std::string dictionary, data;
    ASSERT_TRUE(store->RawStream(4, dictionary, data));
    EXPECT_EQ(data, "42 54 20 45 54>");
    ASSERT_TRUE(store->StreamData(4, data));
    EXPECT_EQ(data, "BT ET");
    // A /Length that does not lead to "endstream": the data up to it.
    StreamSpan span;
    ASSERT_TRUE(store->LocateStream(xref.Position(8), span));
    EXPECT_FALSE(span.lengthRight);
    EXPECT_EQ(file->Text().substr(span.dataStart, span.dataEnd - span.dataStart), "longer data");
    EXPECT_FALSE(store->StreamData(1, data));  // no stream
}

TEST_F(Store, ReadsEachObjectStreamOnce) {
    const ObjectStream* stream = store->ObjectStreamOf(5);
    ASSERT_TRUE(stream);
    ASSERT_EQ(stream->members.size(), 2u);
    EXPECT_EQ(stream->members[1].first, 7);
    EXPECT_EQ(store->ObjectStreamOf(5), stream);
    EXPECT_EQ(*store->Member(7), "17");
    EXPECT_EQ(store->Member(1), nullptr);
    EXPECT_EQ(store->ObjectStreamOf(4), nullptr);  // a stream, but no object stream
}

// An object stream the small copy writes reads back as it was written:
// every member's value, a comment in one that runs to its line's end and a
// value that is one token among them.
TEST(ObjectStreams, TheStoreReadsBackWhatTheWriterPacks) {
    const std::vector<PackedObject> members = {{4, "<</Type/Pages/Kids[3 0 R % the only page\n]/Count 1>>"},
                                               {9, "17"},
                                               {12, "[(a) 4 0 R % ends here"},
                                               {13, "(text)"}};
    const std::string pdf = "%PDF-1.5\n" + ObjectStreamText(20, members, StandardSecurity());
    const std::string head = "20 0 obj\n<</Type/ObjStm/N 4/First ";
    ASSERT_EQ(pdf.compare(9, head.size(), head), 0) << pdf;
    MemorySource file(pdf);
    XrefDocument xref;
    xref.fileSize = file.Size();
    xref.entries[20] = {XrefEntry::InFile, 9, 0};
    for (std::size_t i = 0; i < members.size(); ++i)
        xref.entries[members[i].number] = {XrefEntry::InStream, 20, static_cast<int64_t>(i)};
    ObjectStore store(file, xref);
    const ObjectStream* stream = store.ObjectStreamOf(20);
    ASSERT_TRUE(stream);
    ASSERT_EQ(stream->members.size(), members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
        EXPECT_EQ(stream->members[i].first, members[i].number);
        EXPECT_EQ(stream->members[i].second, members[i].value + "\n");
    }
    int64_t value = 0;
    EXPECT_TRUE(store.Integer(9, value));
    EXPECT_EQ(value, 17);
}

TEST_F(Store, AnEntryThatMissesItsHeaderLeadsNowhere) {
    xref.entries[2].offset = xref.entries[1].offset;  // "1 0 obj" where object 2 should be
    ObjectStore misled(*file, xref);
    EXPECT_EQ(misled.Value(2), "");
    int64_t value = 0;
    xref.entries[3].offset = xref.entries[1].offset;
    EXPECT_FALSE(ObjectStore(*file, xref).Integer(3, value));
}

}  // namespace
