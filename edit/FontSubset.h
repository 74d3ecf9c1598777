#pragma once

// A TrueType font program cut to the glyphs a document draws: the text font
// that scanned pages are drawn with goes into a document with only the
// outlines its readable pages need. Glyph ids stay as they are (the glyphs
// not kept become empty), so every CIDToGIDMap made for the whole font serves
// the cut one, and loca and hmtx keep their length (runs of equal values
// that Flate packs to a few hundred bytes). The tables a CIDFontType2 program
// needs are kept, the others dropped, each by a row of one table; checksums
// are made anew. Knows nothing of PDF.
//
//   truetype::Font font;
//   if (font.Read(program)) ... font.Glyph(36) ... font.Components(36) ...
//   std::string cut = truetype::Subset(program, {36, 72}, characters);  // empty: not a font it can read
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace truetype {

// A font program's tables read from its directory: views into the program,
// which must outlive the Font.
class Font {
public:
    struct Table {
        std::string tag;  // four bytes, "glyf", "OS/2", "cvt "
        uint32_t checksum = 0;
        std::string_view data;
    };

    // False when program is no TrueType font program whose glyph tables
    // (head, maxp, loca, glyf) lie inside it and agree.
    bool Read(std::string_view program);

    const std::vector<Table>& Tables() const { return tables_; }
    // The table's data, empty when the font has none.
    std::string_view TableData(std::string_view tag) const;
    uint16_t GlyphCount() const { return glyphCount_; }
    // The glyph's outline data as loca places it in glyf (empty for a glyph
    // without outline, or one past the count).
    std::string_view Glyph(uint16_t glyph) const;
    // The glyphs a composite glyph is made of (none for a simple one); false
    // when its records run past its data.
    bool Components(uint16_t glyph, std::vector<uint16_t>& components) const;

private:
    std::vector<Table> tables_;
    std::string_view glyf_, loca_;
    bool longOffsets_ = false;
    uint16_t glyphCount_ = 0;
};

// The checksum of a table: its data as big-endian 32-bit words, the last one
// padded with zeros, added up.
uint32_t Checksum(std::string_view data);

// The program with the outlines of glyphs kept, and of .notdef and every
// component of a kept composite glyph, and the tables a CIDFontType2 program
// needs; its cmap maps those of characters (unicode -> glyph, ascending)
// whose glyph is kept, and there is none without characters. Empty when
// program cannot be read (a glyph id past the count is passed over).
std::string Subset(std::string_view program, const std::set<uint16_t>& glyphs,
                   const std::vector<std::pair<uint32_t, uint16_t>>& characters = {});

}  // namespace truetype
