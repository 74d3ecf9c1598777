// The pieces that give an OCR layer's glyphless font real glyphs: the
// ToUnicode CMap read into code -> character, the font recognized, the text
// font's table, and the new definitions' texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../../main_tool/Flate.h"
#include "../../main_tool/OcrLayer.h"
#include "test_support.h"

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
        ocr::Entries type0, descendant;
        ASSERT_TRUE(ocr::ReadDictionary(c.type0, type0)) << c.type0;
        ASSERT_TRUE(ocr::ReadDictionary(c.descendant, descendant)) << c.descendant;
        EXPECT_EQ(ocr::IsGlyphless(type0, descendant), c.glyphless) << c.type0 << c.descendant;
    }
}

TEST(OcrLayer, DictionariesAndArraysAsWritten) {
    ocr::Entries e;
    ASSERT_TRUE(ocr::ReadDictionary("<</W [0 [500 600] 3 5 250]/DW 500 /FontDescriptor 15 0 R/CIDSystemInfo"
                                    "<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>/N (a>>b) /Empty>>",
                                    e));
    EXPECT_EQ(*ocr::Find(e, "W"), "[0 [500 600] 3 5 250]");
    EXPECT_EQ(*ocr::Find(e, "DW"), "500");
    EXPECT_EQ(*ocr::Find(e, "FontDescriptor"), "15 0 R");
    EXPECT_EQ(ocr::ReferenceNumber(*ocr::Find(e, "FontDescriptor")), 15);
    EXPECT_EQ(ocr::ReferenceNumber("15 0"), -1);
    EXPECT_EQ(*ocr::Find(e, "CIDSystemInfo"), "<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>");
    EXPECT_EQ(*ocr::Find(e, "N"), "(a>>b)");
    EXPECT_EQ(ocr::Find(e, "Empty"), nullptr);
    EXPECT_FALSE(ocr::ReadDictionary("<</A 1", e));
    EXPECT_FALSE(ocr::ReadDictionary("[1 2]", e));
    EXPECT_EQ(ocr::ArrayItems("[4 0 R 5 0 R<</A 1>>/N 7]"),
              (std::vector<std::string>{"4 0 R", "5 0 R", "<</A 1>>", "/N", "7"}));
    EXPECT_EQ(ocr::ArrayItems("4 0 R"), (std::vector<std::string>{"4 0 R"}));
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
    ocr::Entries descendant;
    ASSERT_TRUE(ocr::ReadDictionary("<</Type/Font/Subtype/CIDFontType2/BaseFont/GlyphLessFont/CIDSystemInfo 9 0 R"
                                    "/FontDescriptor 15 0 R/CIDToGIDMap/Identity/W[0[500]]/DW 500>>",
                                    descendant));
    ocr::Entries written;
    ASSERT_TRUE(ocr::ReadDictionary(ocr::DescendantBody(descendant, "15 0 R", "40 0 R"), written));
    EXPECT_EQ(*ocr::Find(written, "W"), "[0[500]]");
    EXPECT_EQ(*ocr::Find(written, "DW"), "500");
    EXPECT_EQ(*ocr::Find(written, "CIDSystemInfo"), "9 0 R");
    EXPECT_EQ(*ocr::Find(written, "CIDToGIDMap"), "40 0 R");
    EXPECT_EQ(*ocr::Find(written, "FontDescriptor"), "15 0 R");
    EXPECT_EQ(*ocr::Find(written, "BaseFont"), "/VLTRUM+DejaVuSansMono");

    const std::string body = ocr::StreamBody({{"Length", "99"}, {"Filter", "/LZWDecode"}, {"DecodeParms", "<<>>"},
                                              {"Subtype", "/Form"}},
                                             "BT 0 Tr (x) Tj ET");
    ocr::Entries dict;
    ASSERT_TRUE(ocr::ReadDictionary(body, dict));
    EXPECT_EQ(*ocr::Find(dict, "Filter"), "/FlateDecode");
    EXPECT_EQ(*ocr::Find(dict, "Subtype"), "/Form");
    EXPECT_EQ(ocr::Find(dict, "DecodeParms"), nullptr);
    const std::size_t start = body.find("stream\n") + 7, end = body.rfind("\nendstream\n");
    EXPECT_EQ(std::to_string(end - start), *ocr::Find(dict, "Length"));
    std::string data;
    ASSERT_TRUE(flate::Inflate(body.data() + start, end - start, 1000, data));
    EXPECT_EQ(data, "BT 0 Tr (x) Tj ET");
}

}  // namespace
