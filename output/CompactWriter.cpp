#include "output/CompactWriter.h"

#include <algorithm>
#include <map>

#include "common/Fstring.h"
#include "platform/Convert.h"
#include "syntax/Flate.h"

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

// Where each object number lives in the copy.
struct Row {
    int type = 0;  // 0 free, 1 in the file, 2 in an object stream
    int64_t second = 0, third = 0;
};

void PutBigEndian(std::string& out, int64_t value, int width) {
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
        out += static_cast<char>(static_cast<uint64_t>(value) >> shift & 0xFF);
}

std::string TrailerEntries(const CompactDocument& doc, int64_t size) {
    std::string text = "/Size " + conv::IntToStr(size) + "\r\n";
    if (!doc.root.empty()) text += "/Root " + doc.root + "\r\n";
    if (!doc.info.empty()) text += "/Info " + doc.info + "\r\n";
    if (!doc.id.empty()) text += "/ID " + doc.id + "\r\n";
    if (!doc.encrypt.empty()) text += "/Encrypt " + doc.encrypt + "\r\n";
    return text;
}

void WriteObject(Pieces& out, const CompactDocument& doc, const CompactObject& object) {
    if (object.replacement >= 0) {
        out.Text(doc.replacements[static_cast<std::size_t>(object.replacement)]);
        return;
    }
    out.Copy(object.from, object.to);
    if (object.lineEnd) out.Text("\n");
}

}  // namespace

CompactLayout LayOutCompact(const CompactDocument& doc) {
    using conv::IntToStr;
    CompactLayout layout;
    Pieces out(layout.pieces);
    WriteObject(out, doc, doc.header);

    std::map<int64_t, Row> rows;
    layout.offsets.reserve(doc.objects.size());
    for (const CompactObject& object : doc.objects) {
        const int64_t offset = out.Size();
        layout.offsets.push_back(offset);
        rows[object.number] = {1, offset, object.generation};
        WriteObject(out, doc, object);
    }
    for (const CompactMember& member : doc.members) rows.emplace(member.number, Row{2, member.stream, member.index});

    int64_t size = std::max<int64_t>(doc.size, 1);
    if (!rows.empty()) size = std::max(size, rows.rbegin()->first + 1);
    layout.xrefOffset = out.Size();

    if (!doc.streamStyle) {
        // One subsection of every number: poppler takes a number that no
        // subsection lists for a damaged table and rebuilds it.
        layout.trailerSize = size;
        std::string text = "xref\r\n0 " + IntToStr(size) + "\r\n0000000000 65535 f\r\n";
        auto row = rows.begin();
        for (int64_t n = 1; n < size; ++n) {
            while (row != rows.end() && row->first < n) ++row;
            if (row != rows.end() && row->first == n)
                text += StrPadZero(IntToStr(row->second.second), 10) + " " + StrPadZero(IntToStr(row->second.third), 5) +
                        " n\r\n";
            else
                text += "0000000000 00000 f\r\n";
            if (text.size() >= PieceSize) {
                out.Text(text);
                text.clear();
            }
        }
        out.Text(text);
        out.Text("trailer\r\n<<\r\n" + TrailerEntries(doc, size) + ">>\r\n");
    } else {
        // The stream takes the first number above every other and lists itself.
        const int64_t streamNumber = size;
        rows[streamNumber] = {1, layout.xrefOffset, 0};
        size = streamNumber + 1;
        layout.trailerSize = size;
        int64_t largestThird = 65535;  // object 0's generation
        for (const auto& [number, row] : rows) largestThird = std::max(largestThird, row.third);
        const int thirdWidth = largestThird > 0xFFFFFF ? 4 : largestThird > 0xFFFF ? 3 : 2;
        // Rows of unused numbers are zeros: deflated, they take next to nothing.
        flate::Deflater deflater;
        auto row = rows.begin();
        std::string text;
        for (int64_t n = 0; n < size; ++n) {
            while (row != rows.end() && row->first < n) ++row;
            Row r;
            if (n == 0) r = {0, 0, 65535};
            else if (row != rows.end() && row->first == n) r = row->second;
            text += static_cast<char>(r.type);
            PutBigEndian(text, r.second, 4);
            PutBigEndian(text, r.third, thirdWidth);
            if (text.size() >= PieceSize) {
                deflater.Add(text.data(), text.size());
                text.clear();
            }
        }
        deflater.Add(text.data(), text.size());
        const std::string data = deflater.Finish();
        out.Text(IntToStr(streamNumber) + " 0 obj\r\n<<\r\n/Type/XRef\r\n/W[1 4 " + IntToStr(thirdWidth) + "]\r\n" +
                 TrailerEntries(doc, size) + "/Filter/FlateDecode\r\n/Length " +
                 IntToStr(static_cast<int64_t>(data.size())) + "\r\n>>\r\nstream\r\n");
        out.Text(data);
        out.Text("\r\nendstream\r\nendobj\r\n");
    }
    out.Text("startxref\r\n" + IntToStr(layout.xrefOffset) + "\r\n%%EOF\r\n");
    layout.size = out.Size();
    return layout;
}
