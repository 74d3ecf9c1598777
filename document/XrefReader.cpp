// Cross-reference data read through the one lexer, searching back from the end
// in short windows, with every search, dictionary and decoded stream bounded.
// The repair reads every "n g obj" that stands outside stream data.
#include "document/XrefReader.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "document/ObjectStore.h"
#include "syntax/Filters.h"
#include "syntax/Lexer.h"

using Bytes = syntax::DocumentBytes;
using syntax::Find;

namespace {

// "%PDF-" counts as the header within this many leading bytes.
constexpr int32_t HeaderSearchLength = 1024;
// "startxref" is looked for within this many bytes from the end: whatever
// follows %%EOF (padding, an HTML page) must fit.
constexpr int32_t TailSearchLength = 1 << 20;
// A startxref that misses its section by at most this many bytes is corrected
// (when no other startxref stands between that section and the last one).
constexpr int32_t NearSearchLength = 64;
// A trailer or stream dictionary is at most this long.
constexpr int32_t MaxDictionaryLength = 1 << 20;
// Decoded cross-reference stream data is at most this long.
constexpr std::size_t MaxStreamData = syntax::MaxDecodedLength;
constexpr int32_t MaxIdLength = 1024;
constexpr int32_t MaxInfoLength = 1 << 16;

int32_t Limit(Bytes& bytes, int32_t from, int32_t length) {
    return static_cast<int32_t>(std::min<int64_t>(bytes.Size(), static_cast<int64_t>(from) + length));
}

using syntax::Find;

// The last occurrence of literal in [from, to), or -1. Reads backward in
// short windows: what is looked for mostly stands near the end.
int32_t FindLast(ByteSource& file, int32_t from, int32_t to, std::string_view literal) {
    constexpr int32_t Window = 4096;
    const int32_t n = static_cast<int32_t>(literal.size());
    for (int32_t end = to; end - from >= n;) {
        const int32_t start = std::max(from, end - Window);
        const std::string text = file.Substring(start, end);
        const std::size_t at = text.rfind(literal);
        if (at != std::string::npos) return start + static_cast<int32_t>(at);
        if (start == from) break;
        end = start + n - 1;  // a match may straddle the window's start
    }
    return -1;
}

// The name after key, without its slash; empty when absent.
std::string NameAfter(Bytes& bytes, int32_t dictStart, const char* key, int32_t limit) {
    int32_t at = syntax::FindKey(bytes, dictStart, key, limit);
    if (at < 0) return std::string();
    syntax::SkipWhiteSpace(bytes, at, true);
    if (bytes.At(at) != '/') return std::string();
    int32_t start = ++at;
    while (!syntax::TokenEndsAt(bytes, at)) ++at;
    return bytes.Text(start, at);
}

// The numbers of the array after key; false when absent or not all numbers.
bool NumbersAfter(Bytes& bytes, int32_t dictStart, const char* key, int32_t limit, std::vector<int64_t>& numbers) {
    numbers.clear();
    int32_t at = syntax::FindKey(bytes, dictStart, key, limit);
    if (at < 0) return false;
    syntax::SkipWhiteSpace(bytes, at, true);
    if (bytes.At(at) != '[') return false;
    ++at;
    for (;;) {
        syntax::SkipWhiteSpace(bytes, at, true);
        if (bytes.At(at) == ']') return true;
        int64_t value = 0;
        if (!syntax::ReadDigits(bytes, at, value, 12) || numbers.size() > (1u << 20)) return false;
        numbers.push_back(value);
    }
}

// The last trailer's facts from its dictionary [dictStart, dictEnd).
void ReadTrailerFacts(Bytes& bytes, int32_t dictStart, int32_t dictEnd, XrefTrailer& t) {
    int64_t size = syntax::NumberAfterKey(bytes, dictStart, "Size", dictEnd);
    t.hasSize = size >= 0;
    t.size = std::max<int64_t>(size, 0);
    int32_t at = syntax::FindKey(bytes, dictStart, "Root", dictEnd);
    if (at >= 0) t.root = syntax::ReadReference(bytes, at);
    at = syntax::FindKey(bytes, dictStart, "Info", dictEnd);
    if (at >= 0) {
        t.info = syntax::ReadReference(bytes, at);
        if (t.info.empty()) {
            t.info = syntax::ReadComposite(bytes, at, MaxInfoLength);
            if (t.info.rfind("<<", 0) != 0) t.info.clear();
        }
    }
    at = syntax::FindKey(bytes, dictStart, "ID", dictEnd);
    if (at >= 0) {
        t.id = syntax::ReadComposite(bytes, at, MaxIdLength);
        if (t.id.rfind("[", 0) != 0) t.id.clear();
    }
    at = syntax::FindKey(bytes, dictStart, "Encrypt", dictEnd);
    if (at >= 0) {
        syntax::SkipWhiteSpace(bytes, at, true);
        t.encrypt = !(bytes.Matches(at, "null") && syntax::TokenEndsAt(bytes, at + 4));
        // Encryption: the value itself ("N G R" or a direct dictionary), for the security handler.
        if (t.encrypt) {
            t.encryptValue = syntax::ReadReference(bytes, at);
            if (t.encryptValue.empty()) {
                t.encryptValue = syntax::ReadComposite(bytes, at, MaxInfoLength);
                if (t.encryptValue.rfind("<<", 0) != 0) t.encryptValue.clear();
            }
        }
    }
}

// One section's entries before they join the document's: table entries in
// use win over a hybrid file's stream entries, which win over free ones.
using SectionEntries = std::map<int64_t, XrefEntry>;

class ChainReader {
public:
    ChainReader(ByteSource& file, XrefDocument& doc) : file_(file), bytes_(file), doc_(doc) {}

