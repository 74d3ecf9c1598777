// Whole runs with /compact on hand-written documents: the current objects are
// copied as they are, each at the offset the new section names; the images
// become their replacements; older revisions and the document's own
// cross-reference streams are left out; glyph images of Type 3 fonts stay.
#include <gtest/gtest.h>

#include "tests/unit/engine_support.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

#include "common/Settings.h"
#include "platform/Platform.h"
#include "platform/memory/MemoryRegistry.h"
#include "run/PdfText.h"
#include "syntax/Flate.h"
#include "tests/unit/pdf_template.h"

namespace {

// Object number -> offset, generation and kind (1 in the file, 2 in an
// object stream) from the section a small copy ends with (either style).
struct Row {
    int type;
    long second, third;
};
std::map<long, Row> CopySection(const std::string& pdf) {
    std::map<long, Row> rows;
    const std::size_t at = static_cast<std::size_t>(std::stol(pdf.substr(pdf.rfind("startxref\r\n") + 11)));
    if (pdf.compare(at, 6, "xref\r\n") == 0) {
        // Subsections "first count", each followed by its entries.
        for (std::size_t p = at + 6; pdf.compare(p, 7, "trailer") != 0;) {
            const std::size_t eol = pdf.find("\r\n", p);
            std::istringstream head(pdf.substr(p, eol - p));
            long first = 0, count = 0;
            head >> first >> count;
            p = eol + 2;
            for (long n = first; n < first + count; ++n, p += 20)
                if (pdf[p + 17] == 'n') rows[n] = {1, std::stol(pdf.substr(p, 10)), std::stol(pdf.substr(p + 11, 5))};
        }
        return rows;
    }
    // /W[1 second third], the rows deflated and maybe PNG-predicted.
    std::istringstream widths(pdf.substr(pdf.find("/W[1 ", at) + 5, 8));
    std::size_t second = 0, third = 0;
    widths >> second >> third;
    const std::size_t start = pdf.find("stream\r\n", at) + 8;
    const std::size_t length = std::stoul(pdf.substr(pdf.find("/Length ", at) + 8));
    std::string data;
    EXPECT_TRUE(flate::Inflate(pdf.data() + start, length, 1 << 24, data));
    if (pdf.find("/Predictor 12", at) < start) {
        EXPECT_TRUE(flate::UndoPredictor(data, 12, 1, 8, static_cast<int>(1 + second + third)));
    }
    std::size_t p = 0;
    const long size = std::stol(pdf.substr(pdf.find("/Size ", at) + 6));
    auto field = [&](std::size_t from, std::size_t n) {
        long v = 0;
        for (std::size_t i = 0; i < n; ++i) v = v << 8 | static_cast<unsigned char>(data[from + i]);
        return v;
    };
    for (long n = 0; n < size && p < data.size(); ++n, p += 1 + second + third)
        if (data[p] != 0) rows[n] = {data[p], field(p + 1, second), field(p + 1 + second, third)};
    return rows;
}

class CompactRun : public WholeRunTest {
protected:
    std::string RunOn(const std::string& bytes, const char* mode) {
        const std::string input = dir.Write("in.pdf", bytes);
        const std::string output = dir.Path("out.pdf");
        std::filesystem::remove(output);
        store->SetString(RootKey::CurrentUser, settings::SettingsKey, settings::ReplaceObjectValue, mode);
        store->SetString(RootKey::CurrentUser, settings::SettingsKey, settings::CompactOutputValue, "yes");
        TPdfText run;
        run.InputPath = input;
        run.OutputPath = output;
        run.Run();
        EXPECT_EQ(ReadFile(input), bytes);
        EXPECT_EQ(dir.Entries(), 2u) << "a temporary file stayed";
        return std::filesystem::exists(output) ? ReadFile(output) : std::string();
    }

