// Scanned pages made readable: the content streams of pages that draw a
// replaced picture get their invisible text drawn, and glyphless OCR fonts
// get the glyphs of the text font.
#include "edit/OcrLayer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <unordered_map>

#include "edit/ContentEdit.h"
#include "edit/FontSubset.h"
#include "platform/Convert.h"
#include "platform/FileStream.h"
#include "syntax/Dictionary.h"
#include "syntax/Flate.h"
#include "syntax/Lexer.h"

namespace ocr {
namespace {

using syntax::ArrayItems;
using syntax::Entries;
using syntax::Find;
using syntax::Lexer;
using syntax::ReadDictionary;
using syntax::ReferenceNumber;
using syntax::Remove;
using syntax::Set;
using syntax::Token;
using syntax::WriteDictionary;

// The bytes of a hex string token ("<00 4A>" -> 0x00 0x4A), other bytes passed over.
std::string HexBytes(std::string_view token) {
    std::string bytes;
    syntax::DecodeHexString(token, bytes, syntax::HexMode::Lenient);
    return bytes;
}

uint32_t BigEndian(std::string_view bytes) {
    uint32_t v = 0;
    for (char c : bytes.substr(0, 4)) v = (v << 8) | static_cast<unsigned char>(c);
    return v;
}

// The first character of UTF-16BE text, 0 for none.
uint32_t FirstCharacter(std::string_view utf16) {
    if (utf16.size() < 2) return utf16.empty() ? 0 : static_cast<unsigned char>(utf16[0]);
    const uint32_t unit = BigEndian(utf16.substr(0, 2));
    if (unit >= 0xD800 && unit < 0xDC00 && utf16.size() >= 4) {
        const uint32_t low = BigEndian(utf16.substr(2, 2));
        if (low >= 0xDC00 && low < 0xE000) return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    return unit;
}

std::string Number(int64_t v) { return conv::IntToStr(v); }
std::string Reference(int64_t number) { return Number(number) + " 0 R"; }

std::string ReadFile(const std::string& path) {
    FileStream stream(path, FileStream::OpenRead);
    std::string bytes(static_cast<std::size_t>(stream.Size()), '\0');
    const int64_t got = bytes.empty() ? 0 : stream.Read(bytes.data(), static_cast<int64_t>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(std::max<int64_t>(got, 0)));
    return bytes;
}

}  // namespace

bool TextFont::Load(const std::string& folder) {
    try {
        program = ReadFile(folder + ProgramFile);
        return !program.empty() && ReadTable(ReadFile(folder + TableFile));
    } catch (const std::exception&) {
        return false;  // without the font the text shows in another one where it can
    }
}

bool TextFont::ReadTable(std::string_view text) {
    glyphs.clear();
    std::vector<int64_t> numbers;
    std::size_t at = 0;
    bool metrics = false;
    int line = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view row = text.substr(at, end - at);
        at = end + 1;
        ++line;
        numbers.clear();
        std::size_t p = 0;
        if (line == 1) {
            if (row.substr(0, 8) != "metrics ") return false;
            p = 8;
        }
        while (p < row.size()) {
            bool negative = row[p] == '-';
            if (negative) ++p;
            int64_t v = 0;
            std::size_t start = p;
            while (p < row.size() && syntax::IsDigit(row[p]) && p - start < 9) v = v * 10 + (row[p++] - '0');
            if (p == start) return false;
            numbers.push_back(negative ? -v : v);
            if (p < row.size() && row[p] != ' ') return false;
            ++p;
        }
        if (line == 1) {
            if (numbers.size() != 7) return false;
            ascent = static_cast<int>(numbers[0]);
            descent = static_cast<int>(numbers[1]);
            capHeight = static_cast<int>(numbers[2]);
            for (int i = 0; i < 4; ++i) bbox[i] = static_cast<int>(numbers[3 + i]);
            metrics = true;
        } else if (!numbers.empty()) {
            if (numbers.size() != 2 || numbers[0] < 0 || numbers[1] < 0 || numbers[1] > 65535) return false;
            if (!glyphs.empty() && glyphs.back().first >= numbers[0]) return false;
            glyphs.emplace_back(static_cast<uint32_t>(numbers[0]), static_cast<uint16_t>(numbers[1]));
        }
    }
    return metrics && !glyphs.empty();
}

uint16_t TextFont::Glyph(uint32_t unicode) const {
    auto it = std::lower_bound(glyphs.begin(), glyphs.end(), std::make_pair(unicode, uint16_t{0}));
    return it != glyphs.end() && it->first == unicode ? it->second : 0;
}

std::vector<uint32_t> ReadToUnicode(std::string_view cmap) {
    std::vector<uint32_t> map(65536, 0);
    Lexer lexer(cmap);
    Token token;
    enum { None, Char, Range } section = None;
    std::vector<Token> operands;
    auto codeOf = [&](const Token& t) { return BigEndian(HexBytes(lexer.Text(t))); };
    while (lexer.Next(token)) {
        if (token.kind == Token::Operator) {
            const std::string_view op = lexer.Text(token);
            if (op == "beginbfchar") section = Char;
            else if (op == "beginbfrange") section = Range;
            else if (op == "endbfchar" || op == "endbfrange") section = None;
            operands.clear();
            continue;
        }
        if (section == None) continue;
        if (token.kind == Token::ArrayOpen && section == Range && operands.size() == 2) {
            // One destination per code of the range.
            uint32_t code = codeOf(operands[0]);
            const uint32_t last = std::min<uint32_t>(codeOf(operands[1]), 0xFFFF);
            while (lexer.Next(token) && token.kind != Token::ArrayClose)
                if (token.kind == Token::HexString && code <= last) map[code++] = FirstCharacter(HexBytes(lexer.Text(token)));
            operands.clear();
            continue;
        }
        if (token.kind != Token::HexString) {
            operands.clear();  // a destination that is a name (bfchar's glyph names): nothing to use
            continue;
        }
        operands.push_back(token);
        if (section == Char && operands.size() == 2) {
            const uint32_t code = codeOf(operands[0]);
            if (code <= 0xFFFF) map[code] = FirstCharacter(HexBytes(lexer.Text(operands[1])));
            operands.clear();
        } else if (section == Range && operands.size() == 3) {
            const uint32_t first = codeOf(operands[0]);
            const uint32_t last = std::min<uint32_t>(codeOf(operands[1]), 0xFFFF);
            const std::string destination = HexBytes(lexer.Text(operands[2]));
            // The last byte of the destination counts up along the range.
            const uint32_t base = FirstCharacter(destination);
            for (uint32_t code = first; code <= last && code <= 0xFFFF; ++code) map[code] = base + (code - first);
            operands.clear();
        }
    }
    return map;
}

bool IsGlyphless(const Entries& type0, const Entries& descendant) {
    const std::string* subtype = Find(type0, "Subtype");
    const std::string* encoding = Find(type0, "Encoding");
    const std::string* kind = Find(descendant, "Subtype");
    const std::string* name = Find(descendant, "BaseFont");
    if (!subtype || *subtype != "/Type0" || !encoding || *encoding != "/Identity-H" || !kind ||
        *kind != "/CIDFontType2" || !name)
        return false;
    std::string_view base = *name;
    const std::size_t plus = base.find('+');
    if (plus == 7) base.remove_prefix(8);  // "/ABCDEF+": a subset's tag
    else base.remove_prefix(1);
    return base == "GlyphLessFont";
}

std::string CidToGidMap(const std::vector<uint32_t>& toUnicode, const TextFont& font) {
    std::size_t count = 0;
    for (std::size_t code = 0; code < toUnicode.size(); ++code)
        if (toUnicode[code]) count = code + 1;
    std::string data(2 * count, '\0');
    for (std::size_t code = 0; code < count; ++code) {
        const uint16_t glyph = toUnicode[code] ? font.Glyph(toUnicode[code]) : 0;
        data[2 * code] = static_cast<char>(glyph >> 8);
        data[2 * code + 1] = static_cast<char>(glyph & 0xFF);
    }
    return data;
}

std::string StreamBody(Entries dictionary, std::string_view data) {
    const std::string packed = flate::Deflate(data.data(), data.size());
    Remove(dictionary, "DecodeParms");
    Remove(dictionary, "DL");
    Set(dictionary, "Filter", "/FlateDecode");
    Set(dictionary, "Length", Number(static_cast<int64_t>(packed.size())));
    return WriteDictionary(dictionary) + "\nstream\n" + packed + "\nendstream\n";
}

std::string DescendantBody(Entries descendant, const std::string& descriptorRef, const std::string& mapRef) {
    Set(descendant, "BaseFont", std::string("/") + TextFont::FontName);
    Set(descendant, "FontDescriptor", descriptorRef);
    Set(descendant, "CIDToGIDMap", mapRef);
    return WriteDictionary(descendant) + "\n";
}

std::string DescriptorBody(const TextFont& font, const std::string& fontFileRef) {
    const Entries entries = {
        {"Type", "/FontDescriptor"},
        {"FontName", std::string("/") + TextFont::FontName},
        {"Flags", "5"},  // fixed pitch, symbolic (its glyphs are chosen by the map, not by name)
        {"FontBBox", "[" + Number(font.bbox[0]) + " " + Number(font.bbox[1]) + " " + Number(font.bbox[2]) + " " +
                         Number(font.bbox[3]) + "]"},
        {"ItalicAngle", "0"},
        {"Ascent", Number(font.ascent)},
        {"Descent", Number(font.descent)},
        {"CapHeight", Number(font.capHeight)},
        {"StemV", "80"},
        {"FontFile2", fontFileRef},
    };
    return WriteDictionary(entries) + "\n";
}

std::string FontFileBody(const TextFont& font, const std::set<uint16_t>& glyphs) {
    std::string program = truetype::Subset(font.program, glyphs, font.glyphs);
    if (program.empty()) program = font.program;  // a font the cut cannot read goes whole, as it draws all the same
    return StreamBody({{"Length1", Number(static_cast<int64_t>(program.size()))}}, program);
}

namespace {

// The store's objects as the pass reads them: each read counts against the
// bound of objects followed from the page tree.
class Objects {
public:
    explicit Objects(ObjectStore& store) : store_(store) {}