    // Reads the section at position; false (nothing changed) when none is there.
    bool ReadSectionAt(int32_t position, bool last, int64_t& prev);
    const std::set<int64_t>& SectionObjects() const { return sectionObjects_; }
    // Whether the section at position was read already (a /Prev loop).
    bool Visited(int32_t position) {
        syntax::SkipWhiteSpace(bytes_, position);
        return visited_.count(position) > 0;
    }

private:
    bool ReadTable(int32_t position, bool last, int64_t& prev);
    bool ReadStream(int32_t position, SectionEntries& entries, int32_t& dictStart, int32_t& dictEnd);
    void ReadTrailer(int32_t dictStart, int32_t dictEnd);
    // Takes a read section's entries; the last section (read first) also
    // gives the style and the trailer. prev is its /Prev, -1 when none.
    void EndSection(const SectionEntries& entries, bool last, XrefStyle style, int32_t dictStart, int32_t dictEnd,
                    int64_t& prev);
    void Apply(const SectionEntries& entries);
    bool Note(int64_t number);

    ByteSource& file_;
    Bytes bytes_;
    XrefDocument& doc_;
    std::set<int32_t> visited_;
    std::set<int64_t> sectionObjects_;  // object numbers of the cross-reference streams read
};

bool ChainReader::Note(int64_t number) {
    if (number < 0 || number > XrefReader::MaxObjectNumber) return false;
    doc_.highestNumber = std::max(doc_.highestNumber, number);
    return true;
}

void ChainReader::Apply(const SectionEntries& entries) {
    for (const auto& [number, entry] : entries) {
        auto [it, added] = doc_.entries.emplace(number, entry);
        if (!added && entry.kind == XrefEntry::InFile) {
            int64_t position = doc_.headerBase + entry.offset;
            if (position < doc_.fileSize) doc_.olderHeaders.push_back(static_cast<int32_t>(position));
        }
    }
}

void ChainReader::ReadTrailer(int32_t dictStart, int32_t dictEnd) {
    ReadTrailerFacts(bytes_, dictStart, dictEnd, doc_.trailer);
}

bool ChainReader::ReadSectionAt(int32_t position, bool last, int64_t& prev) {
    prev = -1;
    int32_t p = position;
    syntax::SkipWhiteSpace(bytes_, p);
    if (bytes_.Matches(p, "xref") && syntax::TokenEndsAt(bytes_, p + 4)) {
        if (!visited_.insert(p).second) return false;
        return ReadTable(p, last, prev);
    }
    int64_t number = 0, generation = 0;
    int32_t header = p;
    if (!syntax::ReadObjectHeader(bytes_, header, number, generation)) return false;
    if (!visited_.insert(p).second) return false;
    SectionEntries entries;
    int32_t dictStart = -1, dictEnd = -1;
    if (!ReadStream(p, entries, dictStart, dictEnd)) return false;
    Note(number);
    sectionObjects_.insert(number);
    EndSection(entries, last, XrefStyle::Stream, dictStart, dictEnd, prev);
    return true;
}

void ChainReader::EndSection(const SectionEntries& entries, bool last, XrefStyle style, int32_t dictStart,
                             int32_t dictEnd, int64_t& prev) {
    Apply(entries);
    ++doc_.sections;
    if (last) {
        doc_.style = style;
        ReadTrailer(dictStart, dictEnd);
    }
    prev = syntax::NumberAfterKey(bytes_, dictStart, "Prev", dictEnd);
}

bool ChainReader::ReadTable(int32_t position, bool last, int64_t& prev) {
    SectionEntries entries;
    int32_t p = position + 4;
    const int32_t size = bytes_.Size();
    for (;;) {
        syntax::SkipWhiteSpace(bytes_, p);
        if (bytes_.Matches(p, "trailer")) break;
        int64_t first = 0, count = 0;
        if (!syntax::ReadDigits(bytes_, p, first) || !syntax::TokenEndsAt(bytes_, p))
            return doc_.damage |= SectionBroken, false;
        syntax::SkipWhiteSpace(bytes_, p);
        if (!syntax::ReadDigits(bytes_, p, count) || count > (size - p) / 18 + 1)
            return doc_.damage |= SectionBroken, false;
        for (int64_t i = 0; i < count; ++i) {
            int64_t offset = 0, generation = 0;
            syntax::SkipWhiteSpace(bytes_, p);
            if (!syntax::ReadDigits(bytes_, p, offset)) return doc_.damage |= SectionBroken, false;
            syntax::SkipWhiteSpace(bytes_, p);
            if (!syntax::ReadDigits(bytes_, p, generation, 5)) return doc_.damage |= SectionBroken, false;
            syntax::SkipWhiteSpace(bytes_, p);
            int kind = bytes_.At(p++);
            if (kind != 'n' && kind != 'f') return doc_.damage |= SectionBroken, false;
            const int64_t number = first + i;
            if (!Note(number)) return doc_.damage |= SectionBroken, false;
            XrefEntry entry;
            entry.kind = kind == 'n' ? XrefEntry::InFile : XrefEntry::Free;
            entry.offset = offset;
            entry.generation = generation;
            // Object 0 heads the free list whatever a table says of it.
            if (number == 0) entry.kind = XrefEntry::Free;
            entries.emplace(number, entry);
        }
    }
    int32_t dictStart = syntax::DictionaryAt(bytes_, p + 7);
    int32_t dictEnd =
        dictStart < 0 ? -1 : syntax::DictionaryEnd(bytes_, dictStart, Limit(bytes_, dictStart, MaxDictionaryLength));
    if (dictEnd < 0) return doc_.damage |= SectionBroken, false;

    // A hybrid file: the stream lists what the table leaves free or out.
    int64_t xrefStm = syntax::NumberAfterKey(bytes_, dictStart, "XRefStm", dictEnd);
    if (xrefStm >= 0) {
        SectionEntries streamEntries;
        int32_t s = -1, e = -1;
        int64_t at = doc_.headerBase + xrefStm;
        int64_t number = 0, generation = 0;
        int32_t header = static_cast<int32_t>(std::min<int64_t>(at, size));
        if (at < size && syntax::ReadObjectHeader(bytes_, header, number, generation) &&
            ReadStream(static_cast<int32_t>(at), streamEntries, s, e)) {
            Note(number);
            sectionObjects_.insert(number);
            for (const auto& [n, entry] : streamEntries) {
                auto it = entries.find(n);
                if (it == entries.end() || it->second.kind != XrefEntry::InFile) entries[n] = entry;
            }
        } else {
            doc_.damage |= PrevBroken;
        }
    }
    EndSection(entries, last, XrefStyle::Table, dictStart, dictEnd, prev);
    return true;
}

// The position of the first "n g obj" in [from, to), or -1; read as the
// lexical reading reads headers (a token of its own).
int32_t FirstHeaderIn(ByteSource& file, Bytes& bytes, int32_t from, int32_t to) {
    for (int32_t obj = Find(file, from, to, "obj"); obj >= 0; obj = Find(file, obj + 3, to, "obj")) {
        if (!syntax::TokenEndsAt(bytes, obj + 3)) continue;
        // Back over "n g " to the header's first byte.
        int32_t q = obj - 1;
        bool found = true;
        for (int part = 0; part < 4 && found; ++part) {
            const int32_t before = q;
            if (part % 2 == 0)
                while (q >= from && syntax::IsWhiteSpace(static_cast<unsigned char>(std::max(bytes.At(q), 0))) &&
                       bytes.At(q) >= 0)
                    --q;
            else
                while (q >= from && syntax::IsDigit(bytes.At(q)) && before - q < 10) --q;
            found = q < before;
        }
        int32_t start = q + 1;
        int64_t number = 0, generation = 0;
        if (found && (q < from || syntax::TokenEndsAt(bytes, q)) &&
            syntax::ReadObjectHeader(bytes, start, number, generation))
            return q + 1;
    }
    return -1;
}

bool ChainReader::ReadStream(int32_t position, SectionEntries& entries, int32_t& dictStart, int32_t& dictEnd) {
    int32_t p = position;
    int64_t number = 0, generation = 0;
    if (!syntax::ReadObjectHeader(bytes_, p, number, generation)) return false;
    dictStart = syntax::DictionaryAt(bytes_, p);
    if (dictStart < 0) return false;
    dictEnd = syntax::DictionaryEnd(bytes_, dictStart, Limit(bytes_, dictStart, MaxDictionaryLength));
    if (dictEnd < 0 || NameAfter(bytes_, dictStart, "Type", dictEnd) != "XRef") return false;

    std::vector<int64_t> widths, index;
    if (!NumbersAfter(bytes_, dictStart, "W", dictEnd, widths) || widths.size() < 3 || widths[0] > 8 || widths[1] > 8 ||
        widths[2] > 8 || widths[0] + widths[1] + widths[2] == 0)
        return doc_.damage |= SectionBroken, false;
    // A stream's /Size is what its readers size their table by: without it
    // they cannot read the stream, and neither can an update chained to it.
    const int64_t size = syntax::NumberAfterKey(bytes_, dictStart, "Size", dictEnd);
    if (size < 0) return doc_.damage |= SectionBroken, false;
    if (!NumbersAfter(bytes_, dictStart, "Index", dictEnd, index)) index = {0, size};
    if (index.size() % 2 != 0) return doc_.damage |= SectionBroken, false;

    StreamSpan span;
    span.dictStart = dictStart;
    span.dictEnd = dictEnd;
    if (!ObjectStore(file_, doc_).LocateData(span)) return doc_.damage |= SectionBroken, false;
    std::string data = bytes_.Text(span.dataStart, span.dataEnd);
    syntax::Entries dictionary;
    if (!syntax::ReadDictionary(bytes_.Text(dictStart, dictEnd), dictionary) ||
        !syntax::DecodeStream(dictionary, data, MaxStreamData))
        return doc_.damage |= SectionBroken, false;

    const std::size_t row = static_cast<std::size_t>(widths[0] + widths[1] + widths[2]);
    std::size_t at = 0;
    auto field = [&](int64_t width, int64_t fallback) {
        if (width == 0) return fallback;
        int64_t v = 0;
        for (int64_t i = 0; i < width; ++i) v = (v << 8) | static_cast<unsigned char>(data[at++]);
        return v;
    };
    for (std::size_t k = 0; k < index.size(); k += 2) {
        for (int64_t i = 0; i < index[k + 1]; ++i) {
            if (at + row > data.size()) return doc_.damage |= SectionBroken, false;
            const int64_t number = index[k] + i;
            if (!Note(number)) return doc_.damage |= SectionBroken, false;
            int64_t type = field(widths[0], 1);
            int64_t second = field(widths[1], 0);
            int64_t third = field(widths[2], 0);
            XrefEntry entry;
            if (type == 1) {
                entry.kind = XrefEntry::InFile;
            } else if (type == 2) {
                entry.kind = XrefEntry::InStream;
            } else if (type != 0) {
                continue;  // unknown types are to be ignored
            }
            entry.offset = second;
            entry.generation = third;
            if (number == 0) entry.kind = XrefEntry::Free;
            entries.emplace(number, entry);
        }
    }
    return true;
}

// Whether a "stream" keyword (not the end of "endstream") stands in [from, to).
bool OpensStream(ByteSource& file, Bytes& bytes, int32_t from, int32_t to) {
    for (int32_t at = Find(file, from, to, "stream"); at >= 0; at = Find(file, at + 6, to, "stream"))
        if (!(at >= 3 && bytes.Matches(at - 3, "end"))) return true;
    return false;
}

// A stream whose /Length does not lead to its "endstream" ends at the next
// object header when the "endstream" found belongs to a later stream, as in
// repairing readers: a corrupted keyword must not swallow the objects up to
// some later "endstream". (A header in data that runs to its own "endstream",
// such as an attached document's, stays data.) Where the stream's own keyword
// is found, the stream is noted for a definition with the right /Length. p is
// left where the reading goes on.
void EndMisfitStream(ByteSource& file, Bytes& bytes, const MisfitStream& stream, XrefDocument& doc, int32_t& p) {
    const int32_t header = FirstHeaderIn(file, bytes, stream.dataStart, stream.dataEnd);
    if (header >= 0 && OpensStream(file, bytes, header, stream.dataEnd)) {
        p = header;
        return;
    }
    doc.misfitStreams.push_back(stream);
}

// Only the current definition of a number is listed, so only its length counts.
void KeepCurrentMisfits(const std::map<int64_t, int32_t>& latest, XrefDocument& doc) {
    std::erase_if(doc.misfitStreams, [&](const MisfitStream& s) {
        auto it = latest.find(s.number);
        return it == latest.end() || it->second != s.header;
    });
}

// Where "%PDF-" starts: offsets in the document count from there.
void FindHeader(ByteSource& file, Bytes& bytes, XrefDocument& doc) {
    int32_t header = Find(file, 0, Limit(bytes, 0, HeaderSearchLength + 5), "%PDF-");
    doc.hasHeader = header >= 0;
    doc.headerBase = std::max(header, 0);
}

// Reads the section the last "startxref" names, or the nearest one around
// it when it is a few bytes off; prev is its /Prev. False, with the damage
// noted, when there is none.
bool ReadLastSection(ByteSource& file, Bytes& bytes, ChainReader& chain, XrefDocument& doc, int64_t& prev) {
    const int32_t tailStart = std::max(0, doc.fileSize - TailSearchLength);
    const int32_t keywordAt = FindLast(file, tailStart, doc.fileSize, "startxref");
    if (keywordAt < 0) {
        doc.damage |= NoStartxref;
        return false;
    }
    int32_t p = keywordAt + 9;
    syntax::SkipWhiteSpace(bytes, p);
    if (!syntax::ReadDigits(bytes, p, doc.startxref, 10)) {
        doc.damage |= NoStartxref;
        return false;
    }

    int64_t section = doc.startxref;
    bool found = false;
    if (doc.headerBase + section < doc.fileSize)
        found = chain.ReadSectionAt(static_cast<int32_t>(doc.headerBase + section), true, prev);
    if (!found) {
        // A startxref a few bytes off: the nearest section start around it.
        const int64_t aim = std::min<int64_t>(doc.headerBase + section, doc.fileSize);
        // The startxref before the last one (within the tail searched): a
        // corrected section must lie after it, or it would belong to an older
        // revision.
        const int64_t previousKeyword = FindLast(file, tailStart, keywordAt, "startxref");
        for (int32_t distance = 1; distance <= NearSearchLength && !found; ++distance) {
            for (int64_t at : {aim - distance, aim + distance}) {
                if (at < 0 || at >= doc.fileSize) continue;
                int c = bytes.At(static_cast<int32_t>(at));
                if (c != 'x' && !syntax::IsDigit(c)) continue;
                int before = bytes.At(static_cast<int32_t>(at) - 1);
                if (before >= 0 && !syntax::IsWhiteSpace(static_cast<unsigned char>(before))) continue;
                uint32_t damage = doc.damage;
                if (at > previousKeyword && at < keywordAt &&
                    chain.ReadSectionAt(static_cast<int32_t>(at), true, prev)) {
                    section = at - doc.headerBase;
                    doc.damage |= StartxrefOff;
                    found = true;
                    break;
                }
                doc.damage = damage;  // a false start is no damage
            }
        }
    }
    if (!found) {
        doc.damage |= SectionMissing;
        return false;
    }
    doc.lastSection = section;
    return true;
}

// Follows /Prev from the last section through the older revisions, newest first.
void ReadOlderSections(ChainReader& chain, XrefDocument& doc, int64_t prev) {
    while (prev >= 0) {
        if (doc.sections >= XrefReader::MaxSections || doc.headerBase + prev >= doc.fileSize) {
            doc.damage |= PrevBroken;
            break;
        }
        int64_t next = -1;
        if (chain.Visited(static_cast<int32_t>(doc.headerBase + prev))) break;  // a loop: nothing new to read
        if (!chain.ReadSectionAt(static_cast<int32_t>(doc.headerBase + prev), false, next)) {
            doc.damage |= PrevBroken;
            break;
        }
        prev = next;
    }
}

// Every entry in use must lead to its object's header; the entries of
// cross-reference streams themselves are not needed by any reader. The
// catalogue must be among the entries.
void CheckEntries(Bytes& bytes, XrefDocument& doc, bool checkHeaders) {
    for (const auto& [number, entry] : doc.entries) {
        if (doc.sectionObjects.count(number) != 0) continue;
        if (entry.kind == XrefEntry::InFile) {
            int32_t at = doc.Position(number);
            int64_t n = -1, g = -1;
            if (at < 0 || (checkHeaders &&
                           (!syntax::ReadObjectHeader(bytes, at, n, g) || n != number || g != entry.generation))) {
                doc.damage |= EntriesMiss;
                break;
            }
        } else if (entry.kind == XrefEntry::InStream && doc.Position(entry.offset) < 0) {
            doc.damage |= EntriesMiss;
            break;
        }
    }
    if (!doc.trailer.root.empty()) {
        auto it = doc.entries.find(std::stoll(doc.trailer.root));
        if (it == doc.entries.end() || it->second.kind == XrefEntry::Free) doc.damage |= RootMissing;
    }
    std::sort(doc.olderHeaders.begin(), doc.olderHeaders.end());
    doc.olderHeaders.erase(std::unique(doc.olderHeaders.begin(), doc.olderHeaders.end()), doc.olderHeaders.end());
}

}  // namespace

