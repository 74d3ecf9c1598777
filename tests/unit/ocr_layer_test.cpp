// The pieces that give an OCR layer's glyphless font real glyphs: the
// ToUnicode CMap read into code -> character, the font recognized, the text
// font's table, and the new definitions' texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "document/Type3Glyphs.h"
#include "document/XrefReader.h"
#include "edit/ContentEdit.h"
#include "edit/FontSubset.h"
#include "edit/OcrLayer.h"
#include "io/Fileaccess.h"
#include "syntax/Filters.h"
#include "syntax/Flate.h"
#include "tests/unit/pdf_template.h"
#include "tests/unit/test_support.h"

namespace {

// The build copies the text font beside every program, the tests' too.
std::string TestExeDir() { return std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/"; }

TEST(OcrLayer, ToUnicodeCharsRangesAndArrays) {
    const std::string cmap =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
        "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
        "% <0009> <0041> in a comment counts for nothing\n"
        "3 beginbfchar\n<0003> <0020>\n<0024><0041>\n<0100> <D835DC00>\nendbfchar\n"
        "2 beginbfrange\n<0410> <0412> <0416>\n<0500> <0502> [<0391> <03A9> /x <0394>]\nendbfrange\n"
        "1 beginbfchar <0600> /space endbfchar\n"  // a glyph name: nothing to learn
        "endcmap CMapName currentdict /CMap defineresource pop end end\n";
    const std::vector<uint32_t> map = ocr::ReadToUnicode(cmap);
    ASSERT_EQ(map.size(), 65536u);
    EXPECT_EQ(map[0x0003], 0x20u);
    EXPECT_EQ(map[0x0024], 0x41u);
    EXPECT_EQ(map[0x0100], 0x1D400u);  // a surrogate pair
    EXPECT_EQ(map[0x0410], 0x416u);
    EXPECT_EQ(map[0x0412], 0x418u);
    EXPECT_EQ(map[0x0413], 0u);
    EXPECT_EQ(map[0x0500], 0x391u);
    EXPECT_EQ(map[0x0501], 0x3A9u);
    EXPECT_EQ(map[0x0502], 0x394u);
    EXPECT_EQ(map[0x0009], 0u);
    EXPECT_EQ(map[0x0600], 0u);
    // Tesseract's identity over all codes.
    const std::vector<uint32_t> identity = ocr::ReadToUnicode("1 beginbfrange\n<0000> <FFFF> <0000>\nendbfrange");
    EXPECT_EQ(identity[0x41], 0x41u);
    EXPECT_EQ(identity[0xFFFF], 0xFFFFu);
}

TEST(OcrLayer, RecognizesOnlyTheGlyphlessType0Font) {
    struct Case {
        std::string type0, descendant;
        bool glyphless;
    } cases[] = {
        {"<</Type/Font/Subtype/Type0/BaseFont/GlyphLessFont/Encoding/Identity-H/DescendantFonts[4 0 R]>>",
         "<</Type/Font/Subtype/CIDFontType2/BaseFont/GlyphLessFont/DW 500>>", true},
        {"<</Subtype /Type0 /Encoding /Identity-H>>", "<</Subtype /CIDFontType2 /BaseFont /ABCDEF+GlyphLessFont>>", true},
        {"<</Subtype/Type0/Encoding/Identity-H>>", "<</Subtype/CIDFontType2/BaseFont/Helvetica>>", false},
        {"<</Subtype/Type0/Encoding/Identity-H>>", "<</Subtype/CIDFontType0/BaseFont/GlyphLessFont>>", false},
        {"<</Subtype/Type0/Encoding/Identity-V>>", "<</Subtype/CIDFontType2/BaseFont/GlyphLessFont>>", false},
        {"<</Subtype/TrueType/Encoding/Identity-H>>", "<</Subtype/CIDFontType2/BaseFont/GlyphLessFont>>", false},
        {"<</Subtype/Type0/Encoding/Identity-H>>", "<</Subtype/CIDFontType2/BaseFont/GlyphLessFontX>>", false},
    };
    for (const Case& c : cases) {
        syntax::Entries type0, descendant;
        ASSERT_TRUE(syntax::ReadDictionary(c.type0, type0)) << c.type0;
        ASSERT_TRUE(syntax::ReadDictionary(c.descendant, descendant)) << c.descendant;
        EXPECT_EQ(ocr::IsGlyphless(type0, descendant), c.glyphless) << c.type0 << c.descendant;
    }
}

TEST(OcrLayer, TheShippedFontMapsLatinGreekAndCyrillic) {
    ocr::TextFont font;
    ASSERT_TRUE(font.Load(TestExeDir())) << "textfont.ttf and textfont.map beside the tests";
    EXPECT_EQ(font.program.substr(0, 4), std::string("\0\1\0\0", 4));  // a TrueType font
    for (uint32_t u : {0x41u, 0x7Au, 0xE9u, 0x3A9u, 0x3B1u, 0x416u, 0x44Fu, 0x20ACu})
        EXPECT_NE(font.Glyph(u), 0) << std::hex << u;
    EXPECT_EQ(font.Glyph(0x4E2Du), 0);  // CJK is not in it
    EXPECT_GT(font.ascent, 0);
    EXPECT_LT(font.descent, 0);

    // The map gives every code the glyph of its character, up to the last one mapped.
    std::vector<uint32_t> toUnicode(65536, 0);
    toUnicode[0x41] = 0x41;
    toUnicode[0x42] = 0x416;
    toUnicode[0x44] = 0x4E2D;
    const std::string map = ocr::CidToGidMap(toUnicode, font);
    ASSERT_EQ(map.size(), 2u * 0x45);
    auto glyphAt = [&](std::size_t code) {
        return static_cast<uint16_t>(static_cast<unsigned char>(map[2 * code]) << 8 | static_cast<unsigned char>(map[2 * code + 1]));
    };
    EXPECT_EQ(glyphAt(0x41), font.Glyph(0x41));
    EXPECT_EQ(glyphAt(0x42), font.Glyph(0x416));
    EXPECT_EQ(glyphAt(0x43), 0);
    EXPECT_EQ(glyphAt(0x44), 0);
}

TEST(OcrLayer, BadFontTablesAreRefused) {
    ocr::TextFont font;
    EXPECT_TRUE(font.ReadTable("metrics 928 -236 729 -1021 -300 1681 1070\n32 1\n65 36\n"));
    EXPECT_EQ(font.Glyph(65), 36);
    EXPECT_FALSE(font.ReadTable("32 1\n"));                                           // no metrics
    EXPECT_FALSE(font.ReadTable("metrics 1 2 3\n32 1\n"));                            // too few
    EXPECT_FALSE(font.ReadTable("metrics 928 -236 729 -1021 -300 1681 1070\n65 1\n32 2\n"));  // not ascending
    EXPECT_FALSE(font.ReadTable("metrics 928 -236 729 -1021 -300 1681 1070\n32 x\n"));
    EXPECT_FALSE(font.Load("/nonexistent/"));
}

TEST(OcrLayer, NewDefinitionsKeepWidthsAndCompressTheirStreams) {
    syntax::Entries descendant;
    ASSERT_TRUE(
        syntax::ReadDictionary("<</Type/Font/Subtype/CIDFontType2/BaseFont/GlyphLessFont/CIDSystemInfo 9 0 R"
                               "/FontDescriptor 15 0 R/CIDToGIDMap/Identity/W[0[500]]/DW 500>>",
                               descendant));
    syntax::Entries written;
    ASSERT_TRUE(syntax::ReadDictionary(ocr::DescendantBody(descendant, "15 0 R", "40 0 R"), written));
    EXPECT_EQ(*syntax::Find(written, "W"), "[0[500]]");
    EXPECT_EQ(*syntax::Find(written, "DW"), "500");
    EXPECT_EQ(*syntax::Find(written, "CIDSystemInfo"), "9 0 R");
    EXPECT_EQ(*syntax::Find(written, "CIDToGIDMap"), "40 0 R");
    EXPECT_EQ(*syntax::Find(written, "FontDescriptor"), "15 0 R");
    EXPECT_EQ(*syntax::Find(written, "BaseFont"), "/VLTRUM+DejaVuSansMono");

    const std::string body = ocr::StreamBody({{"Length", "99"}, {"Filter", "/LZWDecode"}, {"DecodeParms", "<<>>"},
                                              {"Subtype", "/Form"}},
                                             "BT 0 Tr (x) Tj ET");
    syntax::Entries dict;
    ASSERT_TRUE(syntax::ReadDictionary(body, dict));
    EXPECT_EQ(*syntax::Find(dict, "Filter"), "/FlateDecode");
    EXPECT_EQ(*syntax::Find(dict, "Subtype"), "/Form");
    EXPECT_EQ(syntax::Find(dict, "DecodeParms"), nullptr);
    const std::size_t start = body.find("stream\n") + 7, end = body.rfind("\nendstream\n");
    EXPECT_EQ(std::to_string(end - start), *syntax::Find(dict, "Length"));
    std::string data;
    ASSERT_TRUE(flate::Inflate(body.data() + start, end - start, 1000, data));
    EXPECT_EQ(data, "BT 0 Tr (x) Tj ET");
}

}  // namespace

namespace {

// The pass over a document: which objects the update gets, and the counts.
class ScanPages : public ::testing::Test {
protected:
    void SetUp() override {
        const FilledPdf pdf = FillPdfTemplate(ReadFile(std::string(VELTRUM_TEST_DIR) + "/fixtures/scan-pages.in"));
        file.Load(dir.Write("scan.pdf", pdf.bytes));
        doc = XrefReader(file).Read();
        ASSERT_TRUE(doc.Sound());
    }
    ocr::Outcome Pass(std::set<int64_t> replaced, bool edit) {
        ObjectStore store(file, doc);
        return ocr::MakeScansReadable(store, replaced, edit, true, TestExeDir(), 16);
    }
    // A new definition's stream data, inflated.
    static std::string Data(const ocr::NewObject& object) {
        const std::size_t start = object.body.find("stream\n") + 7, end = object.body.rfind("\nendstream");
        std::string data;
        EXPECT_TRUE(flate::Inflate(object.body.data() + start, end - start, 1 << 20, data));
        return data;
    }
    // The font program object holds the text font cut: the glyphs of shown
    // byte for byte, those of absent empty; /Length1 its length.
    static void ExpectGlyphs(const ocr::NewObject& object, const ocr::TextFont& font, std::vector<uint32_t> shown,
                             std::vector<uint32_t> absent) {
        const std::string program = Data(object);
        syntax::Entries dictionary;
        ASSERT_TRUE(syntax::ReadDictionary(object.body, dictionary));
        EXPECT_EQ(*syntax::Find(dictionary, "Length1"), std::to_string(program.size()));
        truetype::Font whole, cut;
        ASSERT_TRUE(whole.Read(font.program));
        ASSERT_TRUE(cut.Read(program)) << "a TrueType font program";
        EXPECT_EQ(cut.GlyphCount(), whole.GlyphCount());
        EXPECT_EQ(cut.Glyph(0), whole.Glyph(0));
        for (uint32_t u : shown) {
            EXPECT_FALSE(cut.Glyph(font.Glyph(u)).empty()) << std::hex << u;
            EXPECT_EQ(cut.Glyph(font.Glyph(u)), whole.Glyph(font.Glyph(u))) << std::hex << u;
        }
        for (uint32_t u : absent) EXPECT_TRUE(cut.Glyph(font.Glyph(u)).empty()) << std::hex << u;
        EXPECT_LT(program.size(), font.program.size() / 4);
    }