    std::string Value(int64_t number) {
        if (++reads_ > MaxFollowedObjects) return std::string();
        return store_.Value(number);
    }
    // A dictionary value, directly written or by reference.
    bool Dictionary(const std::string& value, Entries& entries) {
        const int64_t number = ReferenceNumber(value);
        return ReadDictionary(number >= 0 ? Value(number) : value, entries);
    }
    std::vector<std::string> Array(const std::string& value) {
        const int64_t number = ReferenceNumber(value);
        return ArrayItems(number >= 0 ? Value(number) : value);
    }
    std::string PlainValue(int64_t number) {
        if (++reads_ > MaxFollowedObjects) return std::string();
        return store_.PlainValue(number);
    }
    bool StreamData(int64_t number, std::string& data) { return store_.StreamData(number, data); }
    int64_t Generation(int64_t number) const { return store_.Generation(number); }
    const std::string& Root() const { return store_.Xref().trailer.root; }

private:
    ObjectStore& store_;
    std::size_t reads_ = 0;
};

// One content stream that a page's drawing reaches: the page's own or a form's.
struct Stream {
    int64_t number = -1;
    std::string resources;  // the resources it draws with (a value: dictionary or reference)
    content::Result seen;
    bool decoded = false;
    std::vector<std::size_t> dropped;  // places in seen.drawn of the pictures that would cover text
};

class Pass {
public:
    Pass(ObjectStore& store, const std::set<int64_t>& replaced, bool edit, bool dropCovering,
         const std::string& fontFolder, int64_t firstFree)
        : objects_(store), replaced_(replaced), edit_(edit), dropCovering_(dropCovering), fontFolder_(fontFolder),
          nextNumber_(firstFree), root_(store.Xref().trailer.root) {}

