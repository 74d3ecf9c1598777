// Scanned pages made readable: the content streams of pages that draw a
// replaced picture get their invisible text drawn, and glyphless OCR fonts
// get the glyphs of the text font.
#include "edit/OcrLayer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <unordered_map>

#include "platform/Convert.h"
#include "platform/FileStream.h"
#include "edit/ContentEdit.h"
#include "syntax/Flate.h"
#include "syntax/Scanner.h"

namespace ocr {
namespace {

using content::Lexer;
using content::Token;

// The rest of the value that begins with first: a whole array or
// dictionary, "n g R", or first alone. end is the offset after it.
bool ReadValue(Lexer& lexer, const Token& first, std::size_t& end) {
    if (first.kind == Token::ArrayOpen || first.kind == Token::DictOpen) {
        int depth = 1;
        Token token;
        while (depth > 0) {
            if (!lexer.Next(token)) return false;
            if (token.kind == Token::ArrayOpen || token.kind == Token::DictOpen) ++depth;
            if (token.kind == Token::ArrayClose || token.kind == Token::DictClose) --depth;
        }
        end = token.to;
        return true;
    }
    end = first.to;
    if (first.kind != Token::Number) return true;
    Lexer ahead = lexer;
    Token generation, r;
    if (ahead.Next(generation) && generation.kind == Token::Number && ahead.Next(r) && r.kind == Token::Operator &&
        ahead.Text(r) == "R") {
        lexer = ahead;
        end = r.to;
    }
    return true;
}

std::string Text(std::string_view data, std::size_t from, std::size_t to) {
    return std::string(data.substr(from, to - from));
}

// The bytes of a hex string's digits ("<00 4A>" -> 0x00 0x4A); an odd last
// digit counts as followed by 0.
std::string HexBytes(std::string_view token) {
    std::string bytes;
    int high = -1;
    for (char c : token) {
        int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (v < 0) continue;
        if (high < 0) {
            high = v;
        } else {
            bytes += static_cast<char>(high * 16 + v);
            high = -1;
        }
    }
    if (high >= 0) bytes += static_cast<char>(high * 16);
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

// A decoded content stream larger than this is left alone.
constexpr std::size_t MaxDecoded = std::size_t{1} << 28;

bool HexDecode(std::string& data) {
    std::string out;
    int high = -1;
    for (char c : data) {
        if (c == '>') break;
        const int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (v < 0) {
            if (scan::IsWhiteSpace(static_cast<unsigned char>(c))) continue;
            return false;
        }
        if (high < 0) {
            high = v;
        } else {
            out += static_cast<char>(high * 16 + v);
            high = -1;
        }
    }
    if (high >= 0) out += static_cast<char>(high * 16);
    data.swap(out);
    return true;
}

bool Ascii85Decode(std::string& data) {
    std::string out;
    uint32_t group = 0;
    int count = 0;
    auto flush = [&](int bytes) {
        for (int i = 0; i < bytes; ++i) out += static_cast<char>(group >> (24 - 8 * i));
    };
    for (std::size_t i = 0; i < data.size(); ++i) {
        const char c = data[i];
        if (scan::IsWhiteSpace(static_cast<unsigned char>(c))) continue;
        if (c == '~') break;  // "~>" ends the data
        if (c == 'z' && count == 0) {
            out.append(4, '\0');
            continue;
        }
        if (c < '!' || c > 'u') return false;
        const uint64_t next = static_cast<uint64_t>(group) * 85 + static_cast<uint64_t>(c - '!');
        if (next > 0xFFFFFFFFu) return false;
        group = static_cast<uint32_t>(next);
        if (++count == 5) {
            flush(4);
            group = 0;
            count = 0;
        }
    }
    if (count == 1) return false;
    if (count > 1) {
        // The missing digits count as the highest, "u".
        for (int i = count; i < 5; ++i) group = group * 85 + 84;
        flush(count - 1);
    }
    data.swap(out);
    return true;
}

}  // namespace

bool DecodeStream(const Entries& dictionary, std::string& data) {
    const std::string* filter = Find(dictionary, "Filter");
    if (!filter) return true;
    const std::vector<std::string> filters = ArrayItems(*filter);
    const std::string* parms = Find(dictionary, "DecodeParms");
    const std::vector<std::string> parameters = parms ? ArrayItems(*parms) : std::vector<std::string>();
    for (std::size_t i = 0; i < filters.size(); ++i) {
        const std::string& f = filters[i];
        if (f == "/ASCIIHexDecode" || f == "/AHx") {
            if (!HexDecode(data)) return false;
        } else if (f == "/ASCII85Decode" || f == "/A85") {
            if (!Ascii85Decode(data)) return false;
        } else if (f == "/FlateDecode" || f == "/Fl") {
            std::string raw;
            raw.swap(data);
            if (!flate::Inflate(raw.data(), raw.size(), MaxDecoded, data)) return false;
            Entries p;
            if (i < parameters.size() && ReadDictionary(parameters[i], p)) {
                auto value = [&](const char* key, int fallback) {
                    const std::string* v = Find(p, key);
                    return v ? static_cast<int>(content::NumberValue(*v)) : fallback;
                };
                if (!flate::UndoPredictor(data, value("Predictor", 1), value("Colors", 1),
                                          value("BitsPerComponent", 8), value("Columns", 1)))
                    return false;
            }
        } else {
            return false;
        }
    }
    return true;
}

bool ReadDictionary(std::string_view text, Entries& entries) {
    entries.clear();
    Lexer lexer(text);
    Token token;
    if (!lexer.Next(token) || token.kind != Token::DictOpen) return false;
    for (;;) {
        if (!lexer.Next(token)) return false;
        if (token.kind == Token::DictClose) return true;
        if (token.kind != Token::Name) continue;  // not a key: passed over as readers do
        std::string key = Text(text, token.from + 1, token.to);
        Token first;
        if (!lexer.Next(first)) return false;
        if (first.kind == Token::DictClose) return true;  // a key without value
        std::size_t end = 0;
        if (!ReadValue(lexer, first, end)) return false;
        entries.emplace_back(std::move(key), Text(text, first.from, end));
    }
}

const std::string* Find(const Entries& entries, std::string_view key) {
    for (const auto& [k, v] : entries)
        if (k == key) return &v;
    return nullptr;
}

void Set(Entries& entries, const std::string& key, const std::string& value) {
    for (auto& [k, v] : entries)
        if (k == key) {
            v = value;
            return;
        }
    entries.emplace_back(key, value);
}

void Remove(Entries& entries, std::string_view key) {
    entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == key; }),
                  entries.end());
}