    // Object n of the input as the input's latest definition writes it,
    // "n g obj" through "endobj".
    static std::string Definition(const FilledPdf& in, int n) {
        const std::size_t at = static_cast<std::size_t>(in.objects.at(n));
        const std::size_t end = in.bytes.find("endobj", at) + 6;
        return in.bytes.substr(at, end - at);
    }
    // Its value: the definition between "obj" and "endobj", without the
    // white space around it.
    static std::string Value(const FilledPdf& in, int n) {
        const std::string definition = Definition(in, n);
        const std::size_t from = definition.find_first_not_of(" \r\n", definition.find("obj") + 3);
        return definition.substr(from, definition.find_last_not_of(" \r\n", definition.size() - 7) + 1 - from);
    }
};

// Member n of an object stream of the copy, as that stream holds it (the
// line end after it cut); empty when it is no member.
std::string MemberText(const std::string& pdf, const std::map<long, Row>& rows, long n) {
    auto row = rows.find(n);
    if (row == rows.end() || row->second.type != 2) return std::string();
    const std::size_t at = static_cast<std::size_t>(rows.at(row->second.second).second);
    const std::size_t dictEnd = pdf.find(">>", at);
    auto number = [&](const char* key) {
        return std::stoul(pdf.substr(pdf.find(key, at) + std::string(key).size(), 12));
    };
    EXPECT_LT(pdf.find("/Type/ObjStm", at), dictEnd);
    const std::size_t first = number("/First "), count = number("/N ");
    const std::size_t start = pdf.find("stream\n", dictEnd) + 7;
    std::string data;
    EXPECT_TRUE(flate::Inflate(pdf.data() + start, number("/Length "), 1 << 24, data));
    std::istringstream head(data.substr(0, first));
    std::vector<std::pair<long, std::size_t>> offsets(count);
    for (auto& [member, offset] : offsets) head >> member >> offset;
    for (std::size_t i = 0; i < count; ++i) {
        if (offsets[i].first != n) continue;
        const std::size_t end = i + 1 < count ? first + offsets[i + 1].second : data.size();
        const std::string text = data.substr(first + offsets[i].second, end - first - offsets[i].second);
        EXPECT_EQ(static_cast<long>(i), row->second.third);
        return text.substr(0, text.size() - 1);
    }
    return std::string();
}

TEST_F(CompactRun, KeepsTheCurrentObjectsAndReplacesTheImages) {
    struct Case {
        const char* fixture;
        std::vector<int> images;
        std::vector<int> kept;    // objects copied as they are
        std::vector<int> dropped; // the document's own cross-reference streams
        const char* gone;         // bytes of an older revision or of a picture
    } cases[] = {
        {"images", {5, 6, 7, 8}, {1, 2, 3, 4, 9, 10}, {}, "FF00FF FF00FF"},
        // Object 5 is an image in both revisions: only the second is replaced.
        {"images-xrefstream", {5}, {1, 2, 3, 4, 6, 7}, {8, 9}, "FF0000 00FF00"},
        // The glyph image of the Type 3 font stays as it is.
        {"type3-glyphs", {5}, {1, 2, 3, 4, 6, 7, 8, 9, 10}, {}, "FF0000 00FF00"},
    };
    for (const Case& c : cases) {
        const FilledPdf in = LoadPdfFixture(c.fixture);
        for (const char* mode : {"graybox", "tgraybox", "none"}) {
            SCOPED_TRACE(std::string(c.fixture) + " " + mode);
            boxes.clear();
            const std::string out = RunOn(in.bytes, mode);
            ASSERT_FALSE(out.empty());
            EXPECT_TRUE(boxes.empty()) << boxes[0];
            // The input's header lines; a version below 1.5 raised for the object streams.
            const std::size_t version = in.bytes.find('\n');
            EXPECT_EQ(
                out.compare(0, version, in.bytes.compare(0, 8, "%PDF-1.4") == 0 ? "%PDF-1.5" : in.bytes.substr(0, 8)),
                0)
                << "the header line";
            EXPECT_EQ(out.compare(version, 2, "\n%"), 0);
            EXPECT_EQ(out.find(c.gone), std::string::npos);
            const std::map<long, Row> rows = CopySection(out);
            // Streams stand on their own, byte for byte; any other object is
            // packed into an object stream, its value byte for byte.
            std::set<long> objectStreams;
            for (int n : c.kept) {
                const std::string definition = Definition(in, n);
                ASSERT_TRUE(rows.count(n)) << n;
                const bool stream = definition.find("endstream") != std::string::npos;
                EXPECT_EQ(rows.at(n).type, stream ? 1 : 2) << n;
                if (stream)
                    EXPECT_EQ(out.compare(static_cast<std::size_t>(rows.at(n).second), definition.size(), definition),
                              0)
                        << n;
                else
                    EXPECT_EQ(MemberText(out, rows, n), Value(in, n)) << n;
                if (rows.at(n).type == 2) objectStreams.insert(rows.at(n).second);
            }
            // A dropped stream's number may be taken again (the new section, the
            // extra object); its own bytes are gone.
            for (int n : c.dropped) EXPECT_EQ(out.find(Definition(in, n).substr(0, 60)), std::string::npos) << n;
            for (int n : c.images) {
                ASSERT_TRUE(rows.count(n)) << n;
                const std::size_t at = static_cast<std::size_t>(rows.at(n).second);
                const std::string head = std::to_string(n) + " 0 obj\n";
                ASSERT_EQ(out.compare(at, head.size(), head), 0);
                const std::string body = out.substr(at, out.find("endobj", at) - at);
                if (std::string(mode) == "none") {
                    // The image's own dictionary, renamed, without its data.
                    const std::string own = Definition(in, n);
                    EXPECT_NE(body.find("/NoImg"), std::string::npos);
                    EXPECT_EQ(body.find("stream"), std::string::npos);
                    EXPECT_EQ(own.substr(0, own.find(">>") + 2).replace(own.find("/Image") + 1, 5, "NoImg") + "\n",
                              body);
                } else {
                    EXPECT_NE(body.find("/Subtype/Image"), std::string::npos) << "the gray box template";
                }
            }
            // Nothing else: the transparent mode's extra object, the object
            // streams and a new cross-reference stream are the only other objects.
            const std::size_t section = static_cast<std::size_t>(std::stol(out.substr(out.rfind("startxref\r\n") + 11)));
            ASSERT_NE(out.compare(section, 6, "xref\r\n"), 0) << "the members are listed by a stream";
            const std::size_t others = (std::string(mode) == "tgraybox" ? 1 : 0) + objectStreams.size() + 1;
            EXPECT_EQ(rows.size(), c.kept.size() + c.images.size() + others);
        }
    }
}

// Inline pictures and the scans' forms: their new definitions take the
// streams' places in the copy, in both gray box modes.
TEST_F(CompactRun, TheRedefinedStreamsTakeTheirPlaces) {
    const FilledPdf in = LoadPdfFixture("inline-pictures");
    for (const char* mode : {"graybox", "tgraybox"}) {
        SCOPED_TRACE(mode);
        boxes.clear();
        const std::string out = RunOn(in.bytes, mode);
        ASSERT_FALSE(out.empty());
        ASSERT_EQ(boxes.size(), 1u);
        const std::map<long, Row> rows = CopySection(out);
        // Redefined in both modes; the glyph form and procedure (8, 14) kept.
        for (int n : {4, 5, 6, 12, 13, 22, 31, 43}) {
            ASSERT_TRUE(rows.count(n)) << n;
            const std::size_t at = static_cast<std::size_t>(rows.at(n).second);
            const std::string body = out.substr(at, out.find("endobj", at) - at);
            EXPECT_NE(body.find("/FlateDecode"), std::string::npos) << n << ": " << body;
            EXPECT_EQ(Definition(in, n).find("/FlateDecode"), std::string::npos) << n;
        }
        for (int n : {8, 14}) {
            const std::string definition = Definition(in, n);
            EXPECT_EQ(out.compare(static_cast<std::size_t>(rows.at(n).second), definition.size(), definition), 0) << n;
        }
        EXPECT_EQ(out.find("ID abcd EI"), std::string::npos);
    }
}

}  // namespace

