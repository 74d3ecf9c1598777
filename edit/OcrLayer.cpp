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
            if (op == "beginbfchar")
                section = Char;
            else if (op == "beginbfrange")
                section = Range;
            else if (op == "endbfchar" || op == "endbfrange")
                section = None;
            operands.clear();
            continue;
        }
        if (section == None) continue;
        if (token.kind == Token::ArrayOpen && section == Range && operands.size() == 2) {
            // One destination per code of the range.
            uint32_t code = codeOf(operands[0]);
            const uint32_t last = std::min<uint32_t>(codeOf(operands[1]), 0xFFFF);
            while (lexer.Next(token) && token.kind != Token::ArrayClose)
                if (token.kind == Token::HexString && code <= last)
                    map[code++] = FirstCharacter(HexBytes(lexer.Text(token)));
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
    if (plus == 7)
        base.remove_prefix(8);  // "/ABCDEF+": a subset's tag
    else
        base.remove_prefix(1);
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

// Where a content stream's resources are: the value (a dictionary or a
// reference to one) and, for a dictionary written directly, the object that
// holds it (a page, a node of the page tree, the stream itself); -1 where
// none does.
struct Resources {
    std::string value;
    int64_t holder = -1;
};

// What a content stream holds, read once for the whole document.
struct StreamFacts {
    bool decoded = false;
    bool inlines = false;    // it may hold an inline picture (read, or "BI" found in it)
    bool inspected = false;  // seen is its reading
    content::Result seen;
};

// A place in a stream where a replaced picture is drawn (a Do, an inline
// picture) and where the opaque box would cover text: the pages that want
// it left out there, and whether a drawing of the same stream needs it.
struct Vote {
    std::vector<int> pages;
    bool refused = false;
};

// What the document's new definition of a content stream changes.
struct StreamEdit {
    bool queued = false;
    Resources resources;                           // as the page that queued it first draws it
    bool text = false;                             // it shows text: its fonts are looked at
    bool visible = false;                          // its "3 Tr" become "0 Tr"
    bool inlines = false;                          // its inline pictures are replaced
    bool colour = true;                            // its placeholder may set a colour (not in an uncoloured pattern)
    std::map<std::size_t, Vote> dos, inlineVotes;  // by place in seen.drawn, seen.inlines
    bool widen = false;                            // the pages' boxes in its space, where it is a form whose text shows
    double box[4] = {0, 0, 0, 0};
    std::string placeholder;
};

class Pass {
public:
    Pass(ObjectStore& store, const std::set<int64_t>& replaced, bool edit, bool dropCovering,
         const std::string& fontFolder, int64_t firstFree, bool seeThrough, const std::set<int64_t>& glyphs)
        : objects_(store),
          replaced_(replaced),
          edit_(edit),
          dropCovering_(dropCovering),
          fontFolder_(fontFolder),
          nextNumber_(firstFree),
          root_(store.Xref().trailer.root),
          seeThrough_(seeThrough),
          glyphs_(glyphs) {}

    Outcome Run() {
        Entries catalog;
        if (objects_.Dictionary(root_, catalog))
            if (const std::string* pages = Find(catalog, "Pages")) Node(*pages, Resources(), std::string(), 0);
        if (edit_) Finish();
        // Written last: it holds the glyphs of every page.
        if (fontFile_ >= 0) Add(fontFile_, 0, FontFileBody(font_, GlyphsShown()));
        return std::move(outcome_);
    }

private:
    static constexpr int MaxDepth = 64;
    static constexpr std::size_t MaxStreamsPerPage = 10000;

    // A node of the page tree; resources are those it inherits.
    void Node(const std::string& value, Resources resources, std::string mediaBox, int depth) {
        const int64_t number = ReferenceNumber(value);
        if (depth > MaxDepth || (number >= 0 && !visitedNodes_.insert(number).second)) return;
        Entries node;
        if (!objects_.Dictionary(value, node)) return;
        if (const std::string* own = Find(node, "Resources")) resources = {*own, number};
        if (const std::string* own = Find(node, "MediaBox")) mediaBox = *own;
        const std::string* kids = Find(node, "Kids");
        const std::string* type = Find(node, "Type");
        if (kids && !(type && *type == "/Page")) {
            for (const std::string& kid : objects_.Array(*kids)) Node(kid, resources, mediaBox, depth + 1);
            return;
        }
        Page(node, resources, mediaBox);
    }

    // A stream the page's drawing reaches, and the matrix that takes its
    // space to the page's.
    struct Stream {
        int64_t number = -1;
        Resources resources;
        bool pageStream = false;
        content::Matrix matrix = content::Identity;
    };

    // What one page's drawing reaches, in drawing order.
    struct PageDrawing {
        int page = 0;       // its place in the page tree, from 1
        bool read = false;  // its content is read as tokens (it may draw a replaced picture)
        std::vector<Stream> streams;
        std::map<int64_t, std::size_t> index;  // stream number -> place in streams
        std::set<int64_t> painted;             // patterns, appearances and their forms looked at
        double pageArea = 0;                   // of its /MediaBox, 0 when unknown
        double box[4] = {0, 0, 0, 0};          // its /MediaBox, when pageArea is known
        bool drawsReplaced = false;
        bool drawsWholePicture = false;  // a replaced picture that covers half the page or more
        bool textSoFar = false;
        // A stream that could not be decoded: its resources name a replaced
        // picture, or fonts (so it may draw text, hidden or not).
        bool unreadMayDrawReplaced = false;
        bool unreadMayDrawText = false;
        std::set<int64_t> wants;          // streams where the page wants a covering picture left out
        std::set<int64_t> inlineStreams;  // streams whose inline pictures are replaced
        std::vector<std::pair<int64_t, Resources>> paintings;  // patterns and appearances to edit
        int inlinesKept = 0;                                   // nothing mode: inline pictures that stay
    };

    // Whether the XObjects resources names hold a replaced picture or a form
    // (which may draw one): a page whose resources name neither draws no
    // replaced picture, and its content need not be read for them.
    bool MayDrawReplaced(const Entries& res) {
        Entries xobjects;
        const std::string* x = Find(res, "XObject");
        if (!x || !objects_.Dictionary(*x, xobjects)) return false;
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

    // The stream's facts; read says that its operators are needed, not only
    // its inline pictures.
    const StreamFacts& Facts(int64_t number, bool read) {
        auto [it, fresh] = facts_.try_emplace(number);
        StreamFacts& f = it->second;
        if (!fresh && (f.inspected || !f.decoded || !read)) return f;
        std::string data;
        f.decoded = objects_.StreamData(number, data);
        if (!f.decoded) return f;
        // A stream read anyway tells its inline pictures by reading; only
        // the others are searched for "BI" first.
        f.inlines = read || content::MayHoldInlinePicture(data);
        if (f.inlines) {
            f.seen = content::Inspect(data);
            f.inspected = true;
        }
        return f;
    }

    void Page(const Entries& page, const Resources& resources, const std::string& mediaBox) {
        PageDrawing drawing;
        drawing.page = ++pages_;
        Entries res;
        objects_.Dictionary(resources.value, res);
        drawing.read = MayDrawReplaced(res);
        const std::vector<std::string> box = objects_.Array(mediaBox);
        if (box.size() == 4) {
            for (int i = 0; i < 4; ++i) drawing.box[i] = syntax::NumberValue(box[static_cast<std::size_t>(i)]);
            drawing.pageArea = std::abs((drawing.box[2] - drawing.box[0]) * (drawing.box[3] - drawing.box[1]));
        }
        if (const std::string* contents = Find(page, "Contents")) {
            // One stream, an array of them, or a reference to such an array.
            std::vector<std::string> items = {*contents};
            const int64_t number = ReferenceNumber(*contents);
            const std::string value = number >= 0 ? objects_.Value(number) : *contents;
            if (value.size() > 0 && value[0] == '[') items = ArrayItems(value);
            for (const std::string& item : items) {
                const int64_t stream = ReferenceNumber(item);
                if (stream >= 0) Visit(stream, resources, true, content::Identity, 0, drawing);
            }
        }
        Patterns(res, resources, 0, drawing);
        Appearances(page, drawing);
        if (drawing.inlinesKept > 0) outcome_.pagesKeepingInline.push_back(drawing.page);
        if (edit_)
            for (const auto& [number, own] : drawing.paintings) Queue(number, own, false).inlines = true;
        if (!drawing.drawsReplaced && !(drawing.unreadMayDrawReplaced && drawing.unreadMayDrawText)) return;
        bool text = false, hidden = false;
        for (const Stream& s : drawing.streams) {
            const StreamFacts& f = facts_[s.number];
            text = text || f.seen.text;
            hidden = hidden || f.seen.changedModes > 0;
            if (!f.decoded) ++outcome_.streamsLeft;
        }
        // Text the unread streams may draw is neither known to be absent nor
        // made visible.
        if (drawing.unreadMayDrawText) outcome_.pagesUnread.push_back(drawing.page);
        if (!text && drawing.drawsWholePicture && !drawing.unreadMayDrawText)
            outcome_.picturePagesWithoutText.push_back(drawing.page);
        if (hidden) outcome_.pagesWithHiddenText.push_back(drawing.page);
        if (!edit_) return;
        for (const Stream& s : drawing.streams) {
            const StreamFacts& f = facts_[s.number];
            const bool inlines = drawing.inlineStreams.count(s.number) > 0;
            if (f.seen.changedModes == 0 && !drawing.wants.count(s.number) && !inlines) continue;
            StreamEdit& e = Queue(s.number, s.resources, f.seen.text);
            e.inlines = e.inlines || inlines;
            if (f.seen.changedModes > 0) {
                e.visible = true;
                if (!s.pageStream && drawing.pageArea > 0) Widen(e, s.matrix, drawing.box);
            }
        }
    }

    // The stream's edit, queued in the order the streams are first met.
    StreamEdit& Queue(int64_t number, const Resources& resources, bool text) {
        StreamEdit& e = edits_[number];
        if (!e.queued) {
            e.queued = true;
            e.resources = resources;
            order_.push_back(number);
        }
        e.text = e.text || text;
        return e;
    }

    // A form's box must hold the page once its text shows: the page's
    // /MediaBox taken into the form's space (through the matrices that
    // draw it, rotations included) is what it must not clip.
    static void Widen(StreamEdit& e, const content::Matrix& m, const double (&page)[4]) {
        const double det = m[0] * m[3] - m[1] * m[2];
        if (std::abs(det) < 1e-9) return;
        double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
        for (int corner = 0; corner < 4; ++corner) {
            const double x = (corner & 1 ? page[2] : page[0]) - m[4];
            const double y = (corner & 2 ? page[3] : page[1]) - m[5];
            const double fx = (x * m[3] - y * m[2]) / det, fy = (y * m[0] - x * m[1]) / det;
            lo[0] = std::min(lo[0], fx), lo[1] = std::min(lo[1], fy);
            hi[0] = std::max(hi[0], fx), hi[1] = std::max(hi[1], fy);
        }
        if (!e.widen) {
            e.widen = true;
            e.box[0] = lo[0], e.box[1] = lo[1], e.box[2] = hi[0], e.box[3] = hi[1];
            return;
        }
        e.box[0] = std::min(e.box[0], lo[0]), e.box[1] = std::min(e.box[1], lo[1]);
        e.box[2] = std::max(e.box[2], hi[0]), e.box[3] = std::max(e.box[3], hi[1]);
    }

    // Where the opaque box would cover text drawn before it, the page wants
    // the picture left out; any drawing of the same place that does not
    // keeps it.
    static void Cast(Vote& vote, bool covers, PageDrawing& drawing, int64_t stream) {
        if (!covers) {
            vote.refused = true;
            return;
        }
        vote.pages.push_back(drawing.page);
        drawing.wants.insert(stream);
    }

    // A content stream (the page's own, or a form's) and the forms it draws,
    // in the order they are drawn; matrix takes its space to the page's.
    void Visit(int64_t number, const Resources& resources, bool pageStream, const content::Matrix& matrix, int depth,
               PageDrawing& drawing) {
        auto known = drawing.index.find(number);
        if (known != drawing.index.end()) {
            drawing.textSoFar = drawing.textSoFar || facts_[number].seen.text;
            return;
        }
        if (depth > MaxDepth || drawing.streams.size() >= MaxStreamsPerPage) return;
        drawing.index[number] = drawing.streams.size();
        drawing.streams.push_back({number, resources, pageStream, matrix});
        const StreamFacts& f = Facts(number, drawing.read || !pageStream);
        if (f.decoded && !f.inspected) return;  // neither a replaced picture nor an inline one to look for
        Entries res, xobjects;
        const std::string* x = nullptr;
        const bool named = objects_.Dictionary(resources.value, res) && (x = Find(res, "XObject")) &&
                           objects_.Dictionary(*x, xobjects);
        if (!f.decoded) {
            if (!drawing.read) return;
            // What it draws is unknown: what its resources offer tells what it may draw.
            Entries fonts;
            const std::string* fv = Find(res, "Font");
            if (fv && objects_.Dictionary(*fv, fonts) && !fonts.empty()) drawing.unreadMayDrawText = true;
            if (named)
                for (const auto& [name, value] : xobjects)
                    if (replaced_.count(ReferenceNumber(value))) drawing.unreadMayDrawReplaced = true;
            return;
        }
        const content::Result& seen = f.seen;
        // A form that Type 3 glyphs draw too keeps its inline pictures: glyphs.
        const bool glyph = glyphs_.count(number) > 0;
        std::size_t nextInline = 0;
        auto inlinesUpTo = [&](std::size_t drawnBefore) {
            for (; nextInline < seen.inlines.size() && seen.inlines[nextInline].drawnBefore <= drawnBefore;
                 ++nextInline) {
                const content::InlinePicture& picture = seen.inlines[nextInline];
                drawing.textSoFar = drawing.textSoFar || picture.textBefore;
                if (glyph) continue;
                if (!edit_) {
                    ++drawing.inlinesKept;
                    continue;
                }
                drawing.inlineStreams.insert(number);
                drawing.drawsReplaced = true;
                const double area = content::Area(content::Multiply(picture.matrix, matrix));
                const bool whole = drawing.pageArea > 0 && area >= drawing.pageArea / 2;
                drawing.drawsWholePicture = drawing.drawsWholePicture || whole;
                if (dropCovering_)
                    Cast(edits_[number].inlineVotes[nextInline], drawing.textSoFar && whole, drawing, number);
            }
        };
        if (!edit_ && !glyph && counted_.insert(number).second)
            outcome_.inlinePicturesKept += static_cast<int>(seen.inlines.size());
        for (std::size_t i = 0; i < seen.drawn.size(); ++i) {
            inlinesUpTo(i);
            drawing.textSoFar = drawing.textSoFar || seen.textBefore[i];
            const std::string* target = named ? Find(xobjects, seen.drawn[i]) : nullptr;
            const int64_t drawn = target ? ReferenceNumber(*target) : -1;
            if (drawn < 0) continue;
            const content::Matrix at = content::Multiply(seen.drawnMatrix[i], matrix);
            const double area = content::Area(at);
            if (replaced_.count(drawn)) {
                drawing.drawsReplaced = true;
                const bool whole = drawing.pageArea > 0 && area >= drawing.pageArea / 2;
                drawing.drawsWholePicture = drawing.drawsWholePicture || whole;
                // A picture drawn over text that was drawn first, covering
                // most of the page (a scan with its text layer beneath), goes
                // where the replacement would hide the text: in the page's
                // content or in a form the page draws.
                if (dropCovering_) Cast(edits_[number].dos[i], drawing.textSoFar && whole, drawing, number);
                continue;
            }
            Entries form;
            if (!objects_.Dictionary(Reference(drawn), form)) continue;
            const std::string* subtype = Find(form, "Subtype");
            if (!subtype || *subtype != "/Form") continue;
            const std::string* own = Find(form, "Resources");
            Visit(drawn, own ? Resources{*own, drawn} : resources, false, content::Multiply(FormMatrix(form), at),
                  depth + 1, drawing);
        }
        inlinesUpTo(seen.drawn.size());
        drawing.textSoFar = drawing.textSoFar || seen.text;
        if (!pageStream) Patterns(res, resources, depth, drawing);
    }

    // A form's /Matrix, the identity where it has none that can be read.
    static content::Matrix FormMatrix(const Entries& form) {
        content::Matrix m = content::Identity;
        if (const std::string* matrix = Find(form, "Matrix")) {
            const std::vector<std::string> items = ArrayItems(*matrix);
            if (items.size() == 6)
                for (std::size_t i = 0; i < 6; ++i) m[i] = syntax::NumberValue(items[i]);
        }
        return m;
    }

    // The tiling patterns a stream's resources name: their cells are content
    // streams too, which may hold inline pictures.
    void Patterns(const Entries& res, const Resources& inherited, int depth, PageDrawing& drawing) {
        Entries patterns;
        const std::string* p = Find(res, "Pattern");
        if (!p || !objects_.Dictionary(*p, patterns)) return;
        for (const auto& [name, value] : patterns) {
            const int64_t number = ReferenceNumber(value);
            if (number >= 0) Paint(number, inherited, depth + 1, drawing);
        }
    }

    // The appearance streams of the page's annotations (normal, rollover,
    // down, each one stream or one per state).
    void Appearances(const Entries& page, PageDrawing& drawing) {
        const std::string* annots = Find(page, "Annots");
        if (!annots) return;
        for (const std::string& item : objects_.Array(*annots)) {
            Entries annotation, appearances;
            const std::string* ap = nullptr;
            if (!objects_.Dictionary(item, annotation) || !(ap = Find(annotation, "AP")) ||
                !objects_.Dictionary(*ap, appearances))
                continue;
            for (const auto& [key, value] : appearances) {
                if (key != "N" && key != "R" && key != "D") continue;
                const int64_t number = ReferenceNumber(value);
                Entries entries;
                if (number >= 0 && objects_.Dictionary(value, entries) &&
                    (Find(entries, "BBox") || Find(entries, "Length"))) {
                    Paint(number, Resources(), 0, drawing);
                    continue;
                }
                if (!objects_.Dictionary(value, entries)) continue;
                for (const auto& [state, stream] : entries) {
                    const int64_t n = ReferenceNumber(stream);
                    if (n >= 0) Paint(n, Resources(), 0, drawing);
                }
            }
        }
    }

    // A pattern's cell, an appearance, or a form they name: only its inline
    // pictures matter, and the forms and patterns its resources name.
    void Paint(int64_t number, const Resources& inherited, int depth, PageDrawing& drawing) {
        if (depth > MaxDepth || drawing.painted.size() >= MaxStreamsPerPage || glyphs_.count(number) ||
            !drawing.painted.insert(number).second)
            return;
        Entries dictionary;
        if (!objects_.Dictionary(Reference(number), dictionary)) return;
        const std::string* type = Find(dictionary, "PatternType");
        if (type && *type != "1") return;  // a shading pattern draws no content
        const std::string* paint = Find(dictionary, "PaintType");
        const std::string* own = Find(dictionary, "Resources");
        const Resources resources = own ? Resources{*own, number} : inherited;
        const StreamFacts& f = Facts(number, false);
        if (f.inspected && !f.seen.inlines.empty()) {
            if (!edit_) {
                drawing.inlinesKept += static_cast<int>(f.seen.inlines.size());
                if (counted_.insert(number).second)
                    outcome_.inlinePicturesKept += static_cast<int>(f.seen.inlines.size());
            } else {
                drawing.paintings.emplace_back(number, resources);
                // An uncoloured pattern's cell takes the colour it is painted with.
                if (type && paint && *paint == "2") edits_[number].colour = false;
            }
        }
        Entries res, named;
        const std::string* x = nullptr;
        if (!objects_.Dictionary(resources.value, res)) return;
        if ((x = Find(res, "XObject")) && objects_.Dictionary(*x, named))
            for (const auto& [name, value] : named) {
                const int64_t form = ReferenceNumber(value);
                Entries entries;
                const std::string* subtype = nullptr;
                if (form >= 0 && !replaced_.count(form) && objects_.Dictionary(value, entries) &&
                    (subtype = Find(entries, "Subtype")) && *subtype == "/Form")
                    Paint(form, resources, depth + 1, drawing);
            }
        Patterns(res, resources, depth, drawing);
    }

    // The new definitions, once every page has had its say.
    void Finish() {
        for (const int64_t number : order_) {
            StreamEdit& e = edits_[number];
            if (e.inlines)
                e.placeholder = content::BoxOperators(e.colour, seeThrough_ ? SeeThroughName(e.resources) : "");
        }
        std::set<int> hidden;
        for (const int64_t number : order_) {
            StreamEdit& e = edits_[number];
            content::Changes changes;
            auto decide = [&](const std::map<std::size_t, Vote>& votes, std::vector<std::size_t>& dropped) {
                for (const auto& [place, vote] : votes) {
                    if (vote.pages.empty()) continue;
                    if (!vote.refused)
                        dropped.push_back(place);
                    else
                        hidden.insert(vote.pages.begin(), vote.pages.end());
                }
            };
            decide(e.dos, changes.dropped);
            if (e.inlines) {
                changes.replaceInline = true;
                changes.inlinePlaceholder = e.placeholder;
                decide(e.inlineVotes, changes.droppedInline);
            }
            if (!e.visible && changes.dropped.empty() && !changes.replaceInline) continue;
            const std::string data = Rewrite(number, e, changes);
            // Text that was hidden, or under a picture, is what shows now.
            if (e.text && (e.visible || !changes.dropped.empty() || !changes.droppedInline.empty()))
                Fonts(e.resources.value, data);
        }
        outcome_.pagesWithBoxOverText.assign(hidden.begin(), hidden.end());
        // Dictionaries that got the see-through state (pages, resources).
        for (const int64_t number : heldOrder_)
            if (changed_.count(number) && !rewritten_.count(number) && !edits_.count(number))
                Add(number, objects_.Generation(number), WriteDictionary(held_[number]) + "\n");
    }

    // The stream's new definition: its text in fill mode, its covering
    // pictures left out, its inline pictures replaced, its box widened.
    // Returns its data as written (empty when it cannot be read).
    std::string Rewrite(int64_t number, const StreamEdit& e, const content::Changes& changes) {
        std::string data;
        Entries dictionary;
        if (!objects_.StreamData(number, data)) return std::string();
        auto held = held_.find(number);
        if (held != held_.end())
            dictionary = held->second;
        else if (!ReadDictionary(objects_.PlainValue(number), dictionary))
            return std::string();
        content::Redraw(data, changes);
        if (e.widen) WidenBox(dictionary, e.box);
        rewritten_.insert(number);
        Add(number, objects_.Generation(number), StreamBody(dictionary, data));
        return data;
    }

    // The form's /BBox made to hold box where it does not.
    static void WidenBox(Entries& dictionary, const double (&box)[4]) {
        const std::string* value = Find(dictionary, "BBox");
        if (!value) return;
        const std::vector<std::string> items = ArrayItems(*value);
        if (items.size() != 4) return;
        double old[4];
        for (std::size_t i = 0; i < 4; ++i) old[i] = syntax::NumberValue(items[i]);
        const double lo[2] = {std::min(old[0], old[2]), std::min(old[1], old[3])};
        const double hi[2] = {std::max(old[0], old[2]), std::max(old[1], old[3])};
        constexpr double slack = 0.5;  // rounding in the producer's matrices
        if (lo[0] <= box[0] + slack && lo[1] <= box[1] + slack && hi[0] >= box[2] - slack && hi[1] >= box[3] - slack)
            return;
        const int64_t wide[4] = {static_cast<int64_t>(std::floor(std::min(lo[0], box[0]))),
                                 static_cast<int64_t>(std::floor(std::min(lo[1], box[1]))),
                                 static_cast<int64_t>(std::ceil(std::max(hi[0], box[2]))),
                                 static_cast<int64_t>(std::ceil(std::max(hi[1], box[3])))};
        Set(dictionary, "BBox",
            "[" + Number(wide[0]) + " " + Number(wide[1]) + " " + Number(wide[2]) + " " + Number(wide[3]) + "]");
    }

    // An object's dictionary as this pass changes it (read decrypted, to be
    // written again); nullptr when it is not one.
    Entries* Held(int64_t number) {
        auto it = held_.find(number);
        if (it != held_.end()) return &it->second;
        Entries entries;
        if (!ReadDictionary(objects_.PlainValue(number), entries)) return nullptr;
        heldOrder_.push_back(number);
        return &held_.emplace(number, std::move(entries)).first->second;
    }

    // The name of the see-through state among resources' graphics states,
    // added where it is missing: to the dictionary object that holds them.
    // Empty where no object can take it (the box is then drawn opaque).
    std::string SeeThroughName(const Resources& resources) {
        Entries* holder = nullptr;
        Entries* res = nullptr;
        Entries direct;
        const int64_t reference = ReferenceNumber(resources.value);
        if (reference >= 0) {
            res = Held(reference);
        } else if (resources.holder >= 0 && (holder = Held(resources.holder))) {
            const std::string* value = Find(*holder, "Resources");
            if (value && ReferenceNumber(*value) < 0 && ReadDictionary(*value, direct)) res = &direct;
        }
        if (!res) return std::string();
        const std::string* states = Find(*res, "ExtGState");
        const int64_t statesNumber = states ? ReferenceNumber(*states) : -1;
        std::string name;
        if (statesNumber >= 0) {
            Entries* shared = Held(statesNumber);
            if (shared && AddState(*shared, name)) changed_.insert(statesNumber);
            return name;
        }
        Entries own;
        if (states && !ReadDictionary(*states, own)) return std::string();
        if (!AddState(own, name)) return name;
        Set(*res, "ExtGState", WriteDictionary(own));
        if (holder) Set(*holder, "Resources", WriteDictionary(direct));
        changed_.insert(holder ? resources.holder : reference);
        return name;
    }

    // The see-through state's name among states; true when it was added.
    static bool AddState(Entries& states, std::string& name) {
        for (int i = 0;; ++i) {
            name = std::string(content::SeeThroughStateName) + (i ? Number(i) : std::string());
            const std::string* value = Find(states, name);
            if (!value) {
                states.emplace_back(name, content::SeeThroughState);
                return true;
            }
            if (*value == content::SeeThroughState) return false;
        }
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
            DescendantBody(descendant,
                           Number(descriptorNumber) + " " + Number(objects_.Generation(descriptorNumber)) + " R",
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
    bool seeThrough_;                  // inline pictures become see-through boxes
    const std::set<int64_t>& glyphs_;  // objects Type 3 glyphs draw with: their inline pictures stay
    int64_t fontFile_ = -1;
    std::set<int64_t> visitedNodes_, done_, written_;
    std::map<std::string, int64_t> maps_;  // ToUnicode CMap -> the map written for it
    // The codes shown with the redefined fonts, by their ToUnicode CMap (65536
    // flags once any is shown), and each redefined descendant's entry there.
    std::map<std::string, std::vector<bool>> codesShown_;
    std::map<int64_t, std::vector<bool>*> codesOf_;
    int pages_ = 0;  // pages met so far
    std::unordered_map<int64_t, StreamFacts> facts_;
    std::map<int64_t, StreamEdit> edits_;
    std::vector<int64_t> order_;       // streams to define again, as first met
    std::map<int64_t, Entries> held_;  // dictionaries given the see-through state
    std::vector<int64_t> heldOrder_;
    std::set<int64_t> rewritten_, counted_, changed_;
    Outcome outcome_;
};

}  // namespace

Outcome MakeScansReadable(ObjectStore& store, const std::set<int64_t>& replaced, bool edit, bool dropCovering,
                          const std::string& fontFolder, int64_t firstFree, bool seeThrough,
                          const std::set<int64_t>& glyphs) {
    return Pass(store, replaced, edit, dropCovering, fontFolder, firstFree, seeThrough, glyphs).Run();
}

}  // namespace ocr
