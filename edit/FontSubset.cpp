// The text font cut to the glyphs a document draws: TrueType tables read,
// glyf and loca rewritten with the outlines kept, the rest copied or left out
// as one table says.
#include "edit/FontSubset.h"

#include <algorithm>

namespace truetype {
namespace {

uint16_t U16(std::string_view data, std::size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(data[at]) << 8 | static_cast<unsigned char>(data[at + 1]));
}
uint32_t U32(std::string_view data, std::size_t at) {
    return static_cast<uint32_t>(U16(data, at)) << 16 | U16(data, at + 2);
}
void Put16(std::string& data, std::size_t at, uint32_t v) {
    data[at] = static_cast<char>(v >> 8 & 0xFF);
    data[at + 1] = static_cast<char>(v & 0xFF);
}
void Put32(std::string& data, std::size_t at, uint32_t v) {
    Put16(data, at, v >> 16);
    Put16(data, at + 2, v & 0xFFFF);
}
void Append16(std::string& data, uint32_t v) {
    data.append(2, '\0');
    Put16(data, data.size() - 2, v);
}
void Append32(std::string& data, uint32_t v) {
    data.append(4, '\0');
    Put32(data, data.size() - 4, v);
}

// The places of the fields the cut reads or writes.
constexpr std::size_t HeadChecksumAdjustment = 8, HeadIndexToLocFormat = 50, HeadSize = 54;
constexpr std::size_t MaxpNumGlyphs = 4, MaxpSize = 6;
constexpr std::size_t HheaNumberOfHMetrics = 34, HheaSize = 36;
constexpr uint32_t ChecksumMagic = 0xB1B0AFBA;

// Composite glyph records: the flags that say how long each one is.
constexpr uint16_t ArgsAreWords = 0x0001, HaveScale = 0x0008, MoreComponents = 0x0020, HaveXYScale = 0x0040,
                   HaveTwoByTwo = 0x0080;

// What the cut does with each table; a table without a row is left out.
// ISO 32000 names the tables a CIDFontType2 program needs (glyf, head, hhea,
// hmtx, loca, maxp, and the hinting programs cvt, fpgm, prep where the font
// has them); OS/2, post (the build's has no glyph names) and gasp are small
// and some readers look for them; name carries the copyright and licence
// notices, which the font's licence asks to travel with it (the build keeps
// only those and the font's names). The CIDToGIDMap chooses the glyphs, so
// cmap is made anew with the kept glyphs' characters alone: MuPDF, Poppler
// and pdf.js need none, but Ghostscript draws a font without one a little
// off the whole font's pixels.
enum class Treatment { Copy, Head, Metrics, Offsets, Outlines, Characters };
struct Rule {
    const char* tag;
    Treatment treatment;
};
constexpr Rule Rules[] = {
    {"OS/2", Treatment::Copy},    {"cmap", Treatment::Characters}, {"cvt ", Treatment::Copy}, {"fpgm", Treatment::Copy},
    {"gasp", Treatment::Copy},    {"glyf", Treatment::Outlines},   {"head", Treatment::Head}, {"hhea", Treatment::Copy},
    {"hmtx", Treatment::Metrics}, {"loca", Treatment::Offsets},    {"maxp", Treatment::Copy}, {"name", Treatment::Copy},
    {"post", Treatment::Copy},    {"prep", Treatment::Copy},
};

const Rule* RuleOf(std::string_view tag) {
    for (const Rule& rule : Rules)
        if (tag == rule.tag) return &rule;
    return nullptr;
}

// Every glyph the kept ones need: .notdef, glyphs, and the components of
// composites, to any depth. False when a composite's records are damaged or
// name a glyph past the count.
bool Closure(const Font& font, const std::set<uint16_t>& glyphs, std::vector<bool>& keep) {
    keep.assign(font.GlyphCount(), false);
    std::vector<uint16_t> todo = {0};
    for (uint16_t g : glyphs)
        if (g < font.GlyphCount()) todo.push_back(g);
    std::vector<uint16_t> components;
    while (!todo.empty()) {
        const uint16_t g = todo.back();
        todo.pop_back();
        if (keep[g]) continue;
        keep[g] = true;
        if (!font.Components(g, components)) return false;
        for (uint16_t c : components) {
            if (c >= font.GlyphCount()) return false;
            todo.push_back(c);
        }
    }
    return true;
}

// The new glyf and loca: each glyph kept byte for byte (with the padding it
// had, so the offsets keep their alignment), the others empty.
void Outlines(const Font& font, const std::vector<bool>& keep, bool longOffsets, std::string& glyf, std::string& loca) {
    std::vector<uint32_t> offsets;
    for (uint16_t g = 0; g < font.GlyphCount(); ++g) {
        offsets.push_back(static_cast<uint32_t>(glyf.size()));
        if (!keep[g]) continue;
        const std::string_view data = font.Glyph(g);
        glyf.append(data.data(), data.size());
    }
    offsets.push_back(static_cast<uint32_t>(glyf.size()));
    for (uint32_t offset : offsets) {
        if (longOffsets)
            Append32(loca, offset);
        else
            Append16(loca, offset / 2);
    }
}

// hmtx with the left side bearings of the glyphs not kept at 0: the
// advances stay, and the table packs to little.
std::string Metrics(std::string hmtx, std::string_view hhea, const std::vector<bool>& keep) {
    const std::size_t longMetrics = hhea.size() >= HheaSize ? U16(hhea, HheaNumberOfHMetrics) : 0;
    for (std::size_t g = 0; g < keep.size(); ++g) {
        if (keep[g]) continue;
        const std::size_t at = g < longMetrics ? 4 * g + 2 : 4 * longMetrics + 2 * (g - longMetrics);
        if (at + 2 <= hmtx.size()) Put16(hmtx, at, 0);
    }
    return hmtx;
}

// A cmap of one subtable, Windows Unicode BMP (format 4), with the characters
// whose glyph is kept: a segment for each run of characters whose glyphs
// follow each other, then the closing one.
std::string CharacterMap(const std::vector<std::pair<uint32_t, uint16_t>>& characters, const std::vector<bool>& keep) {
    struct Segment {
        uint32_t start, end, delta;
    };
    std::vector<Segment> segments;
    for (const auto& [unicode, glyph] : characters) {
        if (unicode >= 0xFFFF || glyph == 0 || glyph >= keep.size() || !keep[glyph]) continue;
        const uint32_t delta = (glyph - unicode) & 0xFFFF;
        if (!segments.empty() && segments.back().end + 1 == unicode && segments.back().delta == delta)
            segments.back().end = unicode;
        else
            segments.push_back({unicode, unicode, delta});
    }
    segments.push_back({0xFFFF, 0xFFFF, 1});
    const uint32_t count = static_cast<uint32_t>(segments.size());
    uint32_t power = 1, log = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++log;
    }
    std::string subtable;
    Append16(subtable, 4);
    Append16(subtable, 16 + 8 * count);  // its length
    Append16(subtable, 0);               // no language
    Append16(subtable, 2 * count);
    Append16(subtable, 2 * power);
    Append16(subtable, log);
    Append16(subtable, 2 * count - 2 * power);
    for (const Segment& segment : segments) Append16(subtable, segment.end);
    Append16(subtable, 0);
    for (const Segment& segment : segments) Append16(subtable, segment.start);
    for (const Segment& segment : segments) Append16(subtable, segment.delta);
    for (std::size_t i = 0; i < segments.size(); ++i) Append16(subtable, 0);  // no glyph array
    std::string cmap;
    Append16(cmap, 0);
    Append16(cmap, 1);
    Append16(cmap, 3);  // Windows
    Append16(cmap, 1);  // Unicode BMP
    Append32(cmap, 12);
    return cmap + subtable;
}

}  // namespace

