// Finds image objects: every name Subtype followed by the name Image is a
// candidate, and the document's cross-reference data confirms it: the mark
// must stand among the direct keys of a stream object's dictionary whose
// header the cross-reference names. The walk through the objects
// (CollectWindows) scans each object's bytes while they are at hand, walking
// contiguous runs of the buffer rather than calling it once per byte, and
// ScanForImages then decides on every mark found.
#include "PdfText.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "../platform/Convert.h"
#include "Scanner.h"
#include "Type3Glyphs.h"

namespace {

enum ByteClass : unsigned char { Regular, White, Delimiter };

std::array<unsigned char, 256> MakeClasses() {
    std::array<unsigned char, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        unsigned char b = static_cast<unsigned char>(c);
        classes[b] = TPdfText::IsWhiteSpace(b) ? White : TPdfText::IsDelimiter(b) ? Delimiter : Regular;
    }
    return classes;
}

const std::array<unsigned char, 256> Classes = MakeClasses();

constexpr char SubtypeName[] = "Subtype";
constexpr char ImageName[] = "Image";
constexpr char RenamedImage[] = "NoImg";

}  // namespace

void TPdfText::ScanForImages() {
    if (Windows.size() != Headers.size()) CollectWindows();
    int32_t countedHeader = -1;  // the object last counted as not replaced
    for (const ImageMark& mark : ImageMarks) {
        if (mark.place == InCurrentObject && GlyphImages.count(mark.key / 100000) != 0) {
            Log("glyph image kept: " + conv::IntToStr(mark.key));
        } else if (ReplaceMode == ReplaceNone) {
            // Renaming is harmless in an older revision's object too: readers
            // that ignore the cross-reference then see no image either.
            if (mark.place == InCurrentObject || mark.place == InOlderObject) Buffer->Overwrite(mark.image, RenamedImage);
        } else if (mark.place == InCurrentObject) {
            Log("object: " + conv::IntToStr(mark.key));
            ImageObjects.push_back(mark.key);
        } else if (mark.place == Undecided && mark.header != countedHeader) {
            // One object, however many marks it holds.
            countedHeader = mark.header;
            ++UnreplacedImages;
        }
    }
}

void TPdfText::ScanRange(int32_t from, int32_t to) {
    const int32_t size = std::min(to, Buffer->Size());
    bool inName = false;
    int role = 0;                      // 0: looking for Subtype; 1: reading its value
    int32_t nameStart[2] = {0, 0};     // per role: first byte after the "/"

    // The bytes [start, end) of the buffer equal literal (of length n)?
    auto nameIs = [&](int32_t start, int32_t end, const char* literal, int32_t n, const char* run, int32_t base) {
        if (end - start != n) return false;
        if (start >= base) return std::memcmp(run + (start - base), literal, static_cast<std::size_t>(n)) == 0;
        return Buffer->Substring(start, end) == std::string(literal, static_cast<std::size_t>(n));
    };

    int32_t p = from;
    while (p < size) {
        int32_t length = 0;
        const char* run = Buffer->Run(p, length);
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
            unsigned char cls = Classes[c];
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
        Log("Found image @ " + conv::IntToStr(mark));
        ObjectKey key = -1;
        const MarkPlace place = PlaceOfMark(nameStart[0] - 1, key);
        ImageMarks.push_back({nameStart[1], Walk.header, key, place});
        // Most such marks are renamed (see ScanForImages): the copy of the
        // document that is already under way may rename them as it goes.
        if (ReplaceMode == ReplaceNone && (place == InCurrentObject || place == InOlderObject))
            Buffer->Expect(nameStart[1], RenamedImage);
        p = mark + 1;  // the walk of the object may have read elsewhere: ask for the run again
    }
}

void TPdfText::FindGlyphImages() {
    // A font dictionary is no stream: it stands in an object's own bytes,
    // never in stream data (object streams are read by the finder itself).
    if (Windows.size() != Headers.size()) CollectWindows();
    GlyphImages = type3::GlyphObjects(Xref, *Buffer, &FontMarks);
    for (int64_t number : GlyphImages) Log("glyph object: " + conv::IntToStr(number));
}

void TPdfText::WalkObject(std::size_t index) {
    const ObjectHeader& header = Headers[index];
    if (Walk.header == header.position) return;
    // The object's dictionary, walked once for all its marks, up to the
    // next header at most.
    Walk = ObjectWalk();
    Walk.header = header.position;
    scan::Bytes bytes(*Buffer);
    const int32_t limit = index + 1 < Headers.size() ? Headers[index + 1].position : bytes.Size();
    Walk.end = limit;
    int32_t p = header.position;
    int64_t number = -1, generation = -1;
    const bool isHeader = scan::ReadObjectHeader(bytes, p, number, generation);
    if (isHeader) {
        Walk.number = number;
        Walk.generation = generation;
    }
    if (isHeader && generation <= 65535) {
        Walk.key = static_cast<ObjectKey>(number) * 100000 + generation;
        scan::SkipWhiteSpace(bytes, p, true);
        if (!bytes.Matches(p, "<<")) {
            Walk.decided = true;  // no dictionary: nothing in it is an image
        } else {
            p += 2;
            for (;;) {
                scan::SkipWhiteSpace(bytes, p, true);
                if (p >= limit || bytes.At(p) < 0) break;
                if (bytes.Matches(p, ">>")) {
                    p += 2;
                    scan::SkipWhiteSpace(bytes, p, true);
                    Walk.stream = bytes.Matches(p, "stream");
                    if (Walk.stream) Walk.end = std::min(p + 6, limit);
                    Walk.decided = true;
                    break;
                }
                if (bytes.At(p) == '/' && bytes.Matches(p, "/Subtype") && scan::TokenEndsAt(bytes, p + 8))
                    Walk.subtypes.push_back(p);
                if (!scan::SkipObject(bytes, p, limit)) break;
            }
        }
    } else {
        Walk.decided = true;  // the bytes there are no object header: nothing to replace
    }
    if (OnLog)
        Log("object header @ " + conv::IntToStr(header.position) + ": key " + conv::IntToStr(Walk.key) +
            (Walk.decided ? "" : ", dictionary not closed") + (Walk.stream ? ", stream" : ""));
}

TPdfText::MarkPlace TPdfText::PlaceOfMark(int32_t subtypePosition, ObjectKey& key) {
    key = -1;
    auto next = std::upper_bound(Headers.begin(), Headers.end(), subtypePosition,
                                 [](int32_t position, const ObjectHeader& h) { return position < h.position; });
    if (next == Headers.begin()) return OutsideObjects;
    const ObjectHeader& header = *(next - 1);
    WalkObject(static_cast<std::size_t>(next - 1 - Headers.begin()));
    if (!Walk.decided) return header.current ? Undecided : OutsideObjects;
    const bool direct = std::binary_search(Walk.subtypes.begin(), Walk.subtypes.end(), subtypePosition);
    if (!direct || !Walk.stream) return OutsideObjects;
    key = Walk.key;
    return header.current ? InCurrentObject : InOlderObject;
}
