// Reading the last cross-reference section and its trailer, and the documents
// that are refused there.
#include <gtest/gtest.h>

#include "common/Settings.h"
#include "engine_support.h"
#include "main_tool/EngineTexts.h"

namespace {

using Trailer = EngineTest;

// A document whose last section is `section` followed by its startxref lines.
std::string WithSection(const std::string& section, const std::string& after = "\n%%EOF\n") {
    std::string body = "%PDF-1.4\n1 0 obj\n<</Type/Catalog>>\nendobj\n";
    return body + section + "\nstartxref\n" + std::to_string(body.size()) + after;
}

TEST_F(Trailer, ReadsTheFactsOfTheLastSection) {
    const std::string table = "xref\n0 1\n0000000000 65535 f \ntrailer\n";
    struct Case {
        std::string section;
        bool stream;
        int32_t size;
        std::string root, info, id;
    } cases[] = {
        {table + "<</Size 22/Root 1 0 R/Info 5 0 R>>", false, 22, "1 0 R", "5 0 R", ""},
        {table + "<</Size 3/Root 1 0 R>>", false, 3, "1 0 R", "", ""},  // no space before ">>"
        {table + "<< /Root 12 3 R /Size 13 /XRefStm 99 >>", false, 13, "12 3 R", "", ""},  // hybrid: still a table
        {"12 0 obj\n<</Type/XRef/Size 9/W[1 2 1]/Root 3 0 R/Filter/FlateDecode/Length 40>>stream\n",
         true, 9, "3 0 R", "", ""},
        {"XREF\n<</Size 4/Root 1 0 R>>", true, 4, "1 0 R", "", ""},
        // /Info and /ID are carried over exactly, or not at all.
        {table + "<</Size 5/Root 1 0 R/ID[<AB12><cd34>]>>", false, 5, "1 0 R", "", "[<AB12><cd34>]"},
        {table + "<</Size 5/Root 1 0 R/ID [ (a]b\\)c) (d(e)f) ] >>", false, 5, "1 0 R", "", "[ (a]b\\)c) (d(e)f) ]"},
        {table + "<</Size 5/Root 1 0 R/Info\n7\n0\nR/ID[/X]>>", false, 5, "1 0 R", "7 0 R", ""},
        {table + "<</Size 5/Root 1 0 R/Info<</Title(x 1 0 R)>>>>", false, 5, "1 0 R", "", ""},
        {table + "<</Size 5/Root 1 0 R/Info 7 0 Rx>>", false, 5, "1 0 R", "", ""},
    };
    for (const Case& c : cases) {
        std::string doc = WithSection(c.section);
        Load(doc);
        ASSERT_TRUE(pdf.ReadLastTrailer()) << c.section;
        EXPECT_EQ(pdf.XrefOffset, 42) << c.section;
        EXPECT_EQ(pdf.XrefIsStream, c.stream) << c.section;
        EXPECT_EQ(pdf.TrailerSize, c.size) << c.section;
        EXPECT_TRUE(pdf.HasSize) << c.section;
        EXPECT_EQ(pdf.RootRef, c.root) << c.section;
        EXPECT_EQ(pdf.InfoRef, c.info) << c.section;
        EXPECT_EQ(pdf.IdText, c.id) << c.section;
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[0], "(startxre)f @ " + std::to_string(doc.rfind("startxref") + 8));
        EXPECT_EQ(log[1], "xref header: '" + c.section.substr(0, c.section.find_first_of(" \n")) + "'");
        EXPECT_TRUE(boxes.empty());
    }
}

TEST_F(Trailer, FindsStartxrefOnlyInTheLast99Bytes) {
    // No "f" near the end: the first number from 100 bytes before the end is taken.
    std::string doc = WithSection("xref\ntrailer\n<</Size 2/Root 1 0 R>>", "\n") + std::string(60, ' ') + "42" +
                      std::string(60, ' ');
    Load(doc);
    ASSERT_TRUE(pdf.ReadLastTrailer());
    EXPECT_EQ(log[0], "(startxre)f @ " + std::to_string(doc.size() - 100));
    EXPECT_EQ(pdf.XrefOffset, 42);

    Load(WithSection("xref\ntrailer\n<</Size 2/Root 1 0 R>>", "\n") + std::string(120, ' '));
    EXPECT_EQ(ErrorOf([&] { pdf.ReadLastTrailer(); }), "'' is not a valid integer value");

    Load("");
    EXPECT_EQ(ErrorOf([&] { pdf.ReadLastTrailer(); }), "IndexOutOfBounds");
}

TEST_F(Trailer, RefusesDocumentsItCannotUpdate) {
    const std::string table = "xref\n0 1\n0000000000 65535 f \ntrailer\n";
    struct Case {
        std::string section;
        const char* message;
        std::string trace;  // a log line expected among the others
    } cases[] = {
        {table + "<</Size 9/Root 1 0 R/Encrypt 7 0 R>>", engine_texts::EncryptedText, "Encrypt obj: 7"},
        {table + "<</Size 9/Encrypt<</Filter/Standard/V 2>>/Root 1 0 R>>", engine_texts::EncryptedText,
         "Encrypt obj: 2"},
        {table + "<</Size 9/Root 1 0 R/X<</Encrypt 4 0 R>>>>", engine_texts::EncryptedText, "Encrypt obj: 4"},
        {table + "<</Encrypt 7 0 R>>", engine_texts::EncryptedText, "Encrypt obj: 7"},  // before Size and Root
        {table + "<</Root 1 0 R>>", engine_texts::NoSizeText, "xref header: 'xref'"},
        {table + "<</Size 9>>", engine_texts::NoRootText, "xref header: 'xref'"},
        // The stream's own ">>" closes the walk (its dictionary's opening
        // "<<" was counted on top of the initial 1).
        {"5 0 obj\n<</Type/XRef/Size 9/Length 3>>stream\n>>\nendstream", engine_texts::NoRootText,
         "reached dict end @ " + std::to_string(42 + 45)},
    };
    for (const Case& c : cases) {
        boxes.clear();
        Load(WithSection(c.section));
        EXPECT_FALSE(pdf.ReadLastTrailer()) << c.section;
        EXPECT_EQ(pdf.Buffer, nullptr) << c.section;
        ASSERT_EQ(boxes.size(), 1u) << c.section;
        EXPECT_EQ(boxes[0].text, c.message);
        EXPECT_EQ(boxes[0].caption, "Veltrum");
        EXPECT_EQ(boxes[0].flags, 0x10u);
        EXPECT_NE(std::find(log.begin(), log.end(), c.trace), log.end()) << c.section;
    }
    // A startxref beyond the end, or one after which no dictionary begins.
    for (std::string doc : {"%PDF-1.4\ntrailer\n<</Size 3/Root 1 0 R>>\nstartxref\n99999\n%%EOF\n",
                            "%PDF-1.4\ntrailer\n<</Size 3/Root 1 0 R>>\nstartxref\n37\n%%EOF\n"}) {
        boxes.clear();
        Load(doc);
        EXPECT_FALSE(pdf.ReadLastTrailer());
        EXPECT_EQ(pdf.Buffer, nullptr);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, engine_texts::NoSectionText);
    }
}

TEST_F(Trailer, IsSkippedWithoutReplacement) {
    Load(WithSection("xref\ntrailer\n<</Size 9/Root 1 0 R/Encrypt 7 0 R>>"));
    pdf.ReplaceMode = ReplaceNone;
    EXPECT_TRUE(pdf.ReadLastTrailer());
    EXPECT_NE(pdf.Buffer, nullptr);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(boxes.empty());
}

}  // namespace