bool Font::Read(std::string_view program) {
    tables_.clear();
    glyphCount_ = 0;
    if (program.size() < 12) return false;
    const uint32_t version = U32(program, 0);
    if (version != 0x00010000 && version != 0x74727565) return false;  // 1.0, or "true"
    const uint16_t count = U16(program, 4);
    if (12 + 16 * static_cast<std::size_t>(count) > program.size()) return false;
    for (uint16_t i = 0; i < count; ++i) {
        const std::size_t record = 12 + 16 * static_cast<std::size_t>(i);
        const uint64_t offset = U32(program, record + 8), length = U32(program, record + 12);
        if (offset + length > program.size()) return false;
        tables_.push_back({std::string(program.substr(record, 4)), U32(program, record + 4),
                           program.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length))});
    }
    const std::string_view head = TableData("head"), maxp = TableData("maxp");
    glyf_ = TableData("glyf");
    loca_ = TableData("loca");
    if (head.size() < HeadSize || maxp.size() < MaxpSize) return false;
    longOffsets_ = U16(head, HeadIndexToLocFormat) == 1;
    const uint16_t glyphs = U16(maxp, MaxpNumGlyphs);
    const std::size_t width = longOffsets_ ? 4 : 2;
    if (glyphs == 0 || loca_.size() < width * (glyphs + std::size_t{1})) return false;
    // Offsets that go back or past glyf: no glyph of such a font can be trusted.
    uint64_t last = 0;
    for (std::size_t g = 0; g <= glyphs; ++g) {
        const uint64_t offset = longOffsets_ ? U32(loca_, 4 * g) : 2 * static_cast<uint64_t>(U16(loca_, 2 * g));
        if (offset < last || offset > glyf_.size()) return false;
        last = offset;
    }
    glyphCount_ = glyphs;
    return true;
}