namespace {

// Lengths given by reference, objects that share a line, a lone CR after
// "stream", a linearization dictionary first: each object is still found
// whole, and the copy writes the line end the input did not have.
TEST_F(CompactRun, FindsEachObjectsEndAsReadersDo) {
    const FilledPdf in = FillPdfTemplate(R"(%PDF-1.4
{{object 9 0}}
<</Linearized 1/L 9999/O 3/E 100/N 1/T 500/H[10 20]>>
endobj
{{object 1 0}}
<</Type/Catalog/Pages 2 0 R>>
endobj {{object 2 0}}
<</Type/Pages/Kids[3 0 R]/Count 1>>
endobj
{{object 3 0}}
<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]/Contents 4 0 R/Resources<</XObject<</Im 6 0 R>>>>>>
endobj
{{object 4 0}}
<</Length 5 0 R>>)" "stream\r" R"(q 100 0 0 100 50 50 cm /Im Do Q endobj
endstream
endobj
{{object 5 0}}
38
endobj
{{object 6 0}}
<</Type/XObject/Subtype/Image/Width 1/Height 1/ColorSpace/DeviceGray/BitsPerComponent 8/Length 1>>
stream
Z
endstream
endobj
{{xref}}
trailer
<</Size 10/Root 1 0 R>>
{{startxref}}
%%EOF
)");
    for (const char* mode : {"graybox", "none"}) {
        SCOPED_TRACE(mode);
        boxes.clear();
        const std::string out = RunOn(in.bytes, mode);
        ASSERT_FALSE(out.empty());
        EXPECT_TRUE(boxes.empty()) << boxes[0];
        const std::map<long, Row> rows = CopySection(out);
        EXPECT_EQ(rows.count(9), 0u) << "the linearization dictionary was copied";
        for (int n : {1, 2, 3, 4, 5}) {
            ASSERT_TRUE(rows.count(n)) << n;
            const std::size_t at = static_cast<std::size_t>(in.objects.at(n));
            // The content stream's data holds "endobj": its end is where /Length says.
            const std::size_t end = n == 4 ? in.bytes.find("endstream\nendobj", at) + 16 : in.bytes.find("endobj", at) + 6;
            const std::string definition = in.bytes.substr(at, end - at);
            EXPECT_EQ(out.compare(static_cast<std::size_t>(rows.at(n).second), definition.size() + 1, definition + "\n"), 0)
                << n;
        }
    }
}

}  // namespace