    TempFolder dir;
    FullyBufferedFileAccess file;
    XrefDocument doc;
};

TEST_F(ScanPages, TheScansTextAndFontAreRedefinedOnce) {
    const ocr::Outcome outcome = Pass({6}, true);
    EXPECT_EQ(outcome.pagesWithHiddenText, (std::vector<int>{1, 2}));
    EXPECT_EQ(outcome.picturePagesWithoutText, std::vector<int>{4});
    std::map<int64_t, const ocr::NewObject*> objects;
    for (const ocr::NewObject& o : outcome.objects) {
        EXPECT_TRUE(objects.emplace(o.number, &o).second) << "object " << o.number << " written twice";
        EXPECT_EQ(o.generation, 0);
    }
    // The shared content stream, the descendant font, its descriptor, the
    // font program and the map that was /Identity (new numbers from 16 on);
    // page 3's form and stream, and the Type 0 font itself, stay.
    std::vector<int64_t> numbers;
    for (const auto& [n, o] : objects) numbers.push_back(n);
    EXPECT_EQ(numbers, (std::vector<int64_t>{7, 11, 12, 16, 17}));

    EXPECT_EQ(Data(*objects[7]), "q 600 0 0 800 0 0 cm /Im1 Do Q\n"
                                 "BT 0 Tr /F1 12 Tf 1 0 0 1 50 700 Tm 80 Tz <00480069002004160414> Tj ET");
    syntax::Entries descendant, descriptor;
    ASSERT_TRUE(syntax::ReadDictionary(objects[11]->body, descendant));
    EXPECT_EQ(*syntax::Find(descendant, "FontDescriptor"), "12 0 R");
    EXPECT_EQ(*syntax::Find(descendant, "CIDToGIDMap"), "17 0 R");
    EXPECT_EQ(*syntax::Find(descendant, "DW"), "500");
    ASSERT_TRUE(syntax::ReadDictionary(objects[12]->body, descriptor));
    EXPECT_EQ(*syntax::Find(descriptor, "FontFile2"), "16 0 R");

    ocr::TextFont font;
    ASSERT_TRUE(font.Load(TestExeDir()));
    // The program holds the glyphs the page shows, not the "x" that page 3's
    // form (no picture there) shows invisibly.
    ExpectGlyphs(*objects[16], font, {0x48, 0x69, 0x416, 0x414}, {0x78, 0x41});
    const std::string map = Data(*objects[17]);
    ASSERT_EQ(map.size(), 2u * 65536);
    for (uint32_t code : {0x48u, 0x69u, 0x416u, 0x414u}) {
        const uint16_t glyph = static_cast<uint16_t>(static_cast<unsigned char>(map[2 * code]) << 8 |
                                                     static_cast<unsigned char>(map[2 * code + 1]));
        EXPECT_EQ(glyph, font.Glyph(code)) << std::hex << code;
        EXPECT_NE(glyph, 0) << std::hex << code;
    }
}

TEST_F(ScanPages, OneFontProgramHoldsTheGlyphsOfEveryGlyphlessFont) {
    const FilledPdf pdf = LoadPdfFixture("scan-fonts");
    file.Load(dir.Write("fonts.pdf", pdf.bytes));
    doc = XrefReader(file).Read();
    ASSERT_TRUE(doc.Sound());
    ObjectStore store(file, doc);
    const ocr::Outcome outcome = ocr::MakeScansReadable(store, {7}, true, true, TestExeDir(), 17);
    std::map<int64_t, const ocr::NewObject*> objects;
    for (const ocr::NewObject& o : outcome.objects) objects.emplace(o.number, &o);
    // Both pages' streams, both descendants and descriptors; one font program
    // (17) and a map for each ToUnicode (18, 19).
    std::vector<int64_t> numbers;
    for (const auto& [n, o] : objects) numbers.push_back(n);
    EXPECT_EQ(numbers, (std::vector<int64_t>{5, 6, 9, 10, 14, 15, 17, 18, 19}));
    for (int64_t descriptor : {10, 15}) {
        syntax::Entries entries;
        ASSERT_TRUE(syntax::ReadDictionary(objects[descriptor]->body, entries));
        EXPECT_EQ(*syntax::Find(entries, "FontFile2"), "17 0 R");
    }
    ocr::TextFont font;
    ASSERT_TRUE(font.Load(TestExeDir()));
    // Helvetica's W X Y Z and V need no glyph.
    ExpectGlyphs(*objects[17], font, {'A', 'B', 'C', 'D', 'E', 'Q', 0x416}, {'V', 'W', 'X', 'Y', 'Z', 0x78});
    // The same pages give the same bytes.
    ObjectStore again(file, doc);
    const ocr::Outcome second = ocr::MakeScansReadable(again, {7}, true, true, TestExeDir(), 17);
    ASSERT_EQ(second.objects.size(), outcome.objects.size());
    for (std::size_t i = 0; i < second.objects.size(); ++i) EXPECT_EQ(second.objects[i].body, outcome.objects[i].body);
}

TEST_F(ScanPages, NothingWithoutAReplacedPictureOrInTheNothingMode) {
    EXPECT_TRUE(Pass({}, true).objects.empty());
    // The form's image only: no page draws it.
    const ocr::Outcome other = Pass({13}, true);
    EXPECT_TRUE(other.objects.empty());
    EXPECT_TRUE(other.pagesWithHiddenText.empty());
    const ocr::Outcome counted = Pass({6}, false);
    EXPECT_TRUE(counted.objects.empty());
    EXPECT_EQ(counted.pagesWithHiddenText, (std::vector<int>{1, 2}));
    EXPECT_EQ(counted.picturePagesWithoutText, std::vector<int>{4});
}

}  // namespace

namespace {

TEST(OcrLayer, ContentThatCannotBeDecodedIsCountedWhereItMayHideText) {
    TempFolder dir;
    FullyBufferedFileAccess file;
    file.Load(dir.Write("unread.pdf", LoadPdfFixture("scan-unread").bytes));
    const XrefDocument doc = XrefReader(file).Read();
    ASSERT_TRUE(doc.Sound());
    ObjectStore store(file, doc);
    for (bool edit : {true, false}) {
        const ocr::Outcome outcome = ocr::MakeScansReadable(store, {11}, edit, true, TestExeDir(), 13);
        EXPECT_TRUE(outcome.objects.empty());
        // Page 1 (its only stream broken) and page 3 (its text in a broken
        // one); page 2's broken stream has no font to draw text with.
        EXPECT_EQ(outcome.pagesUnread, (std::vector<int>{1, 3}));
        EXPECT_EQ(outcome.streamsLeft, 2);
        // Page 4 alone is known to show no text; page 3 may show some.
        EXPECT_EQ(outcome.picturePagesWithoutText, std::vector<int>{4});
        EXPECT_TRUE(outcome.pagesWithHiddenText.empty());
    }
    // Without a replaced picture among their resources the pages are not counted.
    EXPECT_TRUE(ocr::MakeScansReadable(store, {12}, true, true, TestExeDir(), 13).pagesUnread.empty());
}

}  // namespace

namespace {

// Inline pictures wherever a page's drawing reaches them, scans drawn
// through forms over their text, a turned text layer, and a scan form that
// two pages draw: which objects get new definitions and what they hold.
class InlinePictures : public ::testing::Test {
protected:
    void SetUp() override {
        file.Load(dir.Write("inline.pdf", LoadPdfFixture("inline-pictures").bytes));
        doc = XrefReader(file).Read();
        ASSERT_TRUE(doc.Sound());
    }
    // The outcome in a mode, its objects by number.
    ocr::Outcome Pass(bool edit, bool opaque, bool seeThrough) {
        ObjectStore store(file, doc);
        const std::set<int64_t> glyphs = type3::GlyphObjects(store);
        EXPECT_EQ(glyphs, std::set<int64_t>{8});
        ocr::Outcome outcome = ocr::MakeScansReadable(store, {24}, edit, opaque, TestExeDir(), 45, seeThrough, glyphs);
        objects.clear();
        for (const ocr::NewObject& o : outcome.objects) {
            EXPECT_TRUE(objects.emplace(o.number, o.body).second) << "object " << o.number << " written twice";
            EXPECT_EQ(o.generation, 0);
        }
        return outcome;
    }
    std::vector<int64_t> Numbers() const {
        std::vector<int64_t> numbers;
        for (const auto& [n, body] : objects) numbers.push_back(n);
        return numbers;
    }
    // A new definition's stream data, inflated.
    std::string Data(int64_t number) {
        const std::string& body = objects[number];
        const std::size_t start = body.find("stream\n") + 7, end = body.rfind("\nendstream");
        std::string data;
        EXPECT_TRUE(flate::Inflate(body.data() + start, end - start, 1 << 20, data)) << number;
        return data;
    }
    std::string Entry(int64_t number, const char* key) {
        syntax::Entries entries;
        EXPECT_TRUE(syntax::ReadDictionary(objects[number], entries)) << number;
        const std::string* value = syntax::Find(entries, key);
        return value ? *value : std::string();
    }

