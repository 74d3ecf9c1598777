// The TrueType cut: the glyphs kept byte for byte with .notdef and the
// components of composites, the others empty, the tables a CIDFontType2
// program needs and right checksums; fonts it cannot read give nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "edit/FontSubset.h"
#include "edit/OcrLayer.h"

namespace {

std::string TestExeDir() { return std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/"; }

std::string Be16(uint32_t v) { return {static_cast<char>(v >> 8 & 0xFF), static_cast<char>(v & 0xFF)}; }
std::string Be32(uint32_t v) { return Be16(v >> 16) + Be16(v & 0xFFFF); }
uint16_t U16(std::string_view data, std::size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(data[at]) << 8 | static_cast<unsigned char>(data[at + 1]));
}

// A simple glyph: one contour, a bounding box, then filler of n bytes.
std::string Simple(char fill, std::size_t n) {
    return Be16(1) + Be16(0) + Be16(0) + Be16(500) + Be16(700) + std::string(n, fill);
}

// A composite glyph of components, each (flags, glyph); the flags decide how
// long each record's arguments and scale are, MORE_COMPONENTS is set here.
std::string Composite(const std::vector<std::pair<uint16_t, uint16_t>>& components) {
    std::string data = Be16(0xFFFF) + Be16(0) + Be16(0) + Be16(500) + Be16(700);
    for (std::size_t i = 0; i < components.size(); ++i) {
        const uint16_t flags = static_cast<uint16_t>(components[i].first | (i + 1 < components.size() ? 0x20 : 0));
        data += Be16(flags) + Be16(components[i].second);
        data += std::string((flags & 1) ? 4 : 2, '\x11');
        data += std::string((flags & 8) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0, '\x22');
    }
    if (data.size() % 2) data += '\0';
    return data;
}

// A font program of those glyphs, its tables in the order given (the
// directory sorted as fonts have it), with a cmap and a kern table the cut
// leaves out. hmtx has two long metrics, the other glyphs a side bearing of
// 40 + glyph each.
std::string MakeFont(const std::vector<std::string>& glyphs, bool longOffsets,
                     std::map<std::string, std::string> tables = {}) {
    std::string glyf, loca;
    for (const std::string& g : glyphs) {
        loca += longOffsets ? Be32(static_cast<uint32_t>(glyf.size())) : Be16(static_cast<uint32_t>(glyf.size() / 2));
        glyf += g;
    }
    loca += longOffsets ? Be32(static_cast<uint32_t>(glyf.size())) : Be16(static_cast<uint32_t>(glyf.size() / 2));
    std::string head = Be32(0x00010000) + Be32(0x00010000) + Be32(0) + Be32(0x5F0F3CF5) + Be16(0) + Be16(1000) +
                       std::string(16, '\x01') + Be16(0) + Be16(0) + Be16(500) + Be16(700) + Be16(0) + Be16(8) +
                       Be16(2) + Be16(longOffsets ? 1 : 0) + Be16(0);
    std::string hhea = Be32(0x00010000) + std::string(30, '\0') + Be16(2);
    std::string hmtx;
    for (uint32_t g = 0; g < glyphs.size(); ++g) hmtx += g < 2 ? Be16(600) + Be16(40 + g) : Be16(40 + g);
    tables.emplace("head", head);
    tables.emplace("hhea", hhea);
    tables.emplace("hmtx", hmtx);
    tables.emplace("maxp", Be32(0x00005000) + Be16(static_cast<uint32_t>(glyphs.size())));
    tables.emplace("loca", loca);
    tables.emplace("glyf", glyf);
    tables.emplace("cmap", Be16(0) + Be16(0));
    tables.emplace("kern", Be16(0) + Be16(0));
    std::string directory = Be32(0x00010000) + Be16(static_cast<uint32_t>(tables.size())) + Be16(0) + Be16(0) + Be16(0);
    std::string data;
    std::size_t offset = 12 + 16 * tables.size();
    for (const auto& [tag, bytes] : tables) {
        directory += tag + Be32(truetype::Checksum(bytes)) + Be32(static_cast<uint32_t>(offset + data.size())) +
                     Be32(static_cast<uint32_t>(bytes.size()));
        data += bytes + std::string((4 - bytes.size() % 4) % 4, '\0');
    }
    return directory + data;
}

// What every cut must hold: a font it reads again with as many glyphs, the
// glyphs of kept byte for byte and all others empty, each table's checksum
// right (head's with its adjustment counted as 0) and the whole font's sum
// the magic number; only the tables a CIDFontType2 program wants.
void ExpectCut(const std::string& source, const std::string& cut, const std::set<uint16_t>& kept) {
    truetype::Font before, after;
    ASSERT_TRUE(before.Read(source));
    ASSERT_TRUE(after.Read(cut));
    ASSERT_EQ(after.GlyphCount(), before.GlyphCount());
    for (uint16_t g = 0; g < before.GlyphCount(); ++g) {
        if (kept.count(g))
            EXPECT_EQ(after.Glyph(g), before.Glyph(g)) << "glyph " << g;
        else
            EXPECT_TRUE(after.Glyph(g).empty()) << "glyph " << g << " should be empty";
    }
    const std::set<std::string> allowed = {"OS/2", "cmap", "cvt ", "fpgm", "gasp", "glyf", "head",
                                           "hhea", "hmtx", "loca", "maxp", "name", "post", "prep"};
    std::vector<std::string> tags;
    for (const truetype::Font::Table& table : after.Tables()) {
        tags.push_back(table.tag);
        EXPECT_TRUE(allowed.count(table.tag)) << table.tag;
        std::string data(table.data);
        if (table.tag == "head") data.replace(8, 4, std::string(4, '\0'));
        EXPECT_EQ(table.checksum, truetype::Checksum(data)) << table.tag;
        // Tables copied as they are.
        if (table.tag == "maxp" || table.tag == "hhea" || table.tag == "name" || table.tag == "OS/2") {
            EXPECT_EQ(table.data, before.TableData(table.tag)) << table.tag;
        }
    }
    EXPECT_TRUE(std::is_sorted(tags.begin(), tags.end()));
    EXPECT_EQ(truetype::Checksum(cut), 0xB1B0AFBAu);
    EXPECT_EQ(cut.size() % 4, 0u);
}

// The glyph a cmap's Windows Unicode subtable (format 4, glyphs by delta)
// gives unicode, -1 when it has none; fails the test where it is no such cmap.
int CmapGlyph(std::string_view cmap, uint32_t unicode) {
    EXPECT_EQ(cmap.size() >= 12 ? U16(cmap, 2) : 0, 1) << "one subtable";
    if (cmap.size() < 12 + 14 || U16(cmap, 4) != 3 || U16(cmap, 6) != 1 || U16(cmap, 12) != 4) {
        ADD_FAILURE() << "no Windows Unicode format 4 subtable";
        return -1;
    }
    const std::string_view sub = cmap.substr(12);
    const std::size_t segments = U16(sub, 6) / 2;
    EXPECT_EQ(U16(sub, 2), sub.size());
    EXPECT_EQ(U16(sub, 14 + 2 * (segments - 1)), 0xFFFF) << "the closing segment";
    for (std::size_t i = 0; i < segments; ++i) {
        const uint32_t end = U16(sub, 14 + 2 * i), start = U16(sub, 16 + 2 * segments + 2 * i);
        const uint32_t delta = U16(sub, 16 + 4 * segments + 2 * i), rangeOffset = U16(sub, 16 + 6 * segments + 2 * i);
        EXPECT_EQ(rangeOffset, 0u);
        if (unicode >= start && unicode <= end && end != 0xFFFF) return static_cast<int>((unicode + delta) & 0xFFFF);
    }
    return -1;
}

TEST(FontSubset, KeepsTheGlyphsAskedForNotdefAndComponents) {
    const std::vector<std::string> glyphs = {
        Simple('n', 6),                                  // 0 .notdef
        Composite({{0x0000, 2}, {0x0001 | 0x0008, 4}}),  // 1: 2 and 4, byte args, then word args with a scale
        Simple('b', 4),                                  // 2
        Composite({{0x0040, 1}}),                        // 3: 1 (itself a composite) with an x and y scale
        Simple('d', 8),                                  // 4
        Simple('e', 2),                                  // 5
        Composite({{0x0080 | 0x0001, 6}, {0x0000, 5}}),  // 6: 6 (itself), then 5 after a two-by-two
        std::string(),                                   // 7: no outline
        Simple('h', 10),                                 // 8
    };
    struct Case {
        std::set<uint16_t> asked, kept;
    } cases[] = {
        {{}, {0}},
        {{2}, {0, 2}},
        {{3}, {0, 1, 2, 3, 4}},  // components of components
        {{6, 7}, {0, 5, 6, 7}},  // a record that names its own glyph; an empty glyph
        {{8, 9, 500}, {0, 8}},   // ids past the count are passed over
    };
    for (bool longOffsets : {false, true}) {
        const std::string font = MakeFont(glyphs, longOffsets);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(longOffsets ? "long" : "short") + " offsets, " + std::to_string(c.asked.size()) +
                         " asked, first " + (c.asked.empty() ? "-" : std::to_string(*c.asked.begin())));
            const std::string cut = truetype::Subset(font, c.asked);
            ExpectCut(font, cut, c.kept);
            EXPECT_EQ(truetype::Subset(font, c.asked), cut);  // the same bytes every time
            truetype::Font read;
            ASSERT_TRUE(read.Read(cut));
            EXPECT_TRUE(read.TableData("cmap").empty());
            EXPECT_TRUE(read.TableData("kern").empty());
            // hmtx: the advances stay, the side bearings of glyphs not kept are 0.
            const std::string_view hmtx = read.TableData("hmtx");
            ASSERT_EQ(hmtx.size(), 4u * 2 + 2 * (glyphs.size() - 2));
            EXPECT_EQ(U16(hmtx, 0), 600);
            EXPECT_EQ(U16(hmtx, 4), 600);
            for (uint16_t g = 0; g < glyphs.size(); ++g) {
                const uint16_t lsb = U16(hmtx, g < 2 ? 4 * g + 2 : 8 + 2 * (g - 2));
                EXPECT_EQ(lsb, c.kept.count(g) ? 40 + g : 0) << "glyph " << g;
            }
        }
    }
}

