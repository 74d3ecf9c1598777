// The walk scans each object's bytes while they are at hand, walking
// contiguous runs of the buffer rather than calling it once per byte. Every
// name Subtype followed by the name Image is a candidate; the document's
// cross-reference data confirms it: the mark must stand among the direct keys
// of a stream object's dictionary whose header the cross-reference names.
#include "document/ObjectWalk.h"

#include <algorithm>
#include <cstring>

#include "document/Type3Glyphs.h"
#include "platform/Convert.h"
#include "syntax/Lexer.h"

namespace {

using syntax::Regular;
using syntax::White;

constexpr char SubtypeName[] = "Subtype";
constexpr char ImageName[] = "Image";

}  // namespace

ObjectFindings ObjectWalk::Walk(const XrefDocument& doc, bool checkHeaders) {
    std::vector<ObjectHeader> headers;
    for (const auto& [number, entry] : doc.entries) {
        int32_t position = doc.Position(number);
        if (position < 0) continue;
        ObjectHeader header{position, true};
        if (checkHeaders && doc.sectionObjects.count(number) == 0) {
            header.number = number;
            header.generation = entry.generation;
        }
        headers.push_back(header);
    }
    for (int32_t position : doc.olderHeaders) headers.push_back({position, false});
    // One header per position; a current definition wins over an older
    // section's entry for the same bytes, a checked one over an unchecked.
    std::sort(headers.begin(), headers.end(), [](const ObjectHeader& a, const ObjectHeader& b) {
        if (a.position != b.position) return a.position < b.position;
        if (a.current != b.current) return a.current > b.current;
        return a.number > b.number;
    });
    bool doubled = false;
    for (std::size_t i = 1; i < headers.size(); ++i) {
        // One header cannot be two checked objects.
        if (headers[i].position == headers[i - 1].position && headers[i].number >= 0) doubled = true;
    }
    headers.erase(std::unique(headers.begin(), headers.end(),
                              [](const ObjectHeader& a, const ObjectHeader& b) { return a.position == b.position; }),
                  headers.end());
    ObjectFindings found = Walk(std::move(headers));
    found.entriesMiss = found.entriesMiss || doubled;
    return found;
}

ObjectFindings ObjectWalk::Walk(std::vector<ObjectHeader> headers) {
    found_ = ObjectFindings();
    found_.headers = std::move(headers);
    dict_ = Dictionary();
    const std::vector<ObjectHeader>& list = found_.headers;
    found_.windows.reserve(list.size());
    std::vector<int32_t> positions;
    positions.reserve(list.size());
    for (const ObjectHeader& header : list) positions.push_back(header.position);
    file_.WillRead(positions);
    for (std::size_t i = 0; i < list.size(); ++i) {
        WalkObject(i);
        const ObjectHeader& header = list[i];
        if (header.number >= 0 && (dict_.number != header.number || dict_.generation != header.generation))
            found_.entriesMiss = true;
        const ScanWindow window{header.position, dict_.end, dict_.stream, dict_.decided};
        found_.windows.push_back(window);
        // The object's bytes are at hand now: a font dictionary may stand in
        // any object, an image's mark only in a stream object's dictionary.
        // Where the walk of a dictionary could not finish, everything up to
        // the next header is looked at, so that such marks are counted as not
        // replaced.
        type3::FontMarksIn(file_, window.from, window.to, found_.fontMarks);
        if (window.stream) TakeMarks(header.current);
        if (!window.decided) ScanRange(window.from, window.to);
        // The copy of the document under way may rename the marks found so far.
        if (renaming_) file_.ExpectFrom(window.to);
    }
    if (renaming_) file_.ExpectFrom(file_.Size());
    return std::move(found_);
}

std::string ObjectWalk::Renamed(int32_t length) {
    std::string text = RenamedImage;
    text.resize(static_cast<std::size_t>(std::max<int32_t>(length, 5)), ' ');
    return text;
}

void ObjectWalk::TakeMarks(bool current) {
    for (const Dictionary::Value& value : dict_.images)
        AddMark(value.start, value.end, current ? InCurrentObject : InOlderObject, dict_.key);
}

void ObjectWalk::AddMark(int32_t image, int32_t end, MarkPlace place, ObjectKey key) {
    Note("Found image @ " + conv::IntToStr(end));
    found_.imageMarks.push_back({image, end - image, dict_.header, key, place});
    // Most such marks are renamed (see ScanForImages): the copy of the
    // document that is already under way may rename them as it goes.
    if (renaming_ && (place == InCurrentObject || place == InOlderObject)) file_.Expect(image, Renamed(end - image));
}