namespace {

// What goes into the copy's object streams: every object but the streams,
// the values of their indirect /Length, and objects of another generation;
// each value byte for byte, comments and all. A header below 1.5 is raised,
// its binary marker line kept. Where an object stream would not be smaller
// than its members, they stay on their own and the copy keeps its table.
TEST_F(CompactRun, PacksWhatMayStandInAnObjectStream) {
    std::string outline;
    for (int n = 20; n < 30; ++n)
        outline += "{{object " + std::to_string(n) + " 0}}\n<</Title(Chapter " + std::to_string(n) +
                   ")/Parent 11 0 R/Dest[3 0 R/XYZ 0 200 0]>>\nendobj\n";
    const std::string header = "%PDF-1.3\n%\xE2\xE3\xCF\xD3\n";
    const std::string page = R"({{object 2 0}}
<</Type/Pages/Kids[3 0 R % the only page
]/Count 1>>
endobj
{{object 3 0}}
<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]/Contents 4 0 R/Resources<</XObject<</Im 6 0 R>>>>>>
endobj
{{object 4 0}}
<</Length 5 0 R>>
stream
q 100 0 0 100 50 50 cm /Im Do Q
endstream
endobj
{{object 5 0}}
31
endobj
{{object 6 0}}
<</Type/XObject/Subtype/Image/Width 1/Height 1/ColorSpace/DeviceGray/BitsPerComponent 8/Length 1>>
stream
Z
endstream
endobj
{{object 1 0}}
<</Type/Catalog/Pages 2 0 R/Outlines 11 0 R/PageLabels 12 1 R>>
endobj
{{object 11 0}}
<</Count 10/First 20 0 R/Last 29 0 R>> % a comment after the value
endobj
{{object 12 1}}
<</Nums[0 % the first page
<</S/D>>]>>
endobj
)";
    const FilledPdf many =
        FillPdfTemplate(header + page + outline + "{{xref}}\ntrailer\n<</Size 30/Root 1 0 R>>\n{{startxref}}\n%%EOF\n");
    // The catalogue, the page tree and the page alone.
    const FilledPdf few = FillPdfTemplate(header + page.substr(0, page.find("{{object 1 0}}")) +
                                          "{{object 1 0}}\n<</Type/Catalog/Pages 2 0 R>>\nendobj\n"
                                          "{{xref}}\ntrailer\n<</Size 7/Root 1 0 R>>\n{{startxref}}\n%%EOF\n");
    for (const char* mode : {"graybox", "none"}) {
        SCOPED_TRACE(mode);
        boxes.clear();
        const std::string out = RunOn(many.bytes, mode);
        ASSERT_FALSE(out.empty());
        EXPECT_TRUE(boxes.empty()) << boxes[0];
        EXPECT_EQ(out.substr(0, header.size()), "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n");
        const std::map<long, Row> rows = CopySection(out);
        for (int n : {1, 2, 3, 20, 25, 29}) EXPECT_EQ(MemberText(out, rows, n), Value(many, n)) << n;
        // A comment after the value is no part of it.
        EXPECT_EQ(MemberText(out, rows, 11), "<</Count 10/First 20 0 R/Last 29 0 R>>");
        EXPECT_EQ(MemberText(out, rows, 12), std::string()) << "generation 1 stands on its own";
        for (int n : {4, 5, 12}) {
            ASSERT_EQ(rows.at(n).type, 1) << n;
            const std::string definition = Definition(many, n);
            EXPECT_EQ(out.compare(static_cast<std::size_t>(rows.at(n).second), definition.size(), definition), 0) << n;
        }
        if (std::system("qpdf --version >/dev/null 2>&1") == 0) {
            TempFolder elsewhere;
            const std::string path = elsewhere.Write("copy.pdf", out);
            EXPECT_EQ(std::system(("qpdf --check " + path + " >/dev/null 2>&1").c_str()), 0) << "qpdf --check";
        }

        // Three small objects: no object stream, the header and table as they were.
        const std::string small = RunOn(few.bytes, mode);
        ASSERT_FALSE(small.empty());
        EXPECT_EQ(small.substr(0, header.size()), header);
        const std::size_t section =
            static_cast<std::size_t>(std::stol(small.substr(small.rfind("startxref\r\n") + 11)));
        EXPECT_EQ(small.compare(section, 6, "xref\r\n"), 0);
        const std::map<long, Row> table = CopySection(small);
        for (int n : {1, 2, 3}) {
            const std::string definition = Definition(few, n);
            EXPECT_EQ(small.compare(static_cast<std::size_t>(table.at(n).second), definition.size(), definition), 0)
                << n;
        }
    }
}

}  // namespace

