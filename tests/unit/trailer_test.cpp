// Reading the document's cross-reference data for the update, and the
// documents that are refused there.
#include <gtest/gtest.h>

#include "common/Settings.h"
#include "run/EngineTexts.h"
#include "tests/unit/engine_support.h"
#include "tests/unit/pdf_template.h"

namespace {

using Trailer = EngineTest;

// A classic document of two objects whose trailer holds keys.
std::string Classic(const std::string& keys, const std::string& junk = "") {
    // The offsets are worked out before junk goes in front, so they count from the %PDF header and
    // not from the start of the file. With the 19 bytes of an HTTP status line and its blank line
    // as junk, each one is 19 short of the true file position, which is the base the reader has to
    // find.
    return junk + FillPdfTemplate("%PDF-1.4\n{{object 1 0}}\n<</Type/Catalog>>\nendobj\n{{object 2 0}}\n"
                                  "<</Title(t)>>\nendobj\n{{xref}}trailer\n<<" + keys + ">>\n{{startxref}}\n%%EOF\n")
                      .bytes;
}

// The same objects with a cross-reference stream (object 3) holding keys.
std::string Stream(const std::string& keys) {
    // The keys given here hold no /Size, yet the test expects 4 from such a document: the template
    // adds it, counting objects 0 to 3 with the stream itself as object 3.
    return FillPdfTemplate("%PDF-1.5\n{{object 1 0}}\n<</Type/Catalog>>\nendobj\n{{object 2 0}}\n"
                           "<</Title(t)>>\nendobj\n{{xrefstream 3 " + keys + "}}\n{{startxref}}\n%%EOF\n")
        .bytes;
}

// The expected messages are built from the engine's own texts, so a reworded message does not
// break the tests; only the placeholder for the path is filled in.
std::string FileText(const char* text, const std::string& path) {
    return TPdfText::ReplaceAll(text, engine_texts::FilePlaceholder, path);
}

TEST_F(Trailer, ReadsTheFactsOfTheLastSection) {
    // References are expected in one normal form, so "2\n0\nR" reads as "2 0 R", while an /ID
    // array comes back byte for byte, with the bracket and the escaped parenthesis inside its
    // strings. "7 0 Rx" is no reference and leaves the info empty. A /Size that is absent or a
    // string gives 0.
    struct Case {
        std::string document;
        bool stream;
        int32_t size;
        std::string root, info, id;
        int32_t base;
    } cases[] = {
        {Classic("/Size 3/Root 1 0 R/Info 2 0 R"), false, 3, "1 0 R", "2 0 R", "", 0},
        {Classic("/Type /X/Size 3/Root 1 0 R"), false, 3, "1 0 R", "", "", 0},  // keys right after a name
        {Classic("/Size 3/Root 1 0 R/ID [ (a]b\\)c) (d(e)f) ]"), false, 3, "1 0 R", "", "[ (a]b\\)c) (d(e)f) ]", 0},
        {Classic("/Size 3/Root 1 0 R/Info\n2\n0\nR/ID[<AB12><cd34>]"), false, 3, "1 0 R", "2 0 R", "[<AB12><cd34>]", 0},
        // A direct /Info dictionary is carried over as it stands.
        {Classic("/Size 3/Root 1 0 R/Info<</Title(x 1 0 R)>>"), false, 3, "1 0 R", "<</Title(x 1 0 R)>>", "", 0},
        {Classic("/Size 3/Root 1 0 R/Info 7 0 Rx"), false, 3, "1 0 R", "", "", 0},
        {Classic("/Size 3/Root 1 0 R", "HTTP/1.0 200 OK\r\n\r\n"), false, 3, "1 0 R", "", "", 19},
        {Stream("/Root 1 0 R/Info 2 0 R"), true, 4, "1 0 R", "2 0 R", "", 0},
        // No usable Size: the numbers the cross-reference names serve (FirstUnusedNumber).
        {Classic("/Root 1 0 R"), false, 0, "1 0 R", "", "", 0},
        {Classic("/Size (h)/Root 1 0 R"), false, 0, "1 0 R", "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        Load(c.document);
        ASSERT_TRUE(ReadLastTrailer());
        // The first "xref" in a classic document is the table, since "startxref" comes after it;
        // in the stream style the section is the object itself.
        const std::size_t section = c.document.find(c.stream ? "3 0 obj" : "xref");
        // The offset is kept relative to the header, as the document writes it, so the junk in
        // front is taken off the position found in the file.
        EXPECT_EQ(Facts().XrefOffset, static_cast<int32_t>(section) - c.base);
        EXPECT_EQ(Facts().XrefBase, c.base);
        EXPECT_EQ(Facts().XrefIsStream, c.stream);
        EXPECT_FALSE(Facts().XrefRepaired);
        EXPECT_EQ(Facts().TrailerSize, c.size);
        EXPECT_EQ(Facts().RootRef, c.root);
        EXPECT_EQ(Facts().InfoRef, c.info);
        EXPECT_EQ(Facts().IdText, c.id);
        EXPECT_TRUE(boxes.empty());
    }
}

TEST_F(Trailer, RefusesDocumentsItCannotUpdate) {
    // One object with neither a table nor a startxref: a document built on this can only be read
    // by scanning for its objects, which leads to the refusals for damaged files.
    const std::string objects = "%PDF-1.4\n1 0 obj\n<</Type/Catalog>>\nendobj\n";
    struct Case {
        const char* name;
        std::string document;
        std::string message;
    } cases[] = {
        {"encrypted", Classic("/Size 3/Root 1 0 R/Encrypt 2 0 R"), FileText(engine_texts::EncryptedText, "{in}")},
        {"encrypted, key after a name", Classic("/Size 3/Root 1 0 R/Type /X/Encrypt<</V 2>>"),
         FileText(engine_texts::EncryptedText, "{in}")},
        {"encrypted stream style", Stream("/Root 1 0 R/Encrypt 2 0 R"), FileText(engine_texts::EncryptedText, "{in}")},
        {"encrypted and damaged", objects + "trailer\n<</Root 1 0 R/Encrypt 1 0 R>>\n",
         FileText(engine_texts::EncryptedText, "{in}")},
        {"no Root", Classic("/Size 3"), FileText(engine_texts::NoRootText, "{in}")},
        {"empty", "", FileText(engine_texts::EmptyFileText, "{in}")},
        {"not a PDF", "Hello, world.\n", FileText(engine_texts::NotPdfText, "{in}")},
        {"damaged, no trailer", objects, FileText(engine_texts::NoTrailerText, "{in}")},
        {"damaged, no catalogue", objects + "trailer\n<</Root 9 0 R>>\nstartxref\n3\n%%EOF\n",
         FileText(engine_texts::DamagedNoRootText, "{in}")},
        {"damaged, an object stream that cannot be read",
         objects + "2 0 obj\n<</Type/ObjStm/N 1/First 4/Filter/FlateDecode/Length 4>>stream\njunk\nendstream\n"
                   "endobj\ntrailer\n<</Root 1 0 R>>\n",
         FileText(engine_texts::DamagedCompressedText, "{in}")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one fixture, so messages of the case before would spoil the count of
        // exactly one.
        boxes.clear();
        Load(c.document);
        // The path is the same word the expected messages were filled with, so the two texts can
        // be compared whole.
        pdf.InputPath = "{in}";
        EXPECT_FALSE(ReadLastTrailer());
        EXPECT_EQ(pdf.Buffer, nullptr);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.message);
        EXPECT_EQ(boxes[0].caption, "Veltrum");
        EXPECT_EQ(boxes[0].flags, 0x10u);

        // Without replacement only a file that is no PDF at all is refused.
        const bool noPdf = c.message == FileText(engine_texts::EmptyFileText, "{in}") ||
                           c.message == FileText(engine_texts::NotPdfText, "{in}");
        // The second pass loads the same document with replacement off. Encrypted, rootless and
        // damaged documents are then accepted without a message and keep their buffer; the empty
        // file and the one that is no PDF still fail with one message.
        boxes.clear();
        Load(c.document);
        pdf.InputPath = "{in}";
        pdf.ReplaceMode = ReplaceNone;
        EXPECT_EQ(ReadLastTrailer(), !noPdf);
        EXPECT_EQ(pdf.Buffer != nullptr, !noPdf);
        EXPECT_EQ(boxes.size(), noPdf ? 1u : 0u);
        // Replacement is switched on again for the first pass of the next case, which expects a
        // refusal.
        pdf.ReplaceMode = ReplaceGrayBox;
    }
}

// A chain that cannot be trusted is replaced by the lexical reading; the
// update then lists every object.
TEST_F(Trailer, RepairsADamagedChain) {
    std::string good = Classic("/Size 3/Root 1 0 R/Info 2 0 R");
    // Cutting at the last "startxref" keeps the table and the trailer dictionary, so /Root and
    // /Info can still be found; only the way to the table is lost. The tails then give no
    // startxref, one without a number, and one whose offset 1 lies inside the header line.
    std::string body = good.substr(0, good.rfind("startxref"));
    for (std::string tail : {"", "startxref\n%%EOF\n", "startxref\n1\n%%EOF\n"}) {
        SCOPED_TRACE(tail);
        Load(body + tail);
        ASSERT_TRUE(ReadLastTrailer());
        EXPECT_TRUE(Facts().XrefRepaired);
        EXPECT_FALSE(Facts().XrefIsStream);
        EXPECT_EQ(Facts().RootRef, "1 0 R");
        EXPECT_EQ(Facts().InfoRef, "2 0 R");
        EXPECT_EQ(doc->found.headers.size(), 2u);
    }
    // Objects in an object stream are listed too, which only a stream section can.
    const std::string members = "1 0 <</Type/Catalog>>";
    // The pair "1 0 " takes four bytes, hence /First 4: object 1 starts right behind it. Offset 7
    // falls within the nine bytes of the header line, so the chain fails at once. The
    // cross-reference stream is empty and names no objects, but its dictionary still supplies
    // /Root.
    Load("%PDF-1.5\n2 0 obj\n<</Type/ObjStm/N 1/First 4/Length " + std::to_string(members.size()) + ">>stream\n" +
         members + "\nendstream\nendobj\n3 0 obj\n<</Type/XRef/Root 1 0 R/Size 9/W[1 2 1]/Length 0>>stream\n\n"
         "endstream\nendobj\nstartxref\n7\n%%EOF\n");
    ASSERT_TRUE(ReadLastTrailer());
    EXPECT_TRUE(Facts().XrefRepaired);
    EXPECT_TRUE(Facts().XrefIsStream);
    EXPECT_EQ(doc->xref.entries.at(1).kind, XrefEntry::InStream);
    EXPECT_EQ(Facts().RootRef, "1 0 R");
}

// A chain that reads well but whose entries do not lead to their objects'
// headers is repaired as well; the cross-reference stream's own entry need
// not lead anywhere.
TEST_F(Trailer, RepairsAChainWhoseEntriesMissTheirHeaders) {
    const std::string good = Classic("/Size 3/Root 1 0 R/Info 2 0 R");
    // The table's row of object n (the rows are 20 bytes each).
    auto row = [&](int n) { return good.find("xref\n0 3\n") + 9 + 20 * static_cast<std::size_t>(n); };
    // The 18 characters are the ten-digit offset, the five-digit generation, the letter and the
    // two blanks between them. The two-byte line end stays and the length does not change, so
    // startxref and the other rows remain right.
    auto withRow = [&](int n, const std::string& text) { return std::string(good).replace(row(n), 18, text); };
    const std::string first = good.substr(row(1), 10);
    const std::string second = good.substr(row(2), 10);
    // Three bytes before the header of object 2 lies the end of object 1, where no header starts.
    // The conversion drops the leading zeros, so they are put back to fill ten digits: 42 would
    // become 0000000039.
    std::string early = std::to_string(std::stol(second) - 3);
    early.insert(0, 10 - early.size(), '0');
    // In each damaged case startxref, the table's layout and the trailer stay readable, so only
    // comparing an entry with the number and generation in the header it points to can show the
    // fault.
    struct Case {
        const char* name;
        std::string document;
        bool repaired;
    } cases[] = {
        {"sound", good, false},
        {"the entries swapped", withRow(1, second + " 00000 n").replace(row(2), 10, first), true},
        {"another generation", withRow(1, first + " 00001 n"), true},
        {"two entries, one header", withRow(2, first + " 00000 n"), true},
        {"an offset between objects", withRow(2, early + " 00000 n"), true},
        {"stream style, its own entry unchecked", Stream("/Root 1 0 R/Info 2 0 R"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.document);
        ASSERT_TRUE(ReadLastTrailer());
        EXPECT_EQ(Facts().XrefRepaired, c.repaired);
        EXPECT_EQ(Facts().RootRef, "1 0 R");
        // Two headers are demanded only after a repair, which scans the whole file; for a sound
        // chain the count is compared with itself and says nothing.
        EXPECT_EQ(doc->found.headers.size(), c.repaired ? 2u : doc->found.headers.size());
        EXPECT_TRUE(boxes.empty());
    }
}

}  // namespace