void ObjectWalk::ScanRange(int32_t from, int32_t to) {
    const int32_t size = std::min(to, file_.Size());
    bool inName = false;
    int role = 0;                   // 0: looking for Subtype; 1: reading its value
    int32_t nameStart[2] = {0, 0};  // per role: first byte after the "/"

    // The bytes [start, end) of the buffer equal literal (of length n)?
    auto nameIs = [&](int32_t start, int32_t end, const char* literal, int32_t n, const char* run, int32_t base) {
        if (end - start != n) return false;
        if (start >= base) return std::memcmp(run + (start - base), literal, static_cast<std::size_t>(n)) == 0;
        return file_.Substring(start, end) == std::string(literal, static_cast<std::size_t>(n));
    };

    int32_t p = from;
    while (p < size) {
        int32_t length = 0;
        const char* run = file_.Run(p, length);
        length = std::min(length, size - p);
        const int32_t base = p;
        int32_t i = 0;
        int32_t mark = -1;
        while (i < length) {
            if (!inName) {
                const void* slash = std::memchr(run + i, '/', static_cast<std::size_t>(length - i));
                if (!slash) {
                    i = length;
                    break;
                }
                i = static_cast<int32_t>(static_cast<const char*>(slash) - run);
                inName = true;
                nameStart[role] = base + i + 1;
                ++i;
                continue;
            }
            unsigned char c = static_cast<unsigned char>(run[i]);
            unsigned char cls = syntax::ByteClasses[c];
            if (cls == Regular) {
                ++i;
                continue;
            }
            int32_t at = base + i;
            inName = false;
            if (role == 0) {
                if (cls == White || c == '/') {
                    if (nameIs(nameStart[0], at, SubtypeName, 7, run, base)) role = 1;
                    if (c == '/') {
                        // This slash also starts the next name ("/Subtype/Image").
                        inName = true;
                        nameStart[role] = at + 1;
                    }
                }
                // Any other delimiter drops the name; the role is 0 already.
            } else {
                role = 0;
                if (nameIs(nameStart[1], at, ImageName, 5, run, base)) {
                    mark = at;
                    break;
                }
            }
            ++i;
        }
        if (mark < 0) {
            p = base + length;
            continue;
        }
        ObjectKey key = -1;
        const MarkPlace place = PlaceOfMark(nameStart[0] - 1, key);
        AddMark(nameStart[1], mark, place, key);
        p = mark + 1;  // the walk of the object may have read elsewhere: ask for the run again
    }
}

void ObjectWalk::WalkObject(std::size_t index) {
    const std::vector<ObjectHeader>& headers = found_.headers;
    const ObjectHeader& header = headers[index];
    if (dict_.header == header.position) return;
    // The object's dictionary, walked once for all its marks, up to the
    // next header at most.
    dict_ = Dictionary();
    dict_.header = header.position;
    syntax::DocumentBytes bytes(file_);
    const int32_t limit = index + 1 < headers.size() ? headers[index + 1].position : bytes.Size();
    dict_.end = limit;
    int32_t p = header.position;
    int64_t number = -1, generation = -1;
    const bool isHeader = syntax::ReadObjectHeader(bytes, p, number, generation);
    if (isHeader) {
        dict_.number = number;
        dict_.generation = generation;
    }
    if (isHeader && generation <= 65535) {
        dict_.key = object_key::Make(number, generation);
        syntax::SkipWhiteSpace(bytes, p, true);
        if (!bytes.Matches(p, "<<"))
            dict_.decided = true;  // no dictionary: nothing in it is an image
        else
            WalkEntries(bytes, p, limit);
    } else {
        dict_.decided = true;  // the bytes there are no object header: nothing to replace
    }
    if (log_)
        Note("object header @ " + conv::IntToStr(header.position) + ": key " + conv::IntToStr(dict_.key) +
             (dict_.decided ? "" : ", dictionary not closed") + (dict_.stream ? ", stream" : ""));
}

void ObjectWalk::WalkEntries(syntax::DocumentBytes& bytes, int32_t p, int32_t limit) {
    // Keys and values are read as the tokens they are: comments between them
    // are skipped, and names are compared as "#xx" escapes spell them.
    p += 2;
    for (;;) {
        syntax::SkipWhiteSpace(bytes, p, true);
        if (p >= limit || bytes.At(p) < 0) return;
        if (bytes.Matches(p, ">>")) {
            p += 2;
            syntax::SkipWhiteSpace(bytes, p, true);
            dict_.stream = bytes.Matches(p, "stream");
            if (dict_.stream) dict_.end = std::min(p + 6, limit);
            dict_.decided = true;
            return;
        }
        if (bytes.At(p) != '/') {
            // No key where a key belongs: skipped, as readers do.
            if (!syntax::SkipObject(bytes, p, limit)) return;
            continue;
        }
        const bool subtype = syntax::NameIs(bytes, p, limit, SubtypeName);
        syntax::SkipWhiteSpace(bytes, p, true);
        if (bytes.Matches(p, ">>")) continue;  // a key without a value
        if (subtype && bytes.At(p) == '/') {
            const int32_t start = p + 1;
            if (syntax::NameIs(bytes, p, limit, ImageName)) dict_.images.push_back({start, p});
            continue;
        }
        if (!syntax::SkipObject(bytes, p, limit)) return;
    }
}

MarkPlace ObjectWalk::PlaceOfMark(int32_t subtypePosition, ObjectKey& key) {
    key = -1;
    const std::vector<ObjectHeader>& headers = found_.headers;
    auto next = std::upper_bound(headers.begin(), headers.end(), subtypePosition,
                                 [](int32_t position, const ObjectHeader& h) { return position < h.position; });
    if (next == headers.begin()) return OutsideObjects;
    const ObjectHeader& header = *(next - 1);
    WalkObject(static_cast<std::size_t>(next - 1 - headers.begin()));
    // The marks of a dictionary that closed are its walk's (TakeMarks); the
    // byte scan only counts those of one that did not.
    return !dict_.decided && header.current ? Undecided : OutsideObjects;
}