    Outcome Run() {
        Entries catalog;
        if (objects_.Dictionary(root_, catalog))
            if (const std::string* pages = Find(catalog, "Pages")) Node(*pages, std::string(), std::string(), 0);
        // Written last: it holds the glyphs of every page.
        if (fontFile_ >= 0) Add(fontFile_, 0, FontFileBody(font_, GlyphsShown()));
        return std::move(outcome_);
    }

private:
    static constexpr int MaxDepth = 64;
    static constexpr std::size_t MaxStreamsPerPage = 10000;

    // A node of the page tree; resources are those it inherits.
    void Node(const std::string& value, std::string resources, std::string mediaBox, int depth) {
        const int64_t number = ReferenceNumber(value);
        if (depth > MaxDepth || (number >= 0 && !visitedNodes_.insert(number).second)) return;
        Entries node;
        if (!objects_.Dictionary(value, node)) return;
        if (const std::string* own = Find(node, "Resources")) resources = *own;
        if (const std::string* own = Find(node, "MediaBox")) mediaBox = *own;
        const std::string* kids = Find(node, "Kids");
        const std::string* type = Find(node, "Type");
        if (kids && !(type && *type == "/Page")) {
            for (const std::string& kid : objects_.Array(*kids)) Node(kid, resources, mediaBox, depth + 1);
            return;
        }
        Page(node, resources, mediaBox);
    }

