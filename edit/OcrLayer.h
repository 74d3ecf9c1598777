#pragma once

// Keeps scanned pages readable once their pictures are replaced. A scan's
// page is a picture with the recognized text drawn over it invisibly (render
// mode 3), often in a "glyphless" font that draws nothing even when made
// visible. For every page that draws a replaced picture (in its content or in
// a form it draws), this unit gives new definitions of the content streams
// concerned with that text in fill mode, and of each glyphless font's
// descendant, descriptor and CIDToGIDMap, so that each code draws its
// Unicode character from the text font that ships beside the program. Knows
// nothing of the run: it reads the document through the object store (which
// decrypts what it reads) and returns the objects' texts.
//
//   ocr::Outcome o = ocr::MakeScansReadable(store, replacedNumbers, true, true, exeDir, firstFree);
//   for (auto& object : o.objects) ... "number generation obj\n" + object.body + "endobj\n"
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/ObjectStore.h"
#include "syntax/Dictionary.h"

namespace ocr {

// The font text is drawn with: its program and which glyph draws a character.
struct TextFont {
    static constexpr const char* ProgramFile = "textfont.ttf";
    static constexpr const char* TableFile = "textfont.map";
    // The name the new font descriptor gives it (a subset's tag, then its name).
    static constexpr const char* FontName = "VLTRUM+DejaVuSansMono";

    std::string program;
    std::vector<std::pair<uint32_t, uint16_t>> glyphs;  // unicode -> glyph, ascending
    int ascent = 0, descent = 0, capHeight = 0;
    int bbox[4] = {0, 0, 0, 0};

    // Reads both files from folder (with its trailing delimiter); false when
    // either is missing or unreadable.
    bool Load(const std::string& folder);
    // Reads the table's text; false when it is not one.
    bool ReadTable(std::string_view text);
    // The glyph of unicode, 0 (the font's "no such character") when none.
    uint16_t Glyph(uint32_t unicode) const;
};

// The Unicode value of each 2-byte code a /ToUnicode CMap maps (bfchar and
// bfrange; the first character where a code maps to several): 65536
// entries, 0 where the CMap says nothing.
std::vector<uint32_t> ReadToUnicode(std::string_view cmap);

// Whether a Type 0 font (its dictionary, and its descendant's) is an OCR
// layer's font that draws no glyph: a CIDFontType2 named GlyphLessFont (with
// or without a subset tag), as Tesseract and OCRmyPDF write it.
bool IsGlyphless(const syntax::Entries& type0, const syntax::Entries& descendant);

// The /CIDToGIDMap stream's data: for each code up to the highest one that
// toUnicode maps, two bytes, the glyph of its character.
std::string CidToGidMap(const std::vector<uint32_t>& toUnicode, const TextFont& font);

// A stream object's body with data Flate-compressed: the dictionary's other
// entries kept, /Length, /Filter and /DecodeParms as the new data needs.
std::string StreamBody(syntax::Entries dictionary, std::string_view data);
// The descendant font's new dictionary: the old one's entries (/W, /DW and
// /CIDSystemInfo among them) with the new descriptor, map and name.
std::string DescendantBody(syntax::Entries descendant, const std::string& descriptorRef, const std::string& mapRef);
std::string DescriptorBody(const TextFont& font, const std::string& fontFileRef);
// The font program's stream: the text font cut to glyphs (and what they
// need, see truetype::Subset), glyph ids kept so the maps serve it; the whole
// program where it cannot be cut.
std::string FontFileBody(const TextFont& font, const std::set<uint16_t>& glyphs);

struct NewObject {
    int64_t number = 0;
    int64_t generation = 0;
    std::string body;  // what goes between "n g obj" and "endobj", with its last line end
};

struct Outcome {
    std::vector<NewObject> objects;
    // Pages by their place in the page tree (from 1), ascending:
    std::vector<int> picturePagesWithoutText;  // drawing a replaced picture over half their area or
                                               // more, and showing no text at all
    std::vector<int> pagesWithHiddenText;      // drawing a replaced picture and invisible text
    int streamsLeft = 0;                       // content streams that could not be decoded, left as they are
    std::vector<int> pagesUnread;              // drawing (or, by an undecodable stream, maybe drawing) a
                                               // replaced picture where such a stream has fonts at hand:
                                               // any hidden text it draws stays hidden
    std::vector<int> pagesKeepingInline;       // nothing mode: drawing inline pictures, which stay
    int inlinePicturesKept = 0;                // nothing mode: those pictures, each stream's counted once
    std::vector<int> pagesWithBoxOverText;     // opaque box: a picture that covers text drawn before it
                                               // and must stay (the same stream draws it elsewhere
                                               // without text beneath)
};

// Objects followed at most from the page tree: a bound for documents whose
// forms draw each other without end.
constexpr std::size_t MaxFollowedObjects = 200000;

// Walks the page tree of the store's document, in its order. replaced holds the numbers of the
// image objects the run replaces. With edit the outcome holds the new definitions, and the
// glyphless fonts' take the text font from fontFolder (read only when such a
// font is met; without it they stay as they are); firstFree is the lowest
// number nothing uses, which the objects the update adds (the font program,
// new maps) take in turn. The one font program holds the glyphs of the codes
// the edited streams show with the redefined fonts. Without edit (the nothing mode) only the counts are
// made. With dropCovering (the opaque gray box) a replaced picture that a
// page draws over text drawn before it, covering half the page or more (a
// scan over its text layer), is not drawn any more, so the text shows.
//
// Inline pictures (BI ... EI) in the content the pages draw (their own, the
// forms they draw, tiling patterns, annotations' appearances) are replaced
// with edit: each becomes a gray box in its unit square, see-through with
// seeThrough, or nothing where the opaque box would cover text as above.
// Forms that glyphs names (objects Type 3 fonts draw with) keep theirs, and
// glyph procedures are never read. Without edit they are counted.
//
// A form whose text becomes visible gets a /BBox that holds the page where
// its own would clip it (a text layer drawn rotated).
Outcome MakeScansReadable(ObjectStore& store, const std::set<int64_t>& replaced, bool edit, bool dropCovering,
                          const std::string& fontFolder, int64_t firstFree, bool seeThrough = false,
                          const std::set<int64_t>& glyphs = std::set<int64_t>());

}  // namespace ocr
