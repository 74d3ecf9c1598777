#include "document/Type3Glyphs.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "syntax/Scanner.h"

namespace type3 {
namespace {

constexpr std::string_view FontMark = "/Type3";
// A dictionary that is walked ends within this many bytes of its object's start.
constexpr int32_t MaxObjectLength = 1 << 20;
// Direct objects nested deeper than this are not searched for font dictionaries.
constexpr int MaxNesting = 16;
// A reference to an object that is itself only a reference is followed this often.
constexpr int MaxReferenceHops = 8;

// A direct object: where it starts (white space may come first) and the
// byte it cannot reach.
struct Value {
    ByteSource* file = nullptr;
    int32_t at = 0;
    int32_t limit = 0;
};

}  // namespace

void FontMarksIn(ByteSource& file, int32_t from, int32_t to, std::vector<int32_t>& marks) {
    scan::Bytes bytes(file);
    const int32_t size = std::min(to, bytes.Size());
    const int32_t n = static_cast<int32_t>(FontMark.size());
    for (int32_t at = scan::Find(file, from, size, FontMark); at >= 0; at = scan::Find(file, at + 1, size, FontMark))
        if (scan::TokenEndsAt(bytes, at + n)) marks.push_back(at);
}

namespace {

class Finder {
public:
    Finder(const XrefDocument& doc, ByteSource& file, const std::vector<int32_t>* fontMarks)
        : doc_(doc), file_(file), reader_(file), fontMarks_(fontMarks) {}

    std::set<int64_t> Run() {
        std::set<int64_t> candidates;
        std::vector<int32_t> marks;
        if (fontMarks_)
            marks = *fontMarks_;
        else
            FontMarksIn(file_, 0, file_.Size(), marks);
        if (!marks.empty()) {
            // The current object whose header comes last before a mark holds it.
            std::vector<std::pair<int32_t, int64_t>> headers;
            for (const auto& [number, entry] : doc_.entries) {
                const int32_t position = doc_.Position(number);
                if (position >= 0) headers.push_back({position, number});
            }
            std::sort(headers.begin(), headers.end());
            for (int32_t mark : marks) {
                auto next = std::upper_bound(headers.begin(), headers.end(), std::make_pair(mark, INT64_MAX));
                if (next != headers.begin()) candidates.insert((next - 1)->second);
            }
        }
        std::set<int64_t> streams;
        for (const auto& [number, entry] : doc_.entries)
            if (entry.kind == XrefEntry::InStream) streams.insert(entry.offset);
        for (int64_t stream : streams) {
            for (int64_t number : ReadMembers(stream)) {
                if (members_[number]->Text().find(FontMark) != std::string_view::npos) candidates.insert(number);
            }
        }
        for (int64_t number : candidates) {
            Value value;
            if (Locate(number, value)) FindFonts(value, 0);
        }
        while (!pending_.empty() && followed_.size() < MaxFollowedObjects) {
            const int64_t number = pending_.back();
            pending_.pop_back();
            if (followed_.insert(number).second) FollowDrawn(number);
        }
        return keep_;
    }

private:
    // Loads the members of object stream number whose current definition it
    // holds; their numbers.
    std::vector<int64_t> ReadMembers(int64_t stream) {
        std::vector<int64_t> numbers;
        if (!streamsRead_.insert(stream).second) return numbers;
        ObjectStream objects;
        if (!reader_.ReadObjectStream(doc_, stream, objects)) return numbers;
        for (auto& [number, bytes] : objects.members) {
            auto entry = doc_.entries.find(number);
            if (entry == doc_.entries.end() || entry->second.kind != XrefEntry::InStream ||
                entry->second.offset != stream || members_.count(number) != 0)
                continue;
            members_[number] = std::make_unique<MemorySource>(std::move(bytes));
            numbers.push_back(number);
        }
        return numbers;
    }

    // The current definition of object number.
    bool Locate(int64_t number, Value& value) {
        auto entry = doc_.entries.find(number);
        if (entry == doc_.entries.end()) return false;
        if (entry->second.kind == XrefEntry::InStream) {
            ReadMembers(entry->second.offset);
            auto member = members_.find(number);
            if (member == members_.end()) return false;
            value = {member->second.get(), 0, member->second->Size()};
            return true;
        }
        int32_t position = doc_.Position(number);
        if (position < 0) return false;
        scan::Bytes bytes(file_);
        int64_t found = 0, generation = 0;
        if (!scan::ReadObjectHeader(bytes, position, found, generation) || found != number) return false;
        value = {&file_, position,
                 static_cast<int32_t>(std::min<int64_t>(bytes.Size(), static_cast<int64_t>(position) + MaxObjectLength))};
        return true;
    }

    // Follows value through references to the direct object they lead to.
    bool Resolve(Value& value) {
        for (int hop = 0; hop <= MaxReferenceHops; ++hop) {
            scan::Bytes bytes(*value.file);
            int32_t p = value.at;
            scan::SkipWhiteSpace(bytes, p, true);
            value.at = p;
            std::string reference = scan::ReadReference(bytes, p);
            if (reference.empty()) return true;
            if (!Locate(std::stoll(reference), value)) return false;
        }
        return false;
    }