    // What one page's drawing reaches, in drawing order.
    struct PageDrawing {
        std::vector<Stream> streams;
        std::map<int64_t, std::size_t> index;  // stream number -> place in streams
        double pageArea = 0;                    // of its /MediaBox, 0 when unknown
        bool drawsReplaced = false;
        bool drawsWholePicture = false;  // a replaced picture that covers half the page or more
        bool textSoFar = false;
        // A stream that could not be decoded: its resources name a replaced
        // picture, or fonts (so it may draw text, hidden or not).
        bool unreadMayDrawReplaced = false;
        bool unreadMayDrawText = false;
    };

    // Whether the XObjects resources names hold a replaced picture or a form
    // (which may draw one): a page whose resources name neither draws no
    // replaced picture, and its content need not be read.
    bool MayDrawReplaced(const std::string& resources) {
        Entries res, xobjects;
        const std::string* x = nullptr;
        if (!objects_.Dictionary(resources, res) || !(x = Find(res, "XObject")) || !objects_.Dictionary(*x, xobjects))
            return false;
        for (const auto& [name, value] : xobjects) {
            const int64_t number = ReferenceNumber(value);
            if (replaced_.count(number)) return true;
            Entries xobject;
            if (number < 0 || !objects_.Dictionary(value, xobject)) continue;
            const std::string* subtype = Find(xobject, "Subtype");
            if (subtype && *subtype == "/Form") return true;
        }
        return false;
    }

