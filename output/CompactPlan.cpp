// The plan read from the document: each kept object ends before the next
// header the cross-reference data knows, a stream's data measured by its
// /Length; where "endobj" does not follow, the plan gives up rather than guess.
#include "output/CompactPlan.h"

#include <algorithm>

#include "platform/Convert.h"
#include "syntax/Lexer.h"

namespace {

// The header lines ("%PDF-" and the comment lines after it) are at most this long.
constexpr int32_t MaxHeaderLength = 1024;
// A dictionary of a kept object is read up to this far (its data excepted).
constexpr int32_t MaxDictionaryLength = 1 << 24;
// Stands for a document whose "%PDF-" header was not found.
constexpr const char* DefaultHeader = "%PDF-1.7\n";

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
    reason_.clear();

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
        bool lineEnd = false;
        int32_t dictStart = -1, dictEnd = -1;
        const int32_t end = ObjectEnd(position, limit, lineEnd, dictStart, dictEnd);
        if (end < 0) {
            reason_ = "the end of object " + IntToStr(number) + " was not found where its /Length and the next object say.";
            return false;
        }
        const XrefEntry& entry = xref_.entries.at(number);
        kept_.push_back({number, static_cast<int32_t>(entry.generation), position, end, !lineEnd, dictStart, dictEnd});
    }
    // Members of object streams that are not kept would be listed in vain.
    std::vector<CompactMember> members;
    for (const CompactMember& member : members_) {
        auto it = xref_.entries.find(member.stream);
        if (it != xref_.entries.end() && it->second.kind == XrefEntry::InFile && !xref_.sectionObjects.count(member.stream))
            members.push_back(member);
    }
    members_.swap(members);
    if (kept_.empty()) {
        reason_ = "no object of the document was found in the file.";
        return false;
    }
    return true;
}

int32_t CompactPlan::ObjectEnd(int32_t position, int32_t limit, bool& lineEnd, int32_t& dictStart, int32_t& dictEnd) {
    syntax::DocumentBytes bytes(file_);
    lineEnd = false;
    dictStart = dictEnd = -1;
    int32_t p = position;
    int64_t number = 0, generation = 0;
    if (!syntax::ReadObjectHeader(bytes, p, number, generation)) return -1;
    syntax::SkipWhiteSpace(bytes, p, true);
    bool found = false;
    if (bytes.Matches(p, "<<")) {
        dictStart = p;
        dictEnd = syntax::DictionaryEnd(bytes, dictStart, std::min(limit, p + MaxDictionaryLength));
        if (dictEnd < 0) return -1;
        p = dictEnd;
        syntax::SkipWhiteSpace(bytes, p, true);
        if (bytes.Matches(p, "stream") && syntax::TokenEndsAt(bytes, p + 6)) {
            p += 6;
            // The data starts after the keyword's line end (a lone CR taken too).
            SkipLineEnd(bytes, p);
            int32_t at = syntax::FindKey(bytes, dictStart, "Length", dictEnd);
            if (at < 0) return -1;
            int64_t length = -1;
            if (!ReadNumberAt(bytes, at, length)) return -1;
            int32_t q = at;
            int64_t generationOfLength = 0;
            if (ReadNumberAt(bytes, q, generationOfLength)) {
                syntax::SkipWhiteSpace(bytes, q, true);
                if (bytes.Matches(q, "R") && syntax::TokenEndsAt(bytes, q + 1) && !store_.Integer(length, length))
                    length = -1;
            }
            if (length < 0 || length > limit - p) return -1;
            p += static_cast<int32_t>(length);
            syntax::SkipWhiteSpace(bytes, p);
            if (!bytes.Matches(p, "endstream") || !syntax::TokenEndsAt(bytes, p + 9)) return -1;
            p += 9;
            syntax::SkipWhiteSpace(bytes, p, true);
        }
        found = bytes.Matches(p, "endobj");
    } else {
        // Any other value: a reference takes three tokens.
        for (int tokens = 0; tokens < 3 && !found; ++tokens) {
            if (!syntax::SkipObject(bytes, p, limit)) return -1;
            syntax::SkipWhiteSpace(bytes, p, true);
            found = bytes.Matches(p, "endobj");
        }
    }
    if (!found || p + 6 > limit || !syntax::TokenEndsAt(bytes, p + 6)) return -1;
    p += 6;
    lineEnd = SkipLineEnd(bytes, p);
    return p;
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

int64_t CompactPlan::KeptBytes() const {
    int64_t total = header_.to - header_.from;
    for (const Kept& k : kept_) total += k.to - k.from;
    return total;
}

CompactDocument CompactPlan::Document(const std::map<int64_t, std::string>& replacements,
                                      const std::vector<std::pair<int64_t, std::string>>& extra) const {
    CompactDocument doc;
    doc.header = header_;
    if (!headerText_.empty()) {
        doc.replacements.push_back(headerText_);
        doc.header.replacement = 0;
    }
    doc.objects.reserve(kept_.size() + extra.size());
    for (const Kept& k : kept_) {
        CompactObject object;
        object.number = k.number;
        object.generation = k.generation;
        object.from = k.from;
        object.to = k.to;
        object.lineEnd = k.lineEnd;
        auto it = replacements.find(k.number);
        if (it != replacements.end()) {
            object.replacement = static_cast<int32_t>(doc.replacements.size());
            doc.replacements.push_back(it->second);
        }
        doc.objects.push_back(object);
    }
    auto append = [&doc](int64_t number, const std::string& text) {
        CompactObject object;
        object.number = number;
        object.replacement = static_cast<int32_t>(doc.replacements.size());
        doc.replacements.push_back(text);
        doc.objects.push_back(object);
    };
    // A member of an object stream that gets a new definition stands on its
    // own after the kept objects; its stream still holds the old one, which
    // the section no longer names.
    for (const CompactMember& m : members_) {
        auto it = replacements.find(m.number);
        if (it == replacements.end()) doc.members.push_back(m);
        else append(m.number, it->second);
    }
    for (const auto& [number, text] : extra) append(number, text);
    // A table cannot list members of object streams.
    doc.streamStyle = xref_.style == XrefStyle::Stream || !members_.empty();
    doc.size = FirstUnusedNumber();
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
    auto kept = std::lower_bound(kept_.begin(), kept_.end(), position,
                                 [](const Kept& k, int32_t at) { return k.from < at; });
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