XrefDocument XrefReader::Read(bool checkHeaders) {
    XrefDocument doc;
    Bytes bytes(file_);
    doc.fileSize = bytes.Size();
    if (doc.fileSize == 0) return doc;
    FindHeader(file_, bytes, doc);
    ChainReader chain(file_, doc);
    int64_t prev = -1;
    if (!ReadLastSection(file_, bytes, chain, doc, prev)) return doc;
    ReadOlderSections(chain, doc, prev);
    doc.sectionObjects = chain.SectionObjects();
    CheckEntries(bytes, doc, checkHeaders);
    return doc;
}

XrefDocument XrefReader::Repair() {
    XrefDocument doc;
    Bytes bytes(file_);
    // Streams are located, and object streams read, as far as the headers found so far tell.
    ObjectStore store(file_, doc);
    doc.fileSize = bytes.Size();
    doc.repaired = true;
    if (doc.fileSize == 0) return doc;
    FindHeader(file_, bytes, doc);

    // Every "n g obj" outside stream data, in file order: the last one of a
    // number is its current definition. Trailer facts come from the last
    // trailer dictionary, or cross-reference stream dictionary, with a /Root.
    int32_t trailerDict = -1, trailerEnd = -1;
    std::map<int64_t, int32_t> latest;
    std::set<int64_t> objectStreams;
    int32_t p = 0;
    const int32_t size = doc.fileSize;
    while (p < size) {
        int32_t obj = Find(file_, p, size, "obj");
        int32_t trailer = Find(file_, p, obj < 0 ? size : obj, "trailer");
        if (trailer >= 0) {
            int32_t dict = syntax::DictionaryAt(bytes, trailer + 7);
            int32_t end = dict < 0 ? -1 : syntax::DictionaryEnd(bytes, dict, Limit(bytes, dict, MaxDictionaryLength));
            if (end >= 0 && syntax::FindKey(bytes, dict, "Root", end) >= 0) trailerDict = dict, trailerEnd = end;
            p = end >= 0 ? end : trailer + 7;
            continue;
        }
        if (obj < 0) break;
        p = obj + 3;
        if (!syntax::TokenEndsAt(bytes, obj + 3)) continue;
        // Back over "n g " to the header's first byte.
        int32_t q = obj - 1;
        auto skipBackWhite = [&] {
            int32_t from = q;
            while (q >= 0 && bytes.At(q) >= 0 && syntax::IsWhiteSpace(static_cast<unsigned char>(bytes.At(q)))) --q;
            return q < from;
        };
        auto skipBackDigits = [&] {
            int32_t from = q;
            while (q >= 0 && syntax::IsDigit(bytes.At(q)) && from - q < 10) --q;
            return q < from;
        };
        if (!skipBackWhite() || !skipBackDigits() || !skipBackWhite() || !skipBackDigits()) continue;
        int32_t start = q + 1;
        if (start > 0 && !syntax::TokenEndsAt(bytes, start - 1)) continue;
        int32_t after = start;
        int64_t number = 0, generation = 0;
        if (!syntax::ReadObjectHeader(bytes, after, number, generation) || number > MaxObjectNumber ||
            generation > 65535)
            continue;
        auto [it, added] = latest.emplace(number, start);
        if (!added) {
            doc.olderHeaders.push_back(it->second);
            it->second = start;
        }
        doc.highestNumber = std::max(doc.highestNumber, number);
        // Skip the object's dictionary and stream data, so that headers in
        // the data (an attached document) are not taken for the document's.
        int32_t dict = syntax::DictionaryAt(bytes, after);
        if (dict < 0) continue;
        int32_t end = syntax::DictionaryEnd(bytes, dict, Limit(bytes, dict, MaxDictionaryLength));
        if (end < 0) continue;
        p = end;
        std::string type = NameAfter(bytes, dict, "Type", end);
        if (type == "ObjStm") objectStreams.insert(number);
        if (type == "XRef" && syntax::FindKey(bytes, dict, "Root", end) >= 0) trailerDict = dict, trailerEnd = end;
        StreamSpan span;
        span.dictStart = dict;
        span.dictEnd = end;
        if (store.LocateData(span)) {
            p = span.dataEnd;
            if (!span.lengthRight)
                EndMisfitStream(file_, bytes, {number, start, dict, end, span.dataStart, span.dataEnd}, doc, p);
        }
    }
    KeepCurrentMisfits(latest, doc);
    for (const auto& [number, position] : latest) {
        XrefEntry entry;
        entry.kind = XrefEntry::InFile;
        entry.offset = position - doc.headerBase;
        int32_t at = position;
        int64_t n = 0;
        syntax::ReadObjectHeader(bytes, at, n, entry.generation);
        doc.entries[number] = entry;
    }
    // Objects in object streams, unless a header in the file defines them.
    for (int64_t number : objectStreams) {
        if (doc.Position(number) < 0) continue;
        const ObjectStream* read = store.ObjectStreamOf(number);
        if (!read) {
            doc.damage |= CompressedObjects;
            continue;
        }
        for (std::size_t i = 0; i < read->members.size(); ++i) {
            const int64_t member = read->members[i].first;
            if (member <= 0 || member > MaxObjectNumber || doc.entries.count(member)) continue;
            XrefEntry entry;
            entry.kind = XrefEntry::InStream;
            entry.offset = number;
            entry.generation = static_cast<int64_t>(i);
            doc.entries[member] = entry;
            doc.highestNumber = std::max(doc.highestNumber, member);
        }
    }
    std::sort(doc.olderHeaders.begin(), doc.olderHeaders.end());
    if (trailerDict < 0) {
        doc.damage |= NoTrailer;
        return doc;
    }
    doc.style = XrefStyle::Table;
    ReadTrailerFacts(bytes, trailerDict, trailerEnd, doc.trailer);
    if (doc.trailer.root.empty() || !doc.entries.count(std::stoll(doc.trailer.root))) doc.damage |= RootMissing;
    return doc;
}