    void Page(const Entries& page, const std::string& resources, const std::string& mediaBox) {
        if (!MayDrawReplaced(resources)) return;
        PageDrawing drawing;
        const std::vector<std::string> box = objects_.Array(mediaBox);
        if (box.size() == 4) {
            double v[4];
            for (int i = 0; i < 4; ++i) v[i] = syntax::NumberValue(box[static_cast<std::size_t>(i)]);
            drawing.pageArea = std::abs((v[2] - v[0]) * (v[3] - v[1]));
        }
        if (const std::string* contents = Find(page, "Contents")) {
            // One stream, an array of them, or a reference to such an array.
            std::vector<std::string> items = {*contents};
            const int64_t number = ReferenceNumber(*contents);
            const std::string value = number >= 0 ? objects_.Value(number) : *contents;
            if (value.size() > 0 && value[0] == '[') items = ArrayItems(value);
            for (const std::string& item : items) {
                const int64_t stream = ReferenceNumber(item);
                if (stream >= 0) Visit(stream, resources, true, 1.0, 0, drawing);
            }
        }
        if (!drawing.drawsReplaced && !(drawing.unreadMayDrawReplaced && drawing.unreadMayDrawText)) return;
        bool text = false, hidden = false;
        for (const Stream& s : drawing.streams) {
            text = text || s.seen.text;
            hidden = hidden || s.seen.changedModes > 0;
            if (!s.decoded) ++outcome_.streamsLeft;
        }
        // Text the unread streams may draw is neither known to be absent nor
        // made visible.
        if (drawing.unreadMayDrawText) ++outcome_.pagesUnread;
        if (!text && drawing.drawsWholePicture && !drawing.unreadMayDrawText) ++outcome_.picturePagesWithoutText;
        if (hidden) ++outcome_.pagesWithHiddenText;
        if (!edit_) return;
        for (const Stream& s : drawing.streams) {
            if (s.seen.changedModes == 0 && s.dropped.empty()) continue;
            if (!edited_.insert(s.number).second) continue;
            const std::string data = Rewrite(s);
            if (s.seen.text) Fonts(s.resources, data);
        }
    }

    // A content stream (the page's own, or a form's) and the forms it draws,
    // in the order they are drawn; scale is how its space scales areas of
    // the page's.
    void Visit(int64_t number, const std::string& resources, bool pageStream, double scale, int depth,
               PageDrawing& drawing) {
        auto known = drawing.index.find(number);
        if (known != drawing.index.end()) {
            drawing.textSoFar = drawing.textSoFar || drawing.streams[known->second].seen.text;
            return;
        }
        if (depth > MaxDepth || drawing.streams.size() >= MaxStreamsPerPage) return;
        const std::size_t me = drawing.streams.size();
        drawing.index[number] = me;
        drawing.streams.emplace_back();
        Stream s;
        s.number = number;
        s.resources = resources;
        std::string data;
        s.decoded = objects_.StreamData(number, data);
        if (s.decoded) s.seen = content::Inspect(data);
        drawing.streams[me] = s;
        Entries res, xobjects;
        const std::string* x = nullptr;
        const bool named = objects_.Dictionary(resources, res) && (x = Find(res, "XObject")) && objects_.Dictionary(*x, xobjects);
        if (!s.decoded) {
            // What it draws is unknown: what its resources offer tells what it may draw.
            Entries fonts;
            const std::string* f = Find(res, "Font");
            if (f && objects_.Dictionary(*f, fonts) && !fonts.empty()) drawing.unreadMayDrawText = true;
            if (named)
                for (const auto& [name, value] : xobjects)
                    if (replaced_.count(ReferenceNumber(value))) drawing.unreadMayDrawReplaced = true;
            return;
        }
        for (std::size_t i = 0; i < s.seen.drawn.size(); ++i) {
            drawing.textSoFar = drawing.textSoFar || s.seen.textBefore[i];
            const std::string* target = named ? Find(xobjects, s.seen.drawn[i]) : nullptr;
            const int64_t drawn = target ? ReferenceNumber(*target) : -1;
            if (drawn < 0) continue;
            const double area = scale * s.seen.drawnArea[i];
            if (replaced_.count(drawn)) {
                drawing.drawsReplaced = true;
                const bool whole = drawing.pageArea > 0 && area >= drawing.pageArea / 2;
                drawing.drawsWholePicture = drawing.drawsWholePicture || whole;
                // A picture drawn over text that was drawn first, covering
                // most of the page (a scan with its text layer beneath), goes
                // where the replacement would hide the text.
                if (dropCovering_ && pageStream && drawing.textSoFar && whole) drawing.streams[me].dropped.push_back(i);
                continue;
            }
            Entries form;
            if (!objects_.Dictionary(Reference(drawn), form)) continue;
            const std::string* subtype = Find(form, "Subtype");
            if (!subtype || *subtype != "/Form") continue;
            const std::string* own = Find(form, "Resources");
            double formScale = area;
            if (const std::string* matrix = Find(form, "Matrix")) {
                const std::vector<std::string> m = ArrayItems(*matrix);
                if (m.size() == 6)
                    formScale *= std::abs(syntax::NumberValue(m[0]) * syntax::NumberValue(m[3]) -
                                          syntax::NumberValue(m[1]) * syntax::NumberValue(m[2]));
            }
            Visit(drawn, own ? *own : resources, false, formScale, depth + 1, drawing);
        }
        drawing.textSoFar = drawing.textSoFar || s.seen.text;
    }

