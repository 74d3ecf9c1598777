// The plan read from the document: each kept object ends before the next
// header the cross-reference data knows, a stream's data measured by its
// /Length; where "endobj" does not follow, the plan gives up rather than guess.
#include "output/CompactPlan.h"

#include <algorithm>

#include "output/MendedStream.h"
#include "output/ObjectStreams.h"
#include "platform/Convert.h"
#include "syntax/Dictionary.h"
#include "syntax/Lexer.h"

namespace {

// The header lines ("%PDF-" and the comment lines after it) are at most this long.
constexpr int32_t MaxHeaderLength = 1024;
// A dictionary of a kept object is read up to this far (its data excepted).
constexpr int32_t MaxDictionaryLength = 1 << 24;
// Stands for a document whose "%PDF-" header was not found.
constexpr const char* DefaultHeader = "%PDF-1.7\n";
// Object streams and cross-reference streams came with this version.
constexpr const char* ObjectStreamVersion = "%PDF-1.5";

// Past one line end at p (CR, LF or CR LF); false when there is none.
bool SkipLineEnd(syntax::DocumentBytes& bytes, int32_t& p) {
    if (bytes.At(p) == '\r') {
        ++p;
        if (bytes.At(p) == '\n') ++p;
        return true;
    }
    if (bytes.At(p) == '\n') {
        ++p;
        return true;
    }
    return false;
}

// The "endobj" at p, before limit: the object ends after it and one line end.
template <class Kept>
bool EndAfter(syntax::DocumentBytes& bytes, int32_t p, int32_t limit, Kept& kept) {
    if (!bytes.Matches(p, "endobj") || p + 6 > limit || !syntax::TokenEndsAt(bytes, p + 6)) return false;
    p += 6;
    kept.lineEnd = !SkipLineEnd(bytes, p);
    kept.to = p;
    return true;
}

// A number at p (after white space), then a regular token's end.
bool ReadNumberAt(syntax::DocumentBytes& bytes, int32_t& p, int64_t& value) {
    syntax::SkipWhiteSpace(bytes, p, true);
    return syntax::ReadDigits(bytes, p, value, 12) && syntax::TokenEndsAt(bytes, p);
}

}  // namespace

