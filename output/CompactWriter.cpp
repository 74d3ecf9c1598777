// The small copy laid out: adjacent ranges of the input joined into one piece,
// texts gathered into pieces of about 64 KiB, and the new section written by
// the one section writer.
#include "output/CompactWriter.h"

#include <algorithm>
#include <map>

#include "output/SectionWriter.h"
#include "platform/Convert.h"

namespace {

// Texts of the section go out in pieces of about this size, so that a long
// table is never one string of its own size.
constexpr std::size_t PieceSize = 1 << 16;

// Adds pieces, joining each copied range to the one before where they meet
// and each text to the text before.
class Pieces {
public:
    explicit Pieces(std::vector<OutputPiece>& pieces) : pieces_(pieces) {}

    void Copy(int64_t from, int64_t to) {
        if (to <= from) return;
        if (!pieces_.empty() && pieces_.back().text.empty() && pieces_.back().to == from) {
            pieces_.back().to = to;
        } else {
            OutputPiece piece;
            piece.from = from;
            piece.to = to;
            pieces_.push_back(std::move(piece));
        }
        size_ += to - from;
    }
    void Text(const std::string& text) {
        if (text.empty()) return;
        if (pieces_.empty() || pieces_.back().text.empty() || pieces_.back().text.size() >= PieceSize)
            pieces_.emplace_back();
        pieces_.back().text += text;
        size_ += static_cast<int64_t>(text.size());
    }
    int64_t Size() const { return size_; }

private:
    std::vector<OutputPiece>& pieces_;
    int64_t size_ = 0;
};

void WriteObject(Pieces& out, const CompactDocument& doc, const CompactObject& object) {
    if (object.replacement >= 0) {
        out.Text(doc.replacements[static_cast<std::size_t>(object.replacement)]);
        return;
    }
    if (object.head >= 0) out.Text(doc.replacements[static_cast<std::size_t>(object.head)]);
    out.Copy(object.from, object.to);
    if (object.tail >= 0) out.Text(doc.replacements[static_cast<std::size_t>(object.tail)]);
    if (object.lineEnd) out.Text("\n");
}

}  // namespace

CompactLayout LayOutCompact(const CompactDocument& doc) {
    using conv::IntToStr;
    CompactLayout layout;
    Pieces out(layout.pieces);
    WriteObject(out, doc, doc.header);

    // Where each object number lives in the copy: an object written wins
    // over a member of an object stream of the same number.
    std::map<int64_t, SectionRow> rows;
    layout.offsets.reserve(doc.objects.size());
    for (const CompactObject& object : doc.objects) {
        const int64_t offset = out.Size();
        layout.offsets.push_back(offset);
        rows[object.number] = {object.number, 1, offset, object.generation};
        WriteObject(out, doc, object);
    }
    for (const CompactMember& member : doc.members)
        rows.emplace(member.number, SectionRow{member.number, 2, member.stream, member.index});

    int64_t size = std::max<int64_t>(doc.size, 1);
    if (!rows.empty()) size = std::max(size, rows.rbegin()->first + 1);
    layout.xrefOffset = out.Size();

    Section section;
    section.complete = true;
    section.offset = layout.xrefOffset;
    for (const auto& [number, row] : rows) section.rows.push_back(row);
    if (doc.streamStyle) {
        // The stream takes the first number above every other and lists itself.
        section.style = Section::Stream;
        section.streamNumber = size;
        size = section.streamNumber + 1;
        section.compress = true;
        section.smallest = true;
        int64_t largestThird = 65535;  // object 0's generation
        for (const auto& [number, row] : rows) largestThird = std::max(largestThird, row.third);
        section.thirdWidth = largestThird > 0xFFFFFF ? 4 : largestThird > 0xFFFF ? 3 : 2;
    }
    // One subsection of every number: poppler takes a number that no
    // subsection lists for a damaged table and rebuilds it.
    section.size = size;
    layout.trailerSize = size;
    section.entries = {{"Size", conv::IntToStr(size)},
                       {"Root", doc.root},
                       {"Info", doc.info},
                       {"ID", doc.id},
                       {"Encrypt", doc.encrypt}};
    if (doc.streamStyle) {
        section.entries.push_back({"Filter", ""});
        section.entries.push_back({"DecodeParms", ""});
        section.entries.push_back({"Length", ""});
    }
    WriteSection(section, [&out](const std::string& text) { out.Text(text); });
    layout.size = out.Size();
    return layout;
}