TEST(FontSubset, ItsCmapMapsTheCharactersOfTheGlyphsKept) {
    const std::string font = MakeFont(
        {Simple('n', 6), Simple('a', 2), Simple('b', 2), Simple('c', 2), Composite({{0, 3}}), Simple('e', 2)}, false);
    // a b c follow each other as their glyphs do: one segment; d's glyph is
    // a composite of c's; two characters share e's glyph.
    const std::vector<std::pair<uint32_t, uint16_t>> characters = {{'a', 1}, {'b', 2},   {'c', 3},     {'d', 4},
                                                                   {'e', 5}, {0x416, 5}, {0x1F600, 1}, {0xFFFF, 2}};
    struct Case {
        std::set<uint16_t> asked;
        std::map<uint32_t, int> mapped;
    } cases[] = {
        {{1, 2, 3}, {{'a', 1}, {'b', 2}, {'c', 3}, {'d', -1}, {'e', -1}, {0xFFFF, -1}}},
        {{2, 4}, {{'a', -1}, {'b', 2}, {'c', 3}, {'d', 4}, {'e', -1}}},
        {{5}, {{'c', -1}, {'e', 5}, {0x416, 5}, {0x415, -1}, {0, -1}}},
        {{}, {{'a', -1}}},
    };
    for (const Case& c : cases) {
        const std::string cut = truetype::Subset(font, c.asked, characters);
        truetype::Font read;
        ASSERT_TRUE(read.Read(cut));
        for (const auto& [unicode, glyph] : c.mapped)
            EXPECT_EQ(CmapGlyph(read.TableData("cmap"), unicode), glyph) << std::hex << unicode;
    }
}