bool CompactPlan::Locate() {
    using conv::IntToStr;
    syntax::DocumentBytes bytes(file_);
    kept_.clear();
    members_.clear();
    lengthObjects_.clear();
    reason_.clear();
    versionEnd_ = -1;

    // The header: "%PDF-" and the comment lines that follow it (the binary
    // marker). Offsets of the copy count from its first byte.
    header_ = CompactObject();
    headerText_.clear();
    if (xref_.hasHeader) {
        int32_t p = xref_.headerBase;
        const int32_t limit = std::min(bytes.Size(), p + MaxHeaderLength);
        do {
            while (p < limit && bytes.At(p) != '\r' && bytes.At(p) != '\n') ++p;
            if (!SkipLineEnd(bytes, p)) break;
        } while (p < limit && bytes.At(p) == '%');
        header_.from = xref_.headerBase;
        header_.to = p;
        header_.lineEnd = p > header_.from && bytes.At(p - 1) != '\n' && bytes.At(p - 1) != '\r';
        // "%PDF-1.4" and older: its version gives way where the copy has object streams.
        int32_t at = xref_.headerBase + 5;
        int64_t major = 0, minor = 0;
        if (syntax::ReadDigits(bytes, at, major, 2) && bytes.At(at) == '.' &&
            syntax::ReadDigits(bytes, ++at, minor, 2) && major == 1 && minor < 5)
            versionEnd_ = at;
    } else {
        headerText_ = DefaultHeader;
    }

    // Every header position the cross-reference knows bounds the object before it.
    std::vector<int32_t> bounds(xref_.olderHeaders.begin(), xref_.olderHeaders.end());
    std::vector<std::pair<int32_t, int64_t>> current;  // position, number
    for (const auto& [number, entry] : xref_.entries) {
        if (entry.kind == XrefEntry::InStream) {
            members_.push_back({number, entry.offset, entry.generation});
            continue;
        }
        const int32_t position = xref_.Position(number);
        if (position < 0) continue;
        bounds.push_back(position);
        if (xref_.sectionObjects.count(number)) continue;
        current.emplace_back(position, number);
    }
    if (xref_.lastSection >= 0 && xref_.headerBase + xref_.lastSection < bytes.Size())
        bounds.push_back(static_cast<int32_t>(xref_.headerBase + xref_.lastSection));
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    std::sort(current.begin(), current.end());

    for (std::size_t i = 0; i < current.size(); ++i) {
        const auto [position, number] = current[i];
        // Two numbers at one header: the cross-reference cannot be right.
        if (i > 0 && current[i - 1].first == position) {
            reason_ = "objects " + IntToStr(current[i - 1].second) + " and " + IntToStr(number) +
                      " are listed at the same place.";
            return false;
        }
        auto next = std::upper_bound(bounds.begin(), bounds.end(), position);
        const int32_t limit = next == bounds.end() ? bytes.Size() : *next;
        if (kept_.empty() && IsLinearizationDictionary(position, limit)) continue;
        Kept kept;
        kept.number = number;
        kept.generation = static_cast<int32_t>(xref_.entries.at(number).generation);
        kept.from = position;
        if (!FindEnd(position, limit, kept)) kept.to = -1;
        kept_.push_back(kept);
    }
    // Members of object streams that are not kept would be listed in vain.
    std::vector<CompactMember> members;
    for (const CompactMember& member : members_) {
        auto it = xref_.entries.find(member.stream);
        if (it != xref_.entries.end() && it->second.kind == XrefEntry::InFile &&
            !xref_.sectionObjects.count(member.stream))
            members.push_back(member);
    }
    members_.swap(members);
    if (kept_.empty()) {
        reason_ = "no object of the document was found in the file.";
        return false;
    }
    ChoosePacked();
    return true;
}

int64_t CompactPlan::Unlocated(const std::map<int64_t, std::string>& replacements) const {
    for (const Kept& k : kept_)
        if (k.to < 0 && replacements.count(k.number) == 0) return k.number;
    return -1;
}

void CompactPlan::ChoosePacked() {
    // An encrypted document's packed values have their strings decrypted:
    // without the key they stay where they are.
    const bool encrypted = xref_.trailer.encrypt;
    if (encrypted && !store_.Security().IsOpen()) return;
    const int64_t encryptNumber = syntax::ReferenceNumber(xref_.trailer.encryptValue);
    const std::set<int64_t>& encryption = store_.EncryptionObjects();
    syntax::DocumentBytes bytes(file_);
    for (Kept& k : kept_) {
        k.packed = k.to >= 0 && k.valueStart >= 0 && k.generation == 0 && k.number != encryptNumber &&
                   encryption.count(k.number) == 0 && lengthObjects_.count(k.number) == 0;
        // A signature's /Contents is never encrypted: its value must not be decrypted.
        if (k.packed && encrypted && k.dictStart >= 0 &&
            syntax::FindKey(bytes, k.dictStart, "ByteRange", k.dictEnd) >= 0)
            k.packed = false;
    }
}

std::string CompactPlan::PackedValue(const Kept& kept) const {
    syntax::DocumentBytes bytes(file_);
    const std::string value = bytes.Text(kept.valueStart, kept.valueEnd);
    // Readers decrypt the object stream, not its members' strings.
    return store_.Security().IsOpen() ? store_.Security().DecryptStrings(value, kept.number, kept.generation) : value;
}

