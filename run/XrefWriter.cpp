// The second half of the update: a cross-reference section in the style of the
// document's last one, listing every appended object and chained to the
// previous section by /Prev, then startxref and the end-of-file marker. A
// document whose own chain is damaged gets a complete table instead, with no
// /Prev, so that the update does not depend on the broken one. Offsets count
// from the document's "%PDF-" header, as its own do.
#include "run/PdfText.h"

#include <algorithm>
#include <map>

#include "common/Fstring.h"
#include "platform/Convert.h"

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

std::string EntryLine(int64_t offset, int64_t generation, char kind) {
    using conv::IntToStr;
    return StrPadZero(IntToStr(offset), 10) + " " + StrPadZero(IntToStr(generation), 5) + " " + kind + "\r\n";
}

// Writes one cross-reference section after the replacement objects, in one
// of the four styles: chained to the document's own (table or stream), or
// complete for a repaired document (table or stream).
struct SectionWriter {
    FileAccess& out;
    const TrailerFacts& facts;
    const XrefDocument& xref;
    const std::vector<ObjectKey>& images;
    const std::vector<int32_t>& offsets;  // of images, in the document
    // Streams defined again with the right /Length (a repaired document): key and offset.
    const std::vector<std::pair<ObjectKey, int32_t>>& mended;
    int64_t firstUnused;                  // the lowest object number above every one in use
    int32_t sectionOffset;                // where the section starts, relative to the header
    std::string carried;                  // entries the previous trailer had that a reader still wants

    // Moves text into the document once it is long.
    void AppendLong(std::string& text) {
        if (text.size() < PieceSize) return;
        out.Append(text);
        text.clear();
    }

    // Every object the lexical reading found, those in object streams too,
    // the replacements in place of their numbers, and the stream itself.
    void CompleteStream() {
        using conv::IntToStr;
        const int64_t streamNumber = std::max<int64_t>(firstUnused, 1);
        const int64_t size = streamNumber + 1;
        std::string rows(static_cast<std::size_t>(7 * size), '\0');
        auto put = [&](int64_t n, int type, int64_t second, int64_t third) {
            char* row = &rows[static_cast<std::size_t>(7 * n)];
            PutRow(row, static_cast<int32_t>(second), third);
            row[0] = static_cast<char>(type);
        };
        put(0, 0, 0, 65535);
        for (const auto& [number, entry] : xref.entries) {
            if (number <= 0 || number >= size) continue;
            if (entry.kind == XrefEntry::InFile) put(number, 1, entry.offset, entry.generation);
            if (entry.kind == XrefEntry::InStream) put(number, 2, entry.offset, entry.generation);
        }
        for (const auto& [key, offset] : mended) put(key / 100000, 1, offset - facts.XrefBase, key % 100000);
        for (std::size_t i = 0; i < images.size(); ++i)
            put(images[i] / 100000, 1, offsets[i] - facts.XrefBase, images[i] % 100000);
        put(streamNumber, 1, sectionOffset, 0);
        std::string text = IntToStr(streamNumber) + " 0 obj\r\n<<\r\n/Type/XRef\r\n/W[1 4 2]\r\n";
        text += "/Root " + facts.RootRef + "\r\n";
        text += "/Length " + IntToStr(static_cast<int64_t>(rows.size())) + "\r\n";
        text += "/Size " + IntToStr(size) + "\r\n";
        text += carried + ">>\r\nstream\r\n";
        out.Append(text);
        out.Append(rows);
        out.Append("endstream\r\nendobj\r\n");
    }

    // Every object the lexical reading found, the replacements in place of
    // their numbers.
    void CompleteTable() {
        using conv::IntToStr;
        std::map<int64_t, std::pair<int64_t, int64_t>> listed;
        for (const auto& [number, entry] : xref.entries)
            if (entry.kind == XrefEntry::InFile) listed[number] = {entry.offset, entry.generation};
        for (const auto& [key, offset] : mended) listed[key / 100000] = {offset - facts.XrefBase, key % 100000};
        for (std::size_t i = 0; i < images.size(); ++i)
            listed[images[i] / 100000] = {offsets[i] - facts.XrefBase, images[i] % 100000};
        const int64_t size = firstUnused;
        std::string text = "xref\r\n0 " + IntToStr(size) + "\r\n" + EntryLine(0, 65535, 'f');
        for (int64_t n = 1; n < size; ++n) {
            auto it = listed.find(n);
            text += it == listed.end() ? EntryLine(0, 0, 'f') : EntryLine(it->second.first, it->second.second, 'n');
            AppendLong(text);
        }
        text += "trailer\r\n<<\r\n";
        text += "/Root " + facts.RootRef + "\r\n";
        text += "/Size " + IntToStr(size) + "\r\n";
        text += carried + ">>\r\n";
        out.Append(text);
    }