std::string_view Font::TableData(std::string_view tag) const {
    for (const Table& table : tables_)
        if (table.tag == tag) return table.data;
    return std::string_view();
}

std::string_view Font::Glyph(uint16_t glyph) const {
    if (glyph >= glyphCount_) return std::string_view();
    const std::size_t from = longOffsets_ ? U32(loca_, 4 * glyph) : 2 * std::size_t{U16(loca_, 2 * glyph)};
    const std::size_t to = longOffsets_ ? U32(loca_, 4 * glyph + 4) : 2 * std::size_t{U16(loca_, 2 * glyph + 2)};
    return glyf_.substr(from, to - from);
}

bool Font::Components(uint16_t glyph, std::vector<uint16_t>& components) const {
    components.clear();
    const std::string_view data = Glyph(glyph);
    // Ten bytes of header: the number of contours (negative for a
    // composite) and the bounding box.
    if (data.size() < 10 || !(U16(data, 0) & 0x8000)) return true;
    std::size_t at = 10;
    for (;;) {
        if (at + 4 > data.size()) return false;
        const uint16_t flags = U16(data, at);
        components.push_back(U16(data, at + 2));
        at += 4 + ((flags & ArgsAreWords) ? 4 : 2);
        at += (flags & HaveScale) ? 2 : (flags & HaveXYScale) ? 4 : (flags & HaveTwoByTwo) ? 8 : 0;
        if (at > data.size()) return false;
        if (!(flags & MoreComponents)) return true;
    }
}

uint32_t Checksum(std::string_view data) {
    uint32_t sum = 0;
    std::size_t at = 0;
    for (; at + 4 <= data.size(); at += 4) sum += U32(data, at);
    uint32_t last = 0;
    for (std::size_t i = 0; i < 4; ++i)
        last = last << 8 | (at + i < data.size() ? static_cast<unsigned char>(data[at + i]) : 0u);
    return at < data.size() ? sum + last : sum;
}

std::string Subset(std::string_view program, const std::set<uint16_t>& glyphs,
                   const std::vector<std::pair<uint32_t, uint16_t>>& characters) {
    Font font;
    std::vector<bool> keep;
    if (!font.Read(program) || !Closure(font, glyphs, keep)) return std::string();
    const bool longOffsets = U16(font.TableData("head"), HeadIndexToLocFormat) == 1;
    std::string glyf, loca;
    Outlines(font, keep, longOffsets, glyf, loca);

    struct Written {
        std::string tag, data;
    };
    std::vector<Written> written;
    for (const Font::Table& table : font.Tables()) {
        const Rule* rule = RuleOf(table.tag);
        if (!rule) continue;
        std::string data;
        switch (rule->treatment) {
        case Treatment::Copy:
            data = std::string(table.data);
            break;
        case Treatment::Head:
            data = std::string(table.data);
            Put32(data, HeadChecksumAdjustment, 0);  // set once the whole font is written
            break;
        case Treatment::Metrics:
            data = Metrics(std::string(table.data), font.TableData("hhea"), keep);
            break;
        case Treatment::Offsets:
            data = loca;
            break;
        case Treatment::Outlines:
            data = glyf;
            break;
        case Treatment::Characters:
            if (characters.empty()) continue;
            data = CharacterMap(characters, keep);
            break;
        }
        written.push_back({table.tag, std::move(data)});
    }
    std::sort(written.begin(), written.end(), [](const Written& a, const Written& b) { return a.tag < b.tag; });

    // The directory: the binary search's numbers, then a record per table.
    const uint16_t count = static_cast<uint16_t>(written.size());
    uint16_t power = 1, log = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++log;
    }
    std::string out;
    Append32(out, 0x00010000);
    Append16(out, count);
    Append16(out, 16u * power);
    Append16(out, log);
    Append16(out, 16u * count - 16u * power);
    std::size_t offset = 12 + 16 * std::size_t{count};
    std::size_t headAt = 0;
    for (const Written& table : written) {
        out += table.tag;
        Append32(out, Checksum(table.data));
        Append32(out, static_cast<uint32_t>(offset));
        Append32(out, static_cast<uint32_t>(table.data.size()));
        if (table.tag == "head") headAt = offset;
        offset += (table.data.size() + 3) / 4 * 4;
    }
    for (const Written& table : written) {
        out += table.data;
        out.append((4 - table.data.size() % 4) % 4, '\0');
    }
    Put32(out, headAt + HeadChecksumAdjustment, ChecksumMagic - Checksum(out));
    return out;
}

}  // namespace truetype