bool CompactPlan::FindEnd(int32_t position, int32_t limit, Kept& kept) {
    syntax::DocumentBytes bytes(file_);
    int32_t p = position;
    int64_t number = 0, generation = 0;
    if (!syntax::ReadObjectHeader(bytes, p, number, generation)) return false;
    syntax::SkipWhiteSpace(bytes, p, true);
    const int32_t valueStart = p;
    if (bytes.Matches(p, "<<")) {
        kept.dictStart = p;
        kept.dictEnd =
            syntax::DictionaryEnd(bytes, p, std::min(limit, p + MaxDictionaryLength), "Length", kept.lengthKeyEnd);
        if (kept.dictEnd < 0) return false;
        p = kept.dictEnd;
        syntax::SkipWhiteSpace(bytes, p, true);
        if (bytes.Matches(p, "stream") && syntax::TokenEndsAt(bytes, p + 6)) return FindStreamEnd(p + 6, limit, kept);
        kept.valueEnd = kept.dictEnd;
    } else {
        // Any other value: a reference takes three tokens.
        for (int tokens = 0; !(bytes.Matches(p, "endobj") && syntax::TokenEndsAt(bytes, p + 6)); ++tokens) {
            if (tokens == 3 || !syntax::SkipObject(bytes, p, limit)) return false;
            kept.valueEnd = p;
            syntax::SkipWhiteSpace(bytes, p, true);
        }
        // An empty value ("N G obj endobj") stays as it is.
        if (kept.valueEnd < 0) return EndAfter(bytes, p, limit, kept);
    }
    kept.valueStart = valueStart;
    syntax::SkipWhiteSpace(bytes, p, true);
    return EndAfter(bytes, p, limit, kept);
}

bool CompactPlan::FindStreamEnd(int32_t p, int32_t limit, Kept& kept) {
    syntax::DocumentBytes bytes(file_);
    // The data starts after the keyword's line end (a lone CR taken too).
    SkipLineEnd(bytes, p);
    const int32_t dataStart = p;
    const int64_t length = StreamLength(kept);
    if (length >= 0 && length <= limit - dataStart) {
        int32_t q = dataStart + static_cast<int32_t>(length);
        syntax::SkipWhiteSpace(bytes, q);
        if (bytes.Matches(q, "endstream") && syntax::TokenEndsAt(bytes, q + 9)) {
            q += 9;
            syntax::SkipWhiteSpace(bytes, q, true);
            if (EndAfter(bytes, q, limit, kept)) return true;
            // No "endobj": written again with one.
            kept.dataStart = dataStart;
            kept.dataEnd = dataStart + static_cast<int32_t>(length);
            kept.to = q;
            return true;
        }
    }
    // Where /Length does not lead to "endstream", the data ends as the
    // repairing reading ends it: before the first "endstream" after it,
    // which must stand before the next object.
    StreamSpan span;
    span.dictStart = kept.dictStart;
    span.dictEnd = kept.dictEnd;
    if (!store_.LocateData(span) || span.dataStart != dataStart) return false;
    int32_t q = span.dataEnd;
    syntax::SkipWhiteSpace(bytes, q);
    if (!bytes.Matches(q, "endstream") || q + 9 > limit) return false;
    kept.dataStart = span.dataStart;
    kept.dataEnd = span.dataEnd;
    kept.to = q + 9;
    return true;
}

int64_t CompactPlan::StreamLength(const Kept& kept) {
    syntax::DocumentBytes bytes(file_);
    int32_t at = kept.lengthKeyEnd;
    if (at < 0) return -1;
    int64_t length = -1;
    if (!ReadNumberAt(bytes, at, length)) return -1;
    int32_t q = at;
    int64_t generationOfLength = 0;
    if (ReadNumberAt(bytes, q, generationOfLength)) {
        syntax::SkipWhiteSpace(bytes, q, true);
        if (bytes.Matches(q, "R") && syntax::TokenEndsAt(bytes, q + 1)) {
            // Readers may need it before any object stream: it stays on its own.
            lengthObjects_.insert(length);
            if (!store_.Integer(length, length)) length = -1;
        }
    }
    return length;
}

