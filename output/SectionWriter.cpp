// Cross-reference sections byte by byte: the table's 20-byte entries, the
// stream's rows as its /W lays them out, the dictionary's entries in the
// order the caller gives.
#include "output/SectionWriter.h"

#include <algorithm>
#include <map>
#include <optional>

#include "common/Fstring.h"
#include "platform/Convert.h"
#include "syntax/Flate.h"

namespace {

// Texts go out in pieces of about this size, so that a long table is never
// one string of its own size.
constexpr std::size_t PieceSize = 1 << 16;

class Output {
public:
    explicit Output(const std::function<void(const std::string&)>& out) : out_(out) {}
    ~Output() { Flush(); }
    void Add(const std::string& text) {
        text_ += text;
        if (text_.size() >= PieceSize) Flush();
    }
    void Flush() {
        if (!text_.empty()) out_(text_);
        text_.clear();
    }

private:
    const std::function<void(const std::string&)>& out_;
    std::string text_;
};

void PutBigEndian(std::string& out, int64_t value, int width) {
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
        out += static_cast<char>(static_cast<uint64_t>(value) >> shift & 0xFF);
}

// A complete section's rows by number, a later one in place of an earlier.
std::map<int64_t, SectionRow> ByNumber(const std::vector<SectionRow>& rows, int64_t size) {
    std::map<int64_t, SectionRow> listed;
    for (const SectionRow& row : rows)
        if (row.number > 0 && row.number < size) listed[row.number] = row;
    return listed;
}

void WriteEntries(Output& out, const Section& section, const std::string& length, const std::string& index,
                  const std::string& parms = std::string()) {
    for (const auto& [key, value] : section.entries) {
        std::string text = value;
        if (text.empty() && key == "Length") text = length;
        if (text.empty() && key == "Index") text = index;
        if (text.empty() && key == "Filter") text = "/FlateDecode";
        if (text.empty() && key == "DecodeParms") text = parms;
        if (text.empty()) continue;
        // Names follow their key at once, as "/Filter/FlateDecode".
        out.Add("/" + key + (text[0] == '/' ? "" : " ") + text + "\r\n");
    }
}

void WriteTable(Output& out, const Section& section) {
    out.Add("xref\r\n");
    if (section.complete) {
        out.Add("0 " + conv::IntToStr(section.size) + "\r\n" + TableEntry(0, 65535, 'f'));
        const std::map<int64_t, SectionRow> listed = ByNumber(section.rows, section.size);
        auto row = listed.begin();
        for (int64_t n = 1; n < section.size; ++n) {
            if (row != listed.end() && row->first == n) {
                out.Add(row->second.type == 1 ? TableEntry(row->second.second, row->second.third, 'n')
                                              : TableEntry(0, 0, 'f'));
                ++row;
            } else {
                out.Add(TableEntry(0, 0, 'f'));
            }
        }
    } else {
        for (const SectionRow& row : section.rows)
            out.Add(conv::IntToStr(row.number) + " 1\r\n" + TableEntry(row.second, row.third, 'n'));
        // A section needs at least one subsection: without rows it repeats
        // the head of the free list.
        if (section.rows.empty()) out.Add("0 1\r\n" + TableEntry(0, 65535, 'f'));
    }
    out.Add("trailer\r\n<<\r\n");
    WriteEntries(out, section, std::string(), std::string());
    out.Add(">>\r\n");
}

// Bytes needed for value, at least one.
int WidthOf(int64_t value) {
    int width = 1;
    while (width < 8 && (static_cast<uint64_t>(value) >> (8 * width)) != 0) ++width;
    return width;
}

// The rows deflated as they come, plain and (for the smallest section) each
// as its difference from the row before with PNG's Up filter byte in front.
class Rows {
public:
    Rows(bool compress, bool predict, std::size_t width) : width_(width), previous_(width, '\0') {
        if (compress) plain_.emplace(predict ? flate::Deflater::Default : flate::Deflater::Fastest);
        if (compress && predict) predicted_.emplace(flate::Deflater::Default);
    }
    void Add(const std::string& row) {
        raw_ += row;
        if (predicted_) {
            up_ += '\x02';
            for (std::size_t i = 0; i < width_; ++i) up_ += static_cast<char>(row[i] - previous_[i]);
            previous_ = row;
        }
        if (raw_.size() >= PieceSize) Flush();
    }
    // The data, and whether it is the predicted one: where that is smaller
    // by more than the parameters it needs (parms bytes).
    std::string Finish(std::size_t parms, bool& predicted) {
        predicted = false;
        if (!plain_) return std::move(raw_);
        Flush();
        std::string data = plain_->Finish();
        if (predicted_) {
            std::string other = predicted_->Finish();
            if (other.size() + parms < data.size()) data.swap(other), predicted = true;
        }
        return data;
    }

private:
    void Flush() {
        if (!plain_) return;
        plain_->Add(raw_.data(), raw_.size());
        raw_.clear();
        if (predicted_) predicted_->Add(up_.data(), up_.size());
        up_.clear();
    }
    std::size_t width_;
    std::string previous_, raw_, up_;
    std::optional<flate::Deflater> plain_, predicted_;
};

void WriteStream(Output& out, const Section& section) {
    using conv::IntToStr;
    const SectionRow own{section.streamNumber, 1, section.offset, 0};
    // Offsets and object stream numbers below the section's own offset and
    // number (the smallest section), or 4 bytes.
    int secondWidth = 4;
    if (section.smallest) {
        int64_t largest = std::max(section.offset, section.streamNumber);
        for (const SectionRow& row : section.rows) largest = std::max(largest, row.second);
        secondWidth = WidthOf(largest);
    }
    const std::size_t width = static_cast<std::size_t>(1 + secondWidth + section.thirdWidth);
    std::string index;
    // Compressed rows go through the deflater piece by piece: a complete
    // section of many numbers is never held whole.
    Rows rows(section.compress, section.smallest, width);
    std::string row;
    auto put = [&](const SectionRow& r) {
        row.clear();
        row += static_cast<char>(r.type);
        PutBigEndian(row, r.second, secondWidth);
        PutBigEndian(row, r.third, section.thirdWidth);
        rows.Add(row);
    };
    if (section.complete) {
        std::map<int64_t, SectionRow> listed = ByNumber(section.rows, section.size);
        if (section.streamNumber > 0 && section.streamNumber < section.size) listed[section.streamNumber] = own;
        auto next = listed.begin();
        for (int64_t n = 0; n < section.size; ++n) {
            if (n == 0) {
                put({0, 0, 0, 65535});
            } else if (next != listed.end() && next->first == n) {
                put(next->second);
                ++next;
            } else {
                put({n, 0, 0, 0});
            }
        }
    } else {
        index = "[";
        for (const SectionRow& r : section.rows) {
            put(r);
            index += IntToStr(r.number) + " 1 ";
        }
        put(own);
        index += IntToStr(section.streamNumber) + " 1]";
    }
    // Rows of unused numbers are zeros: deflated, they take next to nothing.
    const std::string parms = "<</Columns " + IntToStr(static_cast<int64_t>(width)) + "/Predictor 12>>";
    bool predicted = false;
    const std::string data = rows.Finish(parms.size() + 16, predicted);
    out.Add(IntToStr(section.streamNumber) + " 0 obj\r\n<<\r\n/Type/XRef\r\n/W[1 " + IntToStr(secondWidth) + " " +
            IntToStr(section.thirdWidth) + "]\r\n");
    WriteEntries(out, section, IntToStr(static_cast<int64_t>(data.size())), index, predicted ? parms : std::string());
    out.Add(">>\r\nstream\r\n");
    out.Flush();
    out.Add(data);
    out.Flush();
    // A compressed stream's data is followed by a line end of its own.
    out.Add(section.compress ? "\r\nendstream\r\nendobj\r\n" : "endstream\r\nendobj\r\n");
}

}  // namespace

std::string TableEntry(int64_t offset, int64_t generation, char kind) {
    return StrPadZero(conv::IntToStr(offset), 10) + " " + StrPadZero(conv::IntToStr(generation), 5) + " " + kind +
           "\r\n";
}

void WriteSection(const Section& section, const std::function<void(const std::string&)>& out) {
    Output output(out);
    if (section.style == Section::Table)
        WriteTable(output, section);
    else
        WriteStream(output, section);
    output.Add("startxref\r\n" + conv::IntToStr(section.offset) + "\r\n%%EOF\r\n");
}