    TempFolder dir;
    FullyBufferedFileAccess file;
    XrefDocument doc;
    std::map<int64_t, std::string> objects;
};

TEST_F(InlinePictures, TheGrayBoxReplacesEachOneAndDropsTheScansOverText) {
    const ocr::Outcome outcome = Pass(true, true, false);
    // The glyph form (8) and the glyph procedure (14) keep their masks; the
    // shared scan form (42) keeps its picture, as page 5 has no text under it.
    EXPECT_EQ(Numbers(), (std::vector<int64_t>{4, 5, 6, 12, 13, 21, 22, 31, 43}));
    const std::string box = "q 0.502 g 0 0 1 1 re f Q";
    EXPECT_EQ(Data(4), "BT /T3 12 Tf 50 700 Td (A) Tj ET\nq 100 0 0 50 50 600 cm " + box +
                           " Q\nq /Fm1 Do Q q /Gl Do Q\n/Pattern cs /P1 scn 0 0 100 100 re f");
    EXPECT_EQ(Data(5), "q 20 0 0 20 0 0 cm " + box + " Q");
    EXPECT_EQ(Data(6), "q 0 0 1 1 re f Q") << "an uncoloured cell sets no colour";
    EXPECT_EQ(Data(12), "q 50 0 0 50 0 0 cm " + box + " Q");
    EXPECT_EQ(Data(13), box);
    // Page 2: the scan inside its form goes, the text layer beneath shows.
    EXPECT_EQ(Data(21), "q 600 0 0 800 0 0 cm  Q");
    EXPECT_EQ(Data(22), "BT 0 Tr /F1 12 Tf 50 700 Td (hello) Tj ET");
    // Page 3: the turned layer's box holds the page in the form's space
    // (600 wide, 800 high) as well as its own.
    EXPECT_EQ(Data(31), "BT 0 Tr /F1 12 Tf 50 700 Td (turned) Tj ET");
    EXPECT_EQ(Entry(31, "BBox"), "[0 0 800 800]");
    EXPECT_EQ(Entry(22, "BBox"), "[0 0 600 800]") << "a box that holds the page stays";
    EXPECT_EQ(Data(43), "BT 0 Tr /F1 12 Tf 50 700 Td (under) Tj ET /Sc Do");
    EXPECT_EQ(outcome.pagesWithBoxOverText, std::vector<int>{4});
    EXPECT_EQ(outcome.pagesWithHiddenText, (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(outcome.picturePagesWithoutText, std::vector<int>{5});
    EXPECT_TRUE(outcome.pagesKeepingInline.empty());
}

TEST_F(InlinePictures, TheTransparentBoxAddsItsStateWhereTheStreamFindsItsResources) {
    Pass(true, false, true);
    // The page (3) whose resources are its own, the shared graphics states
    // (11) of the form's resources, the streams; no scan is dropped.
    EXPECT_EQ(Numbers(), (std::vector<int64_t>{3, 4, 5, 6, 11, 12, 13, 22, 31, 43}));
    const std::string box = "q /VeltrumSeeThrough gs 0.502 g 0 0 1 1 re f Q";
    EXPECT_NE(Data(4).find("cm " + box + " Q"), std::string::npos) << Data(4);
    EXPECT_EQ(Data(5), "q 20 0 0 20 0 0 cm " + box + " Q");
    EXPECT_EQ(Data(6), "q /VeltrumSeeThrough gs 0 0 1 1 re f Q");
    EXPECT_EQ(Data(13), "q 0.502 g 0 0 1 1 re f Q") << "without resources of its own the box is opaque";
    // The state under its name, in the dictionary each stream reads it from.
    auto state = [](const std::string& states) {
        syntax::Entries entries;
        EXPECT_TRUE(syntax::ReadDictionary(states, entries)) << states;
        const std::string* value = syntax::Find(entries, "VeltrumSeeThrough");
        return value ? *value : std::string();
    };
    auto statesOf = [&](const std::string& resources) {
        syntax::Entries entries;
        EXPECT_TRUE(syntax::ReadDictionary(resources, entries)) << resources;
        const std::string* value = syntax::Find(entries, "ExtGState");
        return value ? *value : std::string();
    };
    const std::string seeThrough = content::SeeThroughState;
    syntax::Entries page;
    ASSERT_TRUE(syntax::ReadDictionary(objects[3], page));
    ASSERT_EQ(page.size(), 5u);
    EXPECT_EQ(*syntax::Find(page, "Annots"), "[7 0 R]");
    syntax::Entries pageResources;
    ASSERT_TRUE(syntax::ReadDictionary(*syntax::Find(page, "Resources"), pageResources));
    EXPECT_EQ(pageResources.size(), 4u);
    EXPECT_EQ(*syntax::Find(pageResources, "Font"), "<</T3 9 0 R>>");
    EXPECT_EQ(state(statesOf(*syntax::Find(page, "Resources"))), seeThrough);
    EXPECT_EQ(state(objects[11]), seeThrough);
    EXPECT_NE(objects[11].find("/G0"), std::string::npos);
    EXPECT_EQ(state(statesOf(Entry(6, "Resources"))), seeThrough);
    EXPECT_EQ(state(statesOf(Entry(12, "Resources"))), seeThrough);
    EXPECT_EQ(Entry(5, "Resources"), "10 0 R");
}

TEST_F(InlinePictures, TheNothingModeCountsThem) {
    const ocr::Outcome outcome = Pass(false, false, false);
    EXPECT_TRUE(outcome.objects.empty());
    EXPECT_EQ(outcome.pagesKeepingInline, std::vector<int>{1});
    EXPECT_EQ(outcome.inlinePicturesKept, 5) << "the page's, the form's, the cell's and two appearances'";
    EXPECT_TRUE(outcome.pagesWithBoxOverText.empty());
}

}  // namespace