bool CompactPlan::IsLinearizationDictionary(int32_t position, int32_t limit) {
    syntax::DocumentBytes bytes(file_);
    int32_t p = position;
    int64_t number = 0, generation = 0;
    if (!syntax::ReadObjectHeader(bytes, p, number, generation)) return false;
    syntax::SkipWhiteSpace(bytes, p, true);
    if (!bytes.Matches(p, "<<")) return false;
    const int32_t dictEnd = syntax::DictionaryEnd(bytes, p, std::min(limit, p + MaxHeaderLength));
    return dictEnd >= 0 && syntax::FindKey(bytes, p, "Linearized", dictEnd) >= 0;
}

int64_t CompactPlan::FirstUnusedNumber() const {
    // Only the copy's own numbers count: qpdf warns of a /Size that is not
    // one above the highest number, and the copy has none of the others.
    int64_t first = 0;
    for (const Kept& k : kept_) first = std::max(first, k.number + 1);
    for (const CompactMember& m : members_) first = std::max(first, m.number + 1);
    return std::max<int64_t>(first, 1);
}

int64_t CompactPlan::NextNumber(const std::vector<std::pair<int64_t, std::string>>& extra) const {
    int64_t next = FirstUnusedNumber();
    for (const auto& [number, text] : extra) next = std::max(next, number + 1);
    return next;
}

int64_t CompactPlan::KeptBytes() const {
    int64_t total = header_.to - header_.from;
    for (const Kept& k : kept_)
        if (k.to >= 0) total += k.to - k.from;
    return total;
}

std::vector<CompactPlan::PackedStream> CompactPlan::PackedStreams(const std::map<int64_t, std::string>& replacements,
                                                                  int64_t firstNumber) const {
    std::vector<const Kept*> members;
    for (const Kept& k : kept_)
        if (k.packed && replacements.count(k.number) == 0) members.push_back(&k);
    std::vector<PackedStream> streams;
    int64_t number = firstNumber;
    for (std::size_t first = 0; first < members.size(); first += MaxPackedObjects) {
        const std::size_t end = std::min(members.size(), first + MaxPackedObjects);
        std::vector<PackedObject> values;
        int64_t onTheirOwn = 0;
        for (std::size_t i = first; i < end; ++i) {
            values.push_back({members[i]->number, PackedValue(*members[i])});
            onTheirOwn += members[i]->to - members[i]->from + (members[i]->lineEnd ? 1 : 0);
        }
        PackedStream stream{number, ObjectStreamText(number, values, store_.Security()), {}};
        // A stream that would not be smaller than its members leaves them on their own.
        if (static_cast<int64_t>(stream.text.size()) >= onTheirOwn) continue;
        for (const PackedObject& value : values) stream.members.push_back(value.number);
        streams.push_back(std::move(stream));
        ++number;
    }
    return streams;
}