TEST(FontSubset, FontsItCannotReadGiveNothing) {
    const std::vector<std::string> glyphs = {Simple('n', 6), Composite({{0, 2}}), Simple('b', 4)};
    const std::string good = MakeFont(glyphs, false);
    auto withTable = [&](const std::string& tag, const std::string& data) {
        return MakeFont(glyphs, false, {{tag, data}});
    };
    std::string directoryPastEnd = good;
    directoryPastEnd.replace(4, 2, Be16(400));
    std::string tablePastEnd = good;
    tablePastEnd.replace(12 + 12, 4, Be32(static_cast<uint32_t>(good.size())));  // the first table's length
    struct Case {
        const char* what;
        std::string program;
        bool reads;
    } cases[] = {
        {"nothing", "", false},
        {"a PDF", "%PDF-1.7\n1 0 obj\n<<>>\nendobj\n", false},
        {"an OpenType CFF font", "OTTO" + good.substr(4), false},
        {"a directory past the end", directoryPastEnd, false},
        {"a table past the end", tablePastEnd, false},
        {"a short head", withTable("head", std::string(20, '\0')), false},
        {"no glyph", withTable("maxp", Be32(0x00005000) + Be16(0)), false},
        {"a loca too short", withTable("loca", Be16(0) + Be16(4)), false},
        {"offsets that go back", withTable("loca", Be16(0) + Be16(8) + Be16(4) + Be16(16)), false},
        {"an offset past glyf", withTable("loca", Be16(0) + Be16(8) + Be16(10) + Be16(400)), false},
        {"a composite cut short", MakeFont({Simple('n', 6), Composite({{0x20, 0}}).substr(0, 12)}, false), true},
        {"a component past the count", MakeFont({Simple('n', 6), Composite({{0, 9}})}, false), true},
    };
    for (const Case& c : cases) {
        truetype::Font font;
        EXPECT_EQ(font.Read(c.program), c.reads) << c.what;
        EXPECT_EQ(truetype::Subset(c.program, {1}), "") << c.what;
    }
    EXPECT_NE(truetype::Subset(good, {1}), "");
}

