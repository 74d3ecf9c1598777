// The glyph search: the objects that hold "/Type3" (found by its position
// among the object headers, or in object stream members) are read for font
// dictionaries, whose resources are then followed with a bounded queue.
#include "document/Type3Glyphs.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "syntax/Dictionary.h"
#include "syntax/Lexer.h"

namespace type3 {
namespace {

constexpr std::string_view FontMark = "/Type3";
// Direct objects nested deeper than this are not searched for font dictionaries.
constexpr int MaxNesting = 16;
// A reference to an object that is itself only a reference is followed this often.
constexpr int MaxReferenceHops = 8;

}  // namespace

void FontMarksIn(ByteSource& file, int32_t from, int32_t to, std::vector<int32_t>& marks) {
    syntax::DocumentBytes bytes(file);
    const int32_t size = std::min(to, bytes.Size());
    const int32_t n = static_cast<int32_t>(FontMark.size());
    for (int32_t at = syntax::Find(file, from, size, FontMark); at >= 0;
         at = syntax::Find(file, at + 1, size, FontMark))
        if (syntax::TokenEndsAt(bytes, at + n)) marks.push_back(at);
}

namespace {

class Finder {
public:
    Finder(ObjectStore& store, const std::vector<int32_t>* fontMarks) : store_(store), fontMarks_(fontMarks) {}

    std::set<int64_t> Run() {
        const XrefDocument& doc = store_.Xref();
        std::set<int64_t> candidates;
        std::vector<int32_t> marks;
        if (fontMarks_)
            marks = *fontMarks_;
        else
            FontMarksIn(store_.File(), 0, store_.File().Size(), marks);
        if (!marks.empty()) {
            // The current object whose header comes last before a mark holds it.
            std::vector<std::pair<int32_t, int64_t>> headers;
            for (const auto& [number, entry] : doc.entries) {
                const int32_t position = doc.Position(number);
                if (position >= 0) headers.push_back({position, number});
            }
            std::sort(headers.begin(), headers.end());
            for (int32_t mark : marks) {
                auto next = std::upper_bound(headers.begin(), headers.end(), std::make_pair(mark, INT64_MAX));
                if (next != headers.begin()) candidates.insert((next - 1)->second);
            }
        }
        // Members of object streams, where they are their number's current definition.
        std::set<int64_t> streams;
        for (const auto& [number, entry] : doc.entries)
            if (entry.kind == XrefEntry::InStream) streams.insert(entry.offset);
        for (int64_t stream : streams) {
            const ObjectStream* objects = store_.ObjectStreamOf(stream);
            if (!objects) continue;
            for (const auto& [number, text] : objects->members) {
                auto entry = doc.entries.find(number);
                if (entry == doc.entries.end() || entry->second.kind != XrefEntry::InStream ||
                    entry->second.offset != stream)
                    continue;
                if (text.find(FontMark) != std::string::npos) candidates.insert(number);
            }
        }
        for (int64_t number : candidates) FindFonts(store_.Value(number), 0);
        while (!pending_.empty() && followed_.size() < MaxFollowedObjects) {
            const int64_t number = pending_.back();
            pending_.pop_back();
            if (followed_.insert(number).second) FollowDrawn(number);
        }
        return keep_;
    }

private:
    // Follows value through references to the direct object they lead to;
    // false when one leads nowhere.
    bool Resolve(std::string& value) {
        for (int hop = 0; hop <= MaxReferenceHops; ++hop) {
            const int64_t number = syntax::ReferenceNumber(value);
            if (number < 0) return true;
            value = store_.Value(number);
            if (value.empty()) return false;
        }
        return false;
    }

    // Looks through the direct object value for Type 3 font dictionaries,
    // which may stand inline in another object's resources.
    void FindFonts(const std::string& value, int depth) {
        if (depth > MaxNesting) return;
        const std::string_view first = syntax::FirstValue(value);
        if (!first.empty() && first[0] == '[') {
            for (const std::string& item : syntax::ArrayItems(value)) FindFonts(item, depth + 1);
            return;
        }
        syntax::Entries entries;
        syntax::ReadDictionary(value, entries);  // what could be read of it counts
        const std::string* resources = nullptr;
        bool type3 = false;
        for (const auto& [key, entry] : entries) {
            if (key == "Subtype") {
                type3 = entry == FontMark;
            } else {
                if (key == "Resources") resources = &entry;
                FindFonts(entry, depth + 1);
            }
        }
        if (type3 && resources) FollowResources(*resources);
    }

    // Keeps what the resource dictionary value names as XObjects, and
    // queues what those and its patterns draw in turn.
    void FollowResources(std::string value) {
        syntax::Entries resources;
        if (!Resolve(value)) return;
        syntax::ReadDictionary(value, resources);
        for (auto& [key, entry] : resources) {
            if (key != "XObject" && key != "Pattern") continue;
            const bool drawn = key == "XObject";
            syntax::Entries named;
            if (!Resolve(entry)) continue;
            syntax::ReadDictionary(entry, named);
            for (const auto& [name, target] : named) {
                const int64_t number = syntax::ReferenceNumber(target);
                if (number < 0) continue;
                if (drawn) keep_.insert(number);
                pending_.push_back(number);
            }
        }
    }

    // An XObject or pattern a glyph draws: the masks of an image are kept,
    // the resources of a form or pattern followed.
    void FollowDrawn(int64_t number) {
        syntax::Entries entries;
        syntax::ReadDictionary(store_.Value(number), entries);
        for (const auto& [key, entry] : entries) {
            if (key == "SMask" || key == "Mask") {
                const int64_t mask = syntax::ReferenceNumber(entry);
                if (mask >= 0) keep_.insert(mask);
            } else if (key == "Resources") {
                FollowResources(entry);
            }
        }
    }

    ObjectStore& store_;
    const std::vector<int32_t>* fontMarks_;
    std::vector<int64_t> pending_;  // XObjects and patterns still to follow
    std::set<int64_t> followed_;
    std::set<int64_t> keep_;
};

}  // namespace

std::set<int64_t> GlyphObjects(ObjectStore& store, const std::vector<int32_t>* fontMarks) {
    return Finder(store, fontMarks).Run();
}

}  // namespace type3