    // The replacements only, chained to the document's last table by /Prev.
    void ChainedTable() {
        using conv::IntToStr;
        std::string text = "xref\r\n";
        for (std::size_t i = 0; i < images.size(); ++i) {
            ObjectKey key = images[i];
            text += IntToStr(key / 100000) + " 1\r\n";
            text += EntryLine(offsets[i] - facts.XrefBase, key % 100000, 'n');
            AppendLong(text);
        }
        // A section needs at least one subsection: without replacement
        // objects it repeats the head of the free list.
        if (images.empty()) text += "0 1\r\n0000000000 65535 f\r\n";
        text += "trailer\r\n<<\r\n";
        text += "/Prev " + IntToStr(facts.XrefOffset) + "\r\n";
        text += "/Root " + facts.RootRef + "\r\n";
        text += "/Size " + IntToStr(firstUnused) + "\r\n";
        text += carried + ">>\r\n";
        out.Append(text);
    }

    // The replacements and the stream itself, chained to the document's last
    // cross-reference stream by /Prev.
    void ChainedStream() {
        using conv::IntToStr;
        const int64_t streamNumber = std::max<int64_t>(firstUnused, 1);
        const std::size_t length = 7 * (images.size() + 1);
        std::string text = IntToStr(streamNumber) + " 0 obj\r\n<<\r\n/Type/XRef\r\n/W[1 4 2]\r\n";
        text += "/Root " + facts.RootRef + "\r\n";
        text += "/Prev " + IntToStr(facts.XrefOffset) + "\r\n";
        text += "/Length " + IntToStr(static_cast<int64_t>(length)) + "\r\n";
        text += "/Size " + IntToStr(streamNumber + 1) + "\r\n";
        text += "/Index [";
        for (ObjectKey key : images) {
            text += IntToStr(key / 100000) + " 1 ";
            AppendLong(text);
        }
        text += IntToStr(streamNumber) + " 1]\r\n";
        text += carried + ">>\r\nstream\r\n";
        out.Append(text);

        std::string rows(length, '\0');
        for (std::size_t i = 0; i < images.size(); ++i)
            PutRow(&rows[7 * i], offsets[i] - facts.XrefBase, images[i] % 100000);
        PutRow(&rows[7 * images.size()], sectionOffset, 0);
        out.Append(rows);
        out.Append("endstream\r\nendobj\r\n");
    }
};

}  // namespace

void TPdfText::AppendXrefSection() {
    std::string carried;
    if (!Trailer.InfoRef.empty()) carried += "/Info " + Trailer.InfoRef + "\r\n";
    if (!Trailer.IdText.empty()) carried += "/ID " + Trailer.IdText + "\r\n";
    // Encryption: the update is read with the document's own security handler.
    if (!EncryptText.empty()) carried += "/Encrypt " + EncryptText + "\r\n";
    const int32_t sectionOffset = Buffer->Size() - Trailer.XrefBase;
    SectionWriter writer{*Buffer,           Trailer,       Xref,   ImageObjects, ObjectOffsets, MendedObjects,
                         FirstUnusedNumber(), sectionOffset, carried};
    if (Trailer.XrefRepaired && Trailer.XrefIsStream)
        writer.CompleteStream();
    else if (Trailer.XrefRepaired)
        writer.CompleteTable();
    else if (!Trailer.XrefIsStream)
        writer.ChainedTable();
    else
        writer.ChainedStream();
    Buffer->Append("startxref\r\n" + conv::IntToStr(sectionOffset) + "\r\n%%EOF\r\n");
    ObjectOffsets.clear();
    ObjectOffsets.shrink_to_fit();
}
