// Finds image objects by one pass over the bytes: every name Subtype followed
// by the name Image marks one. The pass walks contiguous runs of the buffer
// rather than calling it once per byte, so it keeps pace with the disk.
#include "PdfText.h"

#include <array>
#include <cstring>

#include "../platform/Convert.h"
#include "Type3Glyphs.h"
#include "XrefReader.h"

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
    const int32_t size = Buffer->Size();
    bool inName = false;
    int role = 0;                      // 0: looking for Subtype; 1: reading its value
    int32_t nameStart[2] = {0, 0};     // per role: first byte after the "/"

    // The bytes [start, end) of the buffer equal literal (of length n)?
    auto nameIs = [&](int32_t start, int32_t end, const char* literal, int32_t n, const char* run, int32_t base) {
        if (end - start != n) return false;
        if (start >= base) return std::memcmp(run + (start - base), literal, static_cast<std::size_t>(n)) == 0;
        return Buffer->Substring(start, end) == std::string(literal, static_cast<std::size_t>(n));
    };

    int32_t p = 0;
    while (p < size) {
        int32_t length = 0;
        const char* run = Buffer->Run(p, length);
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
        // Renaming needs no object, unless a glyph image may be the one.
        const ObjectKey key = ReplaceMode == ReplaceNone && GlyphImages.empty() ? -1 : FindObjectKey(mark);
        if (key != -1 && GlyphImages.count(key / 100000) != 0) {
            Log("glyph image kept: " + conv::IntToStr(key));
        } else if (ReplaceMode == ReplaceNone) {
            Buffer->Overwrite(nameStart[1], RenamedImage);
        } else if (key != -1) {
            Log("object: " + conv::IntToStr(key));
            ImageObjects.push_back(key);
        }
        p = mark + 1;  // the buffer may have changed: ask for the run again
    }
}

void TPdfText::FindGlyphImages() {
    XrefReader reader(*Buffer);
    XrefDocument doc = reader.Read();
    if (!doc.Sound()) doc = reader.Repair();
    GlyphImages = type3::GlyphObjects(doc, *Buffer);
    for (int64_t number : GlyphImages) Log("glyph object: " + conv::IntToStr(number));
}