    // The number of the object value refers to, or -1.
    static int64_t ReferenceIn(Value value) {
        scan::Bytes bytes(*value.file);
        std::string reference = scan::ReadReference(bytes, value.at);
        return reference.empty() ? -1 : std::stoll(reference);
    }

    // Calls visit with each key (without its slash) and value of the
    // dictionary at value; false when there is none.
    static bool ForEachEntry(Value value, const std::function<void(const std::string&, Value)>& visit) {
        scan::Bytes bytes(*value.file);
        int32_t p = value.at;
        scan::SkipWhiteSpace(bytes, p, true);
        if (!bytes.Matches(p, "<<")) return false;
        for (p += 2;;) {
            scan::SkipWhiteSpace(bytes, p, true);
            if (p >= value.limit || bytes.At(p) < 0 || bytes.Matches(p, ">>")) return true;
            if (bytes.At(p) != '/') {
                if (!scan::SkipObject(bytes, p, value.limit)) return true;
                continue;
            }
            const int32_t name = ++p;
            while (p < value.limit && !scan::TokenEndsAt(bytes, p)) ++p;
            const std::string key = bytes.Text(name, p);
            scan::SkipWhiteSpace(bytes, p, true);
            visit(key, {value.file, p, value.limit});
            // A reference is three tokens; the value is skipped as one object.
            if (scan::ReadReference(bytes, p).empty() && !scan::SkipObject(bytes, p, value.limit)) return true;
        }
    }

    static std::string NameIn(Value value) {
        scan::Bytes bytes(*value.file);
        int32_t p = value.at;
        scan::SkipWhiteSpace(bytes, p, true);
        if (bytes.At(p) != '/') return std::string();
        const int32_t start = ++p;
        while (p < value.limit && !scan::TokenEndsAt(bytes, p)) ++p;
        return bytes.Text(start, p);
    }

    // Looks through the direct object at value for Type 3 font dictionaries,
    // which may stand inline in another object's resources.
    void FindFonts(Value value, int depth) {
        if (depth > MaxNesting) return;
        scan::Bytes bytes(*value.file);
        int32_t p = value.at;
        scan::SkipWhiteSpace(bytes, p, true);
        value.at = p;
        if (bytes.At(p) == '[') {
            for (++p;;) {
                scan::SkipWhiteSpace(bytes, p, true);
                if (p >= value.limit || bytes.At(p) < 0 || bytes.At(p) == ']') return;
                FindFonts({value.file, p, value.limit}, depth + 1);
                if (!scan::SkipObject(bytes, p, value.limit)) return;
            }
        }
        Value resources;
        bool type3 = false;
        ForEachEntry(value, [&](const std::string& key, Value entry) {
            if (key == "Subtype") {
                type3 = NameIn(entry) == "Type3";
            } else {
                if (key == "Resources") resources = entry;
                FindFonts(entry, depth + 1);
            }
        });
        if (type3 && resources.file) FollowResources(resources);
    }

    // Keeps what the resource dictionary at value names as XObjects, and
    // queues what those and its patterns draw in turn.
    void FollowResources(Value value) {
        if (!Resolve(value)) return;
        ForEachEntry(value, [&](const std::string& key, Value entry) {
            if (key != "XObject" && key != "Pattern") return;
            const bool drawn = key == "XObject";
            if (!Resolve(entry)) return;
            ForEachEntry(entry, [&](const std::string&, Value named) {
                const int64_t number = ReferenceIn(named);
                if (number < 0) return;
                if (drawn) keep_.insert(number);
                pending_.push_back(number);
            });
        });
    }

    // An XObject or pattern a glyph draws: the masks of an image are kept,
    // the resources of a form or pattern followed.
    void FollowDrawn(int64_t number) {
        Value value;
        if (!Locate(number, value)) return;
        ForEachEntry(value, [&](const std::string& key, Value entry) {
            if (key == "SMask" || key == "Mask") {
                const int64_t mask = ReferenceIn(entry);
                if (mask >= 0) keep_.insert(mask);
            } else if (key == "Resources") {
                FollowResources(entry);
            }
        });
    }

    const XrefDocument& doc_;
    ByteSource& file_;
    XrefReader reader_;
    std::map<int64_t, std::unique_ptr<MemorySource>> members_;  // current definitions in object streams
    std::set<int64_t> streamsRead_;
    std::vector<int64_t> pending_;  // XObjects and patterns still to follow
    std::set<int64_t> followed_;
    std::set<int64_t> keep_;
    const std::vector<int32_t>* fontMarks_;
};

}  // namespace

std::set<int64_t> GlyphObjects(const XrefDocument& doc, ByteSource& file, const std::vector<int32_t>* fontMarks) {
    return Finder(doc, file, fontMarks).Run();
}

}  // namespace type3