TEST(FontSubset, TheShippedFontCutToAFewCharacters) {
    ocr::TextFont text;
    ASSERT_TRUE(text.Load(TestExeDir())) << "textfont.ttf and textfont.map beside the tests";
    truetype::Font source;
    ASSERT_TRUE(source.Read(text.program));
    std::vector<uint16_t> components;
    // é and ŉ are composites in DejaVu (ŉ of n and a composite apostrophe); A is simple.
    const uint16_t a = text.Glyph('A'), eAcute = text.Glyph(0xE9), nApostrophe = text.Glyph(0x149);
    ASSERT_TRUE(source.Components(a, components));
    EXPECT_TRUE(components.empty());
    std::set<uint16_t> kept = {0, a, eAcute, nApostrophe};
    for (std::vector<uint16_t> todo = {eAcute, nApostrophe}; !todo.empty();) {
        const uint16_t g = todo.back();
        todo.pop_back();
        ASSERT_TRUE(source.Components(g, components));
        for (uint16_t c : components)
            if (kept.insert(c).second) todo.push_back(c);
    }
    EXPECT_EQ(kept.size(), 9u);  // with e, acute, n, the apostrophe and its quote
    const std::string cut = truetype::Subset(text.program, {a, eAcute, nApostrophe}, text.glyphs);
    ExpectCut(text.program, cut, kept);
    EXPECT_LT(cut.size(), text.program.size() / 4);
    // Its cmap: the characters of the glyphs kept, components' too (e, n).
    truetype::Font read;
    ASSERT_TRUE(read.Read(cut));
    for (uint32_t u : {0x41u, 0xE9u, 0x149u, 0x65u, 0x6Eu, 0x42u, 0xE8u})
        EXPECT_EQ(CmapGlyph(read.TableData("cmap"), u), kept.count(text.Glyph(u)) ? text.Glyph(u) : -1)
            << std::hex << u;
}

}  // namespace