namespace {

// A damaged document is copied as the repairing reading finds it: each
// stream whose /Length misses its "endstream" gets the length of its data;
// one whose "endstream" is lost (the next one is a later object's) cannot be
// told apart, and the usual output is written, with a warning naming it.
TEST_F(CompactRun, DamagedDocumentsAreCopiedAsTheRepairFindsThem) {
    const FilledPdf in = LoadPdfFixture("damaged-streams");
    // No section where startxref says: the objects are found by the repair.
    const std::string damaged = in.bytes.substr(0, in.bytes.rfind("startxref")) + "startxref\n9\n%%EOF\n";
    auto data = [&](int n) {
        const std::size_t start = damaged.find("stream\n", static_cast<std::size_t>(in.objects.at(n))) + 7;
        return damaged.substr(start, damaged.find("\nendstream", start) - start);
    };
    for (const char* mode : {"graybox", "none"}) {
        SCOPED_TRACE(mode);
        boxes.clear();
        const std::string out = RunOn(damaged, mode);
        ASSERT_FALSE(out.empty());
        EXPECT_TRUE(boxes.empty()) << boxes[0];
        const std::map<long, Row> rows = CopySection(out);
        const std::string mended[] = {
            "4 0 obj\n<</Length " + std::to_string(data(4).size()) + ">>\nstream\n" + data(4) + "\nendstream\nendobj\n",
            "7 0 obj\n<</Filter/ASCIIHexDecode/Length " + std::to_string(data(7).size()) + ">>\nstream\n" + data(7) +
                "\nendstream\nendobj\n"};
        EXPECT_EQ(out.substr(static_cast<std::size_t>(rows.at(4).second), mended[0].size()), mended[0]);
        EXPECT_EQ(out.substr(static_cast<std::size_t>(rows.at(7).second), mended[1].size()), mended[1]);
        for (int n : {1, 2, 3, 5, 9}) EXPECT_EQ(MemberText(out, rows, n), Value(in, n)) << n;
        EXPECT_EQ(out.find("FF0000 00FF00"), std::string::npos) << "the picture's data";
    }
    // Object 4's "endstream" broken: the next one is the picture's, after object 5.
    std::string lost = damaged;
    lost[lost.find("endstream", static_cast<std::size_t>(in.objects.at(4))) + 7] = '\xa7';
    for (const char* mode : {"graybox", "none"}) {
        SCOPED_TRACE(mode);
        boxes.clear();
        const std::string out = RunOn(lost, mode);
        ASSERT_FALSE(out.empty());
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find(engine_texts::CompactReasonPrefix + std::string(engine_texts::CompactUnlocatedPrefix) +
                                "4" + engine_texts::CompactUnlocatedText),
                  std::string::npos)
            << boxes[0];
        // The usual output: the input with an update, or with its images renamed in place.
        if (std::string(mode) == "none")
            EXPECT_EQ(out.size(), lost.size());
        else
            EXPECT_EQ(out.compare(0, lost.size(), lost), 0);
    }
}

}  // namespace