    // The stream's new definition, its text in fill mode; returns its data
    // as written (empty when it cannot be read).
    std::string Rewrite(const Stream& s) {
        std::string data;
        Entries dictionary;
        if (!objects_.StreamData(s.number, data) || !ReadDictionary(objects_.PlainValue(s.number), dictionary))
            return std::string();
        content::MakeTextVisible(data, s.dropped);
        Add(s.number, objects_.Generation(s.number), StreamBody(dictionary, data));
        return data;
    }

    // Every glyphless font among resources gets the text font's glyphs, and
    // the codes the stream's data shows with it are noted for the font
    // program.
    void Fonts(const std::string& resources, std::string_view data) {
        Entries res, fonts;
        const std::string* f = nullptr;
        if (!objects_.Dictionary(resources, res) || !(f = Find(res, "Font")) || !objects_.Dictionary(*f, fonts)) return;
        std::map<std::string, std::string> shown;
        bool read = false;
        for (const auto& [name, value] : fonts) {
            Entries type0, descendant, toUnicodeDict;
            if (!objects_.Dictionary(value, type0)) continue;
            const std::string* descendants = Find(type0, "DescendantFonts");
            const std::string* toUnicode = Find(type0, "ToUnicode");
            if (!descendants || !toUnicode) continue;
            const std::vector<std::string> items = objects_.Array(*descendants);
            const int64_t descendantNumber = items.size() == 1 ? ReferenceNumber(items[0]) : -1;
            if (descendantNumber < 0) continue;
            if (done_.insert(descendantNumber).second) {
                if (!ReadDictionary(objects_.PlainValue(descendantNumber), descendant) ||
                    !IsGlyphless(type0, descendant))
                    continue;
                std::string cmap;
                const int64_t cmapNumber = ReferenceNumber(*toUnicode);
                if (cmapNumber < 0 || !objects_.StreamData(cmapNumber, cmap)) continue;
                if (!Redefine(descendantNumber, descendant, cmap)) continue;
                codesOf_[descendantNumber] = &codesShown_[cmap];
            }
            const auto codes = codesOf_.find(descendantNumber);
            if (codes == codesOf_.end()) continue;
            if (!read) shown = content::TextShown(data);
            read = true;
            // Text shown before the stream chooses a font may be in this one.
            for (const std::string& key : {syntax::DecodeName("/" + name), std::string()}) {
                const auto bytes = shown.find(key);
                if (bytes == shown.end()) continue;
                std::vector<bool>& set = *codes->second;
                set.resize(65536);
                // Identity-H: two bytes a code.
                const std::string_view pairs = bytes->second;
                for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) set[BigEndian(pairs.substr(i, 2))] = true;
            }
        }
    }