CompactDocument CompactPlan::Document(const std::map<int64_t, std::string>& replacements,
                                      const std::vector<std::pair<int64_t, std::string>>& extra) const {
    CompactDocument doc;
    syntax::DocumentBytes bytes(file_);
    auto text = [&doc](const std::string& t) {
        doc.replacements.push_back(t);
        return static_cast<int32_t>(doc.replacements.size() - 1);
    };
    doc.header = header_;
    if (!headerText_.empty()) doc.header.replacement = text(headerText_);
    doc.objects.reserve(kept_.size() + extra.size());
    const std::vector<PackedStream> streams = PackedStreams(replacements, NextNumber(extra));
    std::set<int64_t> packed;
    for (const PackedStream& stream : streams) packed.insert(stream.members.begin(), stream.members.end());
    for (const Kept& k : kept_) {
        CompactObject object;
        object.number = k.number;
        object.generation = k.generation;
        object.from = k.from;
        object.to = k.to;
        object.lineEnd = k.lineEnd;
        auto it = replacements.find(k.number);
        if (it != replacements.end()) {
            object.replacement = text(it->second);
        } else if (k.to < 0) {
            continue;  // never written: Unlocated names it, and the copy is not made
        } else if (packed.count(k.number)) {
            continue;
        } else if (k.dataStart >= 0) {
            object.head =
                text(MendedStreamHead(bytes, {k.number, k.from, k.dictStart, k.dictEnd, k.dataStart, k.dataEnd}));
            object.from = k.dataStart;
            object.to = k.dataEnd;
            object.tail = text(MendedStreamTail);
            object.lineEnd = false;
        }
        doc.objects.push_back(object);
    }
    auto append = [&doc, &text](int64_t number, const std::string& t) {
        CompactObject object;
        object.number = number;
        object.replacement = text(t);
        doc.objects.push_back(object);
    };
    // A member of an object stream that gets a new definition stands on its
    // own after the kept objects; its stream still holds the old one, which
    // the section no longer names.
    for (const CompactMember& m : members_) {
        auto it = replacements.find(m.number);
        if (it == replacements.end())
            doc.members.push_back(m);
        else
            append(m.number, it->second);
    }
    for (const auto& [number, t] : extra) append(number, t);
    int64_t next = NextNumber(extra);
    for (const PackedStream& stream : streams) {
        append(stream.number, stream.text);
        for (std::size_t i = 0; i < stream.members.size(); ++i)
            doc.members.push_back({stream.members[i], stream.number, static_cast<int64_t>(i)});
        next = stream.number + 1;
    }
    // A table cannot list members of object streams.
    doc.streamStyle = xref_.style == XrefStyle::Stream || !doc.members.empty();
    if (doc.streamStyle && versionEnd_ >= 0 && doc.header.replacement < 0) {
        // The header's other lines (the binary marker) stay.
        std::string header = ObjectStreamVersion + bytes.Text(versionEnd_, header_.to);
        if (header_.lineEnd) header += "\n";
        doc.header.replacement = text(header);
    }
    doc.size = next;
    doc.root = xref_.trailer.root;
    doc.info = xref_.trailer.info;
    doc.id = xref_.trailer.id;
    doc.encrypt = xref_.trailer.encryptValue;
    return doc;
}

bool CompactPlan::DictionaryWithoutData(int64_t number, std::string& text) {
    syntax::DocumentBytes bytes(file_);
    const int32_t position = xref_.Position(number);
    if (position < 0) return false;
    int32_t dictStart = -1, dictEnd = -1;
    auto kept =
        std::lower_bound(kept_.begin(), kept_.end(), position, [](const Kept& k, int32_t at) { return k.from < at; });
    if (kept != kept_.end() && kept->from == position && kept->number == number) {
        dictStart = kept->dictStart;
        dictEnd = kept->dictEnd;
    } else {
        int32_t p = position;
        int64_t n = 0, generation = 0;
        if (!syntax::ReadObjectHeader(bytes, p, n, generation)) return false;
        syntax::SkipWhiteSpace(bytes, p, true);
        if (!bytes.Matches(p, "<<")) return false;
        dictStart = p;
        dictEnd = syntax::DictionaryEnd(bytes, dictStart, std::min(bytes.Size(), p + MaxDictionaryLength));
    }
    if (dictStart < 0 || dictEnd < 0) return false;
    int32_t at = syntax::FindKey(bytes, dictStart, "Subtype", dictEnd);
    if (at < 0) return false;
    syntax::SkipWhiteSpace(bytes, at, true);
    if (!bytes.Matches(at, "/Image") || !syntax::TokenEndsAt(bytes, at + 6)) return false;
    text = bytes.Text(position, at) + "/NoImg" + bytes.Text(at + 6, dictEnd) + "\nendobj\n";
    return true;
}