std::string WriteDictionary(const Entries& entries) {
    std::string text = "<<";
    for (const auto& [k, v] : entries) text += "/" + k + " " + v + "\n";
    return text + ">>";
}

int64_t ReferenceNumber(std::string_view value) {
    Lexer lexer(value);
    Token number, generation, r, rest;
    if (!lexer.Next(number) || number.kind != Token::Number || !lexer.Next(generation) ||
        generation.kind != Token::Number || !lexer.Next(r) || lexer.Text(r) != "R" || lexer.Next(rest))
        return -1;
    int64_t n = 0;
    for (char c : lexer.Text(number)) {
        if (!scan::IsDigit(c) || n > 100000000) return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

std::vector<std::string> ArrayItems(std::string_view value) {
    std::vector<std::string> items;
    Lexer lexer(value);
    Token token;
    if (!lexer.Next(token)) return items;
    if (token.kind != Token::ArrayOpen) return {std::string(value)};
    while (lexer.Next(token) && token.kind != Token::ArrayClose) {
        std::size_t end = 0;
        if (!ReadValue(lexer, token, end)) break;
        items.push_back(Text(value, token.from, end));
    }
    return items;
}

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
            while (p < row.size() && scan::IsDigit(row[p]) && p - start < 9) v = v * 10 + (row[p++] - '0');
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

std::string FontFileBody(const TextFont& font) {
    return StreamBody({{"Length1", Number(static_cast<int64_t>(font.program.size()))}}, font.program);
}

namespace {

// Reads objects of the document by number, those in object streams too.
class Objects {
public:
    Objects(const XrefDocument& doc, ByteSource& file) : doc_(doc), reader_(file), bytes_(file) {}

    // The object's value: a dictionary's or array's text (a stream's
    // dictionary), empty when it has none or cannot be read.
    std::string Value(int64_t number) {
        if (++reads_ > MaxFollowedObjects) return std::string();
        auto entry = doc_.entries.find(number);
        if (entry == doc_.entries.end()) return std::string();
        if (entry->second.kind == XrefEntry::InFile) {
            int32_t position = doc_.Position(number);
            int64_t n = 0, g = 0;
            if (position < 0 || !scan::ReadObjectHeader(bytes_, position, n, g)) return std::string();
            // Most values close within a short window, which is read as
            // tokens once; only a longer one is measured by the lexer first.
            scan::SkipWhiteSpace(bytes_, position);
            const std::string window = bytes_.Text(position, std::min(bytes_.Size(), position + WindowLength));
            Lexer lexer(window);
            Token first;
            std::size_t end = 0;
            if (lexer.Next(first) && first.from == 0 &&
                (first.kind == Token::DictOpen || first.kind == Token::ArrayOpen) && ReadValue(lexer, first, end))
                return window.substr(0, end);
            return scan::ReadComposite(bytes_, position, MaxValueLength);
        }
        if (entry->second.kind != XrefEntry::InStream) return std::string();
        const int64_t container = entry->second.offset;
        auto it = streams_.find(container);
        if (it == streams_.end()) {
            auto stream = std::make_unique<ObjectStream>();
            if (!reader_.ReadObjectStream(doc_, container, *stream)) stream.reset();
            it = streams_.emplace(container, std::move(stream)).first;
        }
        if (!it->second) return std::string();
        for (const auto& [member, text] : it->second->members)
            if (member == number) {
                std::size_t at = text.find_first_not_of(" \t\r\n\f");
                return at == std::string::npos ? std::string() : text.substr(at);
            }
        return std::string();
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

    // The object's value as Value reads it, with the strings of an
    // encrypted document's object decrypted: what a new definition may copy.
    std::string PlainValue(int64_t number) {
        std::string value = Value(number);
        auto entry = doc_.entries.find(number);
        if (doc_.decryptStrings && entry != doc_.entries.end() && entry->second.kind == XrefEntry::InFile)
            value = doc_.decryptStrings(number, entry->second.generation, value);
        return value;
    }

    // A stream object's decoded data (see DecodeStream), decrypted first in
    // an encrypted document.
    bool StreamData(int64_t number, std::string& data) {
        const int32_t position = doc_.Position(number);
        std::string dictionary;
        Entries entries;
        return position >= 0 && reader_.ReadRawStream(doc_, position, dictionary, data) &&
               (!doc_.decryptStream || doc_.decryptStream(number, Generation(number), data)) &&
               ReadDictionary(dictionary, entries) && DecodeStream(entries, data);
    }

    int64_t Generation(int64_t number) const {
        auto entry = doc_.entries.find(number);
        return entry != doc_.entries.end() && entry->second.kind == XrefEntry::InFile ? entry->second.generation : 0;
    }

private:
    static constexpr int32_t MaxValueLength = 1 << 22;
    static constexpr int32_t WindowLength = 4096;
    const XrefDocument& doc_;
    XrefReader reader_;
    scan::Bytes bytes_;
    std::map<int64_t, std::unique_ptr<ObjectStream>> streams_;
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
    Pass(const XrefDocument& doc, ByteSource& file, const std::set<int64_t>& replaced, bool edit, bool dropCovering,
         const std::string& fontFolder, int64_t firstFree)
        : objects_(doc, file), replaced_(replaced), edit_(edit), dropCovering_(dropCovering), fontFolder_(fontFolder),
          nextNumber_(firstFree), root_(doc.trailer.root) {}

    Outcome Run() {
        Entries catalog;
        if (objects_.Dictionary(root_, catalog))
            if (const std::string* pages = Find(catalog, "Pages")) Node(*pages, std::string(), std::string(), 0);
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
            for (int i = 0; i < 4; ++i) v[i] = content::NumberValue(box[static_cast<std::size_t>(i)]);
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
            Rewrite(s);
            if (s.seen.text) Fonts(s.resources);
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
                    formScale *= std::abs(content::NumberValue(m[0]) * content::NumberValue(m[3]) -
                                          content::NumberValue(m[1]) * content::NumberValue(m[2]));
            }
            Visit(drawn, own ? *own : resources, false, formScale, depth + 1, drawing);
        }
        drawing.textSoFar = drawing.textSoFar || s.seen.text;
    }

    // The stream's new definition, its text in fill mode.
    void Rewrite(const Stream& s) {
        std::string data;
        Entries dictionary;
        if (!objects_.StreamData(s.number, data) || !ReadDictionary(objects_.PlainValue(s.number), dictionary)) return;
        content::MakeTextVisible(data, s.dropped);
        Add(s.number, objects_.Generation(s.number), StreamBody(dictionary, data));
    }

    // Every glyphless font among resources gets the text font's glyphs.
    void Fonts(const std::string& resources) {
        Entries res, fonts;
        const std::string* f = nullptr;
        if (!objects_.Dictionary(resources, res) || !(f = Find(res, "Font")) || !objects_.Dictionary(*f, fonts)) return;
        for (const auto& [name, value] : fonts) {
            Entries type0, descendant, toUnicodeDict;
            if (!objects_.Dictionary(value, type0)) continue;
            const std::string* descendants = Find(type0, "DescendantFonts");
            const std::string* toUnicode = Find(type0, "ToUnicode");
            if (!descendants || !toUnicode) continue;
            const std::vector<std::string> items = objects_.Array(*descendants);
            const int64_t descendantNumber = items.size() == 1 ? ReferenceNumber(items[0]) : -1;
            if (descendantNumber < 0 || !done_.insert(descendantNumber).second) continue;
            if (!ReadDictionary(objects_.PlainValue(descendantNumber), descendant) || !IsGlyphless(type0, descendant))
                continue;
            std::string cmap;
            const int64_t cmapNumber = ReferenceNumber(*toUnicode);
            if (cmapNumber < 0 || !objects_.StreamData(cmapNumber, cmap)) continue;
            Redefine(descendantNumber, descendant, cmap);
        }
    }

    // The text font, read when the first glyphless font needs it.
    bool FontAtHand() {
        if (fontState_ == 0) fontState_ = font_.Load(fontFolder_) ? 1 : -1;
        return fontState_ > 0;
    }

    void Redefine(int64_t number, const Entries& descendant, const std::string& cmap) {
        if (!FontAtHand()) return;
        const TextFont* font = &font_;
        if (fontFile_ < 0) {
            fontFile_ = nextNumber_++;
            Add(fontFile_, 0, FontFileBody(*font));
        }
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
    Outcome outcome_;
};

}  // namespace

Outcome MakeScansReadable(const XrefDocument& doc, ByteSource& file, const std::set<int64_t>& replaced, bool edit,
                          bool dropCovering, const std::string& fontFolder, int64_t firstFree) {
    if (replaced.empty()) return Outcome();
    return Pass(doc, file, replaced, edit, dropCovering, fontFolder, firstFree).Run();
}

}  // namespace ocr
