// The second half of the update: a cross-reference section in the style of the
// document's last one, listing every appended object and chained to the
// previous section by /Prev, then startxref and the end-of-file marker. A
// document whose own chain is damaged gets a complete table instead, with no
// /Prev, so that the update does not depend on the broken one. Offsets count
// from the document's "%PDF-" header, as its own do.
#include "PdfText.h"

#include <algorithm>
#include <map>

#include "../common/Fstring.h"
#include "../platform/Convert.h"

namespace {

// A cross-reference stream row as "/W[1 4 2]" lays it out: type 1, the offset
// and the generation, most significant byte first.
void PutRow(char* row, int32_t offset, int64_t generation) {
    uint32_t o = static_cast<uint32_t>(offset);
    row[0] = 1;
    row[1] = static_cast<char>(o >> 24);
    row[2] = static_cast<char>(o >> 16);
    row[3] = static_cast<char>(o >> 8);
    row[4] = static_cast<char>(o);
    row[5] = static_cast<char>((generation >> 8) & 0xFF);
    row[6] = static_cast<char>(generation & 0xFF);
}

// A long section goes into the document in pieces of about this size: one
// short text is filled again and again instead of one the section's size.
constexpr std::size_t PieceSize = 1 << 16;

}  // namespace

void TPdfText::AppendXrefSection() {
    using conv::IntToStr;
    const int32_t sectionOffset = Buffer->Size() - Trailer.XrefBase;
    // Entries the previous trailer had that a reader still wants from the last one.
    std::string carried;
    if (!Trailer.InfoRef.empty()) carried += "/Info " + Trailer.InfoRef + "\r\n";
    if (!Trailer.IdText.empty()) carried += "/ID " + Trailer.IdText + "\r\n";

    // Moves text into the document once it is long.
    auto appendLong = [this](std::string& text) {
        if (text.size() < PieceSize) return;
        Buffer->Append(text);
        text.clear();
    };
    auto entryLine = [](int64_t offset, int64_t generation, char kind) {
        return StrPadZero(IntToStr(offset), 10) + " " + StrPadZero(IntToStr(generation), 5) + " " + kind + "\r\n";
    };
    if (Trailer.XrefRepaired && Trailer.XrefIsStream) {
        // Every object the lexical reading found, those in object streams
        // too, the replacements in place of their numbers, and the stream itself.
        const int64_t streamNumber = std::max<int64_t>(FirstUnusedNumber(), 1);
        const int64_t size = streamNumber + 1;
        std::string rows(static_cast<std::size_t>(7 * size), '\0');
        auto put = [&](int64_t n, int type, int64_t second, int64_t third) {
            char* row = &rows[static_cast<std::size_t>(7 * n)];
            PutRow(row, static_cast<int32_t>(second), third);
            row[0] = static_cast<char>(type);
        };
        put(0, 0, 0, 65535);
        for (const auto& [number, entry] : Xref.entries) {
            if (number <= 0 || number >= size) continue;
            if (entry.kind == XrefEntry::InFile) put(number, 1, entry.offset, entry.generation);
            if (entry.kind == XrefEntry::InStream) put(number, 2, entry.offset, entry.generation);
        }
        for (std::size_t i = 0; i < ImageObjects.size(); ++i)
            put(ImageObjects[i] / 100000, 1, ObjectOffsets[i] - Trailer.XrefBase, ImageObjects[i] % 100000);
        put(streamNumber, 1, sectionOffset, 0);
        std::string text = IntToStr(streamNumber) + " 0 obj\r\n<<\r\n/Type/XRef\r\n/W[1 4 2]\r\n";
        text += "/Root " + Trailer.RootRef + "\r\n";
        text += "/Length " + IntToStr(static_cast<int64_t>(rows.size())) + "\r\n";
        text += "/Size " + IntToStr(size) + "\r\n";
        text += carried + ">>\r\nstream\r\n";
        Buffer->Append(text);
        Buffer->Append(rows);
        Buffer->Append("endstream\r\nendobj\r\n");
    } else if (Trailer.XrefRepaired) {
        // Every object the lexical reading found, the replacements in place
        // of their numbers.
        std::map<int64_t, std::pair<int64_t, int64_t>> listed;
        for (const auto& [number, entry] : Xref.entries)
            if (entry.kind == XrefEntry::InFile) listed[number] = {entry.offset, entry.generation};
        for (std::size_t i = 0; i < ImageObjects.size(); ++i)
            listed[ImageObjects[i] / 100000] = {ObjectOffsets[i] - Trailer.XrefBase, ImageObjects[i] % 100000};
        const int64_t size = FirstUnusedNumber();
        std::string text = "xref\r\n0 " + IntToStr(size) + "\r\n" + entryLine(0, 65535, 'f');
        for (int64_t n = 1; n < size; ++n) {
            auto it = listed.find(n);
            text += it == listed.end() ? entryLine(0, 0, 'f') : entryLine(it->second.first, it->second.second, 'n');
            appendLong(text);
        }
        text += "trailer\r\n<<\r\n";
        text += "/Root " + Trailer.RootRef + "\r\n";
        text += "/Size " + IntToStr(size) + "\r\n";
        text += carried + ">>\r\n";
        Buffer->Append(text);
    } else if (!Trailer.XrefIsStream) {
        std::string text = "xref\r\n";
        for (std::size_t i = 0; i < ImageObjects.size(); ++i) {
            ObjectKey key = ImageObjects[i];
            text += IntToStr(key / 100000) + " 1\r\n";
            text += entryLine(ObjectOffsets[i] - Trailer.XrefBase, key % 100000, 'n');
            appendLong(text);
        }
        // A section needs at least one subsection: without replacement
        // objects it repeats the head of the free list.
        if (ImageObjects.empty()) text += "0 1\r\n0000000000 65535 f\r\n";
        text += "trailer\r\n<<\r\n";
        text += "/Prev " + IntToStr(Trailer.XrefOffset) + "\r\n";
        text += "/Root " + Trailer.RootRef + "\r\n";
        text += "/Size " + IntToStr(FirstUnusedNumber()) + "\r\n";
        text += carried + ">>\r\n";
        Buffer->Append(text);
    } else {
        const int64_t streamNumber = std::max<int64_t>(FirstUnusedNumber(), 1);
        const std::size_t length = 7 * (ImageObjects.size() + 1);
        std::string text = IntToStr(streamNumber) + " 0 obj\r\n<<\r\n/Type/XRef\r\n/W[1 4 2]\r\n";
        text += "/Root " + Trailer.RootRef + "\r\n";
        text += "/Prev " + IntToStr(Trailer.XrefOffset) + "\r\n";
        text += "/Length " + IntToStr(static_cast<int64_t>(length)) + "\r\n";
        text += "/Size " + IntToStr(streamNumber + 1) + "\r\n";
        text += "/Index [";
        for (ObjectKey key : ImageObjects) {
            text += IntToStr(key / 100000) + " 1 ";
            appendLong(text);
        }
        text += IntToStr(streamNumber) + " 1]\r\n";
        text += carried + ">>\r\nstream\r\n";
        Buffer->Append(text);

        std::string rows(length, '\0');
        for (std::size_t i = 0; i < ImageObjects.size(); ++i)
            PutRow(&rows[7 * i], ObjectOffsets[i] - Trailer.XrefBase, ImageObjects[i] % 100000);
        PutRow(&rows[7 * ImageObjects.size()], sectionOffset, 0);
        Buffer->Append(rows);
        Buffer->Append("endstream\r\nendobj\r\n");
    }
    Buffer->Append("startxref\r\n" + IntToStr(sectionOffset) + "\r\n%%EOF\r\n");
    ObjectOffsets.clear();
    ObjectOffsets.shrink_to_fit();
}