    // The text font's glyphs of every code shown with a redefined font.
    std::set<uint16_t> GlyphsShown() const {
        std::set<uint16_t> glyphs;
        for (const auto& [cmap, codes] : codesShown_) {
            if (codes.empty()) continue;
            const std::vector<uint32_t> toUnicode = ReadToUnicode(cmap);
            for (std::size_t code = 0; code < codes.size(); ++code)
                if (codes[code] && toUnicode[code]) glyphs.insert(font_.Glyph(toUnicode[code]));
        }
        return glyphs;
    }

    // The text font, read when the first glyphless font needs it.
    bool FontAtHand() {
        if (fontState_ == 0) fontState_ = font_.Load(fontFolder_) ? 1 : -1;
        return fontState_ > 0;
    }

    // False when the text font is not at hand, and the font stays as it is.
    bool Redefine(int64_t number, const Entries& descendant, const std::string& cmap) {
        if (!FontAtHand()) return false;
        const TextFont* font = &font_;
        // Its number now, its body once every page is read.
        if (fontFile_ < 0) fontFile_ = nextNumber_++;
        const std::string* descriptor = Find(descendant, "FontDescriptor");
        const std::string* map = Find(descendant, "CIDToGIDMap");
        int64_t descriptorNumber = descriptor ? ReferenceNumber(*descriptor) : -1;
        int64_t mapNumber = map ? ReferenceNumber(*map) : -1;
        // Objects shared by two fonts are written once; the first font's map
        // serves both, as both fonts' codes are Unicode values.
        if (descriptorNumber < 0 || written_.count(descriptorNumber)) descriptorNumber = -1;
        if (mapNumber < 0 || written_.count(mapNumber)) mapNumber = -1;
        if (descriptorNumber < 0) descriptorNumber = nextNumber_++;
        Add(descriptorNumber, objects_.Generation(descriptorNumber), DescriptorBody(*font, Reference(fontFile_)));
        // Fonts with the same ToUnicode (a document of many OCR'd pages has a
        // copy of the font on each) share one map.
        auto known = maps_.find(cmap);
        if (known != maps_.end()) {
            mapNumber = known->second;
        } else {
            if (mapNumber < 0) mapNumber = nextNumber_++;
            Add(mapNumber, objects_.Generation(mapNumber), StreamBody({}, CidToGidMap(ReadToUnicode(cmap), *font)));
            maps_.emplace(cmap, mapNumber);
        }
        Add(number, objects_.Generation(number),
            DescendantBody(descendant, Number(descriptorNumber) + " " + Number(objects_.Generation(descriptorNumber)) + " R",
                           Number(mapNumber) + " " + Number(objects_.Generation(mapNumber)) + " R"));
        return true;
    }

    void Add(int64_t number, int64_t generation, std::string body) {
        written_.insert(number);
        outcome_.objects.push_back({number, generation, std::move(body)});
    }

    Objects objects_;
    const std::set<int64_t>& replaced_;
    bool edit_;
    bool dropCovering_;
    std::string fontFolder_;
    TextFont font_;
    int fontState_ = 0;  // 0: not read yet, 1: at hand, -1: missing or unreadable
    int64_t nextNumber_;
    std::string root_;
    int64_t fontFile_ = -1;
    std::set<int64_t> visitedNodes_, edited_, done_, written_;
    std::map<std::string, int64_t> maps_;  // ToUnicode CMap -> the map written for it
    // The codes shown with the redefined fonts, by their ToUnicode CMap (65536
    // flags once any is shown), and each redefined descendant's entry there.
    std::map<std::string, std::vector<bool>> codesShown_;
    std::map<int64_t, std::vector<bool>*> codesOf_;
    Outcome outcome_;
};

}  // namespace

Outcome MakeScansReadable(ObjectStore& store, const std::set<int64_t>& replaced, bool edit,
                          bool dropCovering, const std::string& fontFolder, int64_t firstFree) {
    if (replaced.empty()) return Outcome();
    return Pass(store, replaced, edit, dropCovering, fontFolder, firstFree).Run();
}

}  // namespace ocr
