// The small copy's layout: header and objects in file order, copied ranges
// joined where they meet, replacements in place, one new section in either
// style whose entries lead to every object; and its delivery through the
// file buffer, by ranges of the input.
#include "output/CompactWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "syntax/Flate.h"
#include "tests/unit/test_support.h"

namespace {

// An offset as a table entry writes it.
std::string StrPad(int64_t offset) {
    std::string text = std::to_string(offset);
    return std::string(10 - text.size(), '0') + text;
}

// The output the pieces make from input.
std::string Render(const CompactLayout& layout, const std::string& input) {
    std::string out;
    for (const OutputPiece& piece : layout.pieces)
        out += piece.text.empty() ? input.substr(static_cast<std::size_t>(piece.from),
                                                 static_cast<std::size_t>(piece.to - piece.from))
                                  : piece.text;
    return out;
}

// An input with three objects, an older revision of object 2 between them,
// and bytes outside any object; positions of each part.
struct Input {
    std::string bytes;
    std::map<std::string, std::pair<int32_t, int32_t>> at;  // part -> [from, to)
    void Add(const std::string& name, const std::string& text) {
        at[name] = {static_cast<int32_t>(bytes.size()), static_cast<int32_t>(bytes.size() + text.size())};
        bytes += text;
    }
    CompactObject Object(const std::string& name, int64_t number, int32_t generation = 0) const {
        CompactObject o;
        o.number = number;
        o.generation = generation;
        o.from = at.at(name).first;
        o.to = at.at(name).second;
        return o;
    }
};

Input MakeInput() {
    Input in;
    in.Add("header", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
    in.Add("one", "1 0 obj\n<</Type/Catalog/Pages 2 0 R>>\nendobj\n");
    in.Add("old", "2 0 obj\n<</Type/Pages/Kids[]/Count 0/Old true>>\nendobj\n");
    in.Add("two", "2 0 obj\n<</Type/Pages/Kids[]/Count 0>>\nendobj\n");
    in.Add("image", "3 1 obj\n<</Subtype/Image/Length 4>>stream\nDATA\nendstream\nendobj\n");
    in.Add("gap", "% a comment between objects\n");
    in.Add("four", "4 0 obj\n(info)\nendobj");  // no line end after endobj
    in.Add("tail", "\nxref\n0 1\n0000000000 65535 f \ntrailer\n<</Size 5>>\nstartxref\n0\n%%EOF\n");
    return in;
}

CompactDocument MakeDocument(const Input& in) {
    CompactDocument doc;
    doc.header = in.Object("header", -1);
    doc.objects = {in.Object("one", 1), in.Object("two", 2), in.Object("image", 3, 1), in.Object("four", 4)};
    doc.objects[3].lineEnd = true;
    doc.replacements = {"3 1 obj\n<</Gray true>>\nendobj\n"};
    doc.objects[2].replacement = 0;
    doc.size = 5;
    doc.root = "1 0 R";
    doc.info = "4 0 R";
    doc.id = "[<01><02>]";
    return doc;
}

TEST(CompactWriter, CopiesObjectsInOrderAndJoinsNeighbouringRanges) {
    const Input in = MakeInput();
    for (bool stream : {false, true}) {
        CompactDocument doc = MakeDocument(in);
        doc.streamStyle = stream;
        const CompactLayout layout = LayOutCompact(doc);
        const std::string out = Render(layout, in.bytes);
        const std::string expected = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n"
                                     "1 0 obj\n<</Type/Catalog/Pages 2 0 R>>\nendobj\n"
                                     "2 0 obj\n<</Type/Pages/Kids[]/Count 0>>\nendobj\n"
                                     "3 1 obj\n<</Gray true>>\nendobj\n"
                                     "4 0 obj\n(info)\nendobj\n";
        ASSERT_EQ(out.substr(0, expected.size()), expected) << stream;
        EXPECT_EQ(layout.size, static_cast<int64_t>(out.size()));
        EXPECT_EQ(layout.xrefOffset, static_cast<int64_t>(expected.size()));
        // The header and object 1 are one range; object 2 (after the older
        // revision) another; object 4 a third.
        ASSERT_GE(layout.pieces.size(), 5u);
        EXPECT_EQ(layout.pieces[0].from, in.at.at("header").first);
        EXPECT_EQ(layout.pieces[0].to, in.at.at("one").second);
        EXPECT_TRUE(layout.pieces[1].text.empty());
        EXPECT_EQ(layout.pieces[1].from, in.at.at("two").first);
        // Every entry leads to its object's header.
        for (std::size_t i = 0; i < doc.objects.size(); ++i) {
            const std::string head = std::to_string(doc.objects[i].number) + " " +
                                     std::to_string(doc.objects[i].generation) + " obj";
            EXPECT_EQ(out.compare(static_cast<std::size_t>(layout.offsets[i]), head.size(), head), 0) << head;
        }
        const std::string tail = out.substr(expected.size());
        EXPECT_NE(tail.find("/Root 1 0 R\r\n"), std::string::npos);
        EXPECT_NE(tail.find("/Info 4 0 R\r\n"), std::string::npos);
        EXPECT_NE(tail.find("/ID [<01><02>]\r\n"), std::string::npos);
        EXPECT_EQ(tail.find("/Encrypt"), std::string::npos);
        EXPECT_EQ(tail.find("/Prev"), std::string::npos);
        EXPECT_NE(out.find("startxref\r\n" + std::to_string(layout.xrefOffset) + "\r\n%%EOF\r\n"),
                  std::string::npos);
    }
}

TEST(CompactWriter, TableListsEveryNumberBelowSize) {
    const Input in = MakeInput();
    CompactDocument doc = MakeDocument(in);
    doc.size = 7;  // numbers 5 and 6 are free
    doc.encrypt = "9 0 R";
    doc.objects[3].number = 40;  // a gap from 4 to 39
    const CompactLayout layout = LayOutCompact(doc);
    const std::string out = Render(layout, in.bytes);
    auto entry = [&](std::size_t i) { return std::string(StrPad(layout.offsets[i])) + " 00000 n\r\n"; };
    std::string gap;
    for (int n = 4; n < 40; ++n) gap += "0000000000 00000 f\r\n";
    const std::string table = "xref\r\n0 41\r\n0000000000 65535 f\r\n" + entry(0) + entry(1) +
                              StrPad(layout.offsets[2]) + " 00001 n\r\n" + gap + entry(3) +
                              "trailer\r\n<<\r\n/Size 41\r\n";
    EXPECT_EQ(out.compare(static_cast<std::size_t>(layout.xrefOffset), table.size(), table), 0)
        << out.substr(static_cast<std::size_t>(layout.xrefOffset));
    EXPECT_NE(out.find("/Encrypt 9 0 R\r\n>>\r\n"), std::string::npos);
    EXPECT_EQ(layout.trailerSize, 41);
}

TEST(CompactWriter, StreamListsMembersOfObjectStreamsAndItself) {
    const Input in = MakeInput();
    CompactDocument doc = MakeDocument(in);
    doc.streamStyle = true;
    doc.size = 3;  // below the numbers in use: raised
    doc.members = {{7, 4, 0}, {6, 4, 70000}};
    const CompactLayout layout = LayOutCompact(doc);
    const std::string out = Render(layout, in.bytes);
    // Numbers 0..7 and the stream itself, 8; an index above 65535 widens the
    // third field, offsets below 256 take one byte.
    ASSERT_LT(layout.xrefOffset, 256);
    const std::string head = "8 0 obj\r\n<<\r\n/Type/XRef\r\n/W[1 1 3]\r\n/Size 9\r\n";
    ASSERT_EQ(out.compare(static_cast<std::size_t>(layout.xrefOffset), head.size(), head), 0)
        << out.substr(static_cast<std::size_t>(layout.xrefOffset));
    EXPECT_EQ(layout.trailerSize, 9);
    const std::size_t start = out.find("stream\r\n", static_cast<std::size_t>(layout.xrefOffset)) + 8;
    const std::size_t length = std::stoul(out.substr(out.find("/Length ", layout.xrefOffset) + 8));
    ASSERT_NE(out.find("/Filter/FlateDecode\r\n"), std::string::npos);
    EXPECT_EQ(out.substr(start + length, 11), "\r\nendstream");
    std::string rows;
    ASSERT_TRUE(flate::Inflate(out.data() + start, length, 1 << 20, rows));
    if (out.find("/Predictor 12", static_cast<std::size_t>(layout.xrefOffset)) < start) {
        ASSERT_TRUE(flate::UndoPredictor(rows, 12, 1, 8, 5));
    }
    ASSERT_EQ(rows.size(), 45u);
    auto row = [&](int n) {
        const std::size_t at = static_cast<std::size_t>(5 * n);
        auto field = [&](std::size_t from, int width) {
            int64_t v = 0;
            for (int i = 0; i < width; ++i) v = v << 8 | static_cast<unsigned char>(rows[from + static_cast<std::size_t>(i)]);
            return v;
        };
        return std::vector<int64_t>{field(at, 1), field(at + 1, 1), field(at + 2, 3)};
    };
    EXPECT_EQ(row(0), (std::vector<int64_t>{0, 0, 65535}));
    EXPECT_EQ(row(1), (std::vector<int64_t>{1, layout.offsets[0], 0}));
    EXPECT_EQ(row(3), (std::vector<int64_t>{1, layout.offsets[2], 1}));
    EXPECT_EQ(row(5), (std::vector<int64_t>{0, 0, 0}));
    EXPECT_EQ(row(6), (std::vector<int64_t>{2, 4, 70000}));
    EXPECT_EQ(row(7), (std::vector<int64_t>{2, 4, 0}));
    EXPECT_EQ(row(8), (std::vector<int64_t>{1, layout.xrefOffset, 0}));
}

// The file buffer writes the pieces: ranges of the input by the system's
// copy, texts between them; the output replaces the target in one step.
TEST(CompactWriter, TheFileBufferWritesThePiecesAsLaidOut) {
    TempFolder dir;
    const Input in = MakeInput();
    CompactDocument doc = MakeDocument(in);
    const CompactLayout layout = LayOutCompact(doc);
    const std::string expected = Render(layout, in.bytes);
    // Views or reads of the smallest size too: ranges that cross them.
    for (const char* view : {"", "4096"}) {
        setenv("VELTRUM_VIEW_SIZE", view, 1);
        FullyBufferedFileAccess buffer;
        buffer.Load(dir.Write("in.pdf", in.bytes));
        buffer.SaveAssembled(dir.Path("out.pdf"), layout.pieces);
        EXPECT_EQ(ReadFile(dir.Path("out.pdf")), expected);
        EXPECT_EQ(buffer.Size(), 0);
        EXPECT_EQ(dir.Entries(), 2u);  // no temporary file stays
    }
    unsetenv("VELTRUM_VIEW_SIZE");
    // A range beyond the input writes nothing.
    FullyBufferedFileAccess buffer;
    buffer.Load(dir.Write("in.pdf", in.bytes));
    std::vector<OutputPiece> pieces = layout.pieces;
    pieces.push_back({0, static_cast<int64_t>(in.bytes.size()) + 1, ""});
    EXPECT_NE(ExceptionText([&] { buffer.SaveAssembled(dir.Path("bad.pdf"), pieces); }).find("Cannot write file"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("bad.pdf")));
    EXPECT_EQ(dir.Entries(), 2u);
}

// The copy written early, while the engine still reads the document: the
// save delivers what it asks for, whether the early pieces were the final
// ones or not; one never saved, or followed by the usual save, leaves nothing
// of itself behind.
TEST(CompactWriter, ACopyWrittenEarlyDeliversWhatTheSaveAsks) {
    const Input in = MakeInput();
    const CompactLayout layout = LayOutCompact(MakeDocument(in));
    const std::string expected = Render(layout, in.bytes);
    std::vector<OutputPiece> other = layout.pieces;
    other.insert(other.begin() + 1, OutputPiece{0, 0, "% another piece\n"});
    std::string otherExpected;
    for (const OutputPiece& piece : other)
        otherExpected += piece.text.empty() ? in.bytes.substr(static_cast<std::size_t>(piece.from),
                                                              static_cast<std::size_t>(piece.to - piece.from))
                                            : piece.text;
    enum Then { SameSave, OtherPieces, OtherName, UsualSave, NoSave };
    for (Then then : {SameSave, OtherPieces, OtherName, UsualSave, NoSave}) {
        SCOPED_TRACE(then);
        TempFolder dir;
        {
            FullyBufferedFileAccess buffer;
            buffer.Load(dir.Write("in.pdf", in.bytes));
            buffer.StartAssembled(dir.Path("out.pdf"), layout.pieces);
            EXPECT_EQ(buffer.ByteAt(0), in.bytes[0]);  // the document reads on meanwhile
            if (then == SameSave) buffer.SaveAssembled(dir.Path("out.pdf"), layout.pieces);
            if (then == OtherPieces) buffer.SaveAssembled(dir.Path("out.pdf"), other);
            if (then == OtherName) buffer.SaveAssembled(dir.Path("other.pdf"), layout.pieces);
            if (then == UsualSave) buffer.Save(dir.Path("out.pdf"));
        }
        const std::string out = dir.Path(then == OtherName ? "other.pdf" : "out.pdf");
        if (then == SameSave || then == OtherName) {
            EXPECT_EQ(ReadFile(out), expected);
        } else if (then == OtherPieces) {
            EXPECT_EQ(ReadFile(out), otherExpected);
        } else if (then == UsualSave) {
            EXPECT_EQ(ReadFile(out), in.bytes);
        }
        EXPECT_EQ(ReadFile(dir.Path("in.pdf")), in.bytes);
        EXPECT_EQ(dir.Entries(), then == NoSave ? 1u : 2u);  // no temporary file stays
    }
}

}  // namespace
