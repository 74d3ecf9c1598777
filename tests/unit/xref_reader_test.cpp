// The cross-reference reader on its own: every section style, the chain of
// revisions, bytes around the document and the damage it must notice, each
// document built here so that every offset is computed.
#include "document/ObjectStore.h"
#include "document/XrefReader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <memory>

#include "syntax/Flate.h"
#include "tests/unit/test_support.h"

namespace {

// A document under construction: objects and sections appended in order,
// each offset remembered relative to the "%PDF-" header.
struct Builder {
    std::string junk;  // bytes before the header
    std::string body = "%PDF-1.5\n";
    std::map<int, long> at;  // object number -> offset of its latest header
    std::vector<long> sections;

    long Offset() const { return static_cast<long>(body.size()); }
    Builder& Object(int number, const std::string& value, int generation = 0) {
        at[number] = Offset();
        body += std::to_string(number) + " " + std::to_string(generation) + " obj\n" + value + "\nendobj\n";
        return *this;
    }
    // A classic section of the given subsections "first count" with entries
    // (offset, generation, kind), then its trailer.
    Builder& Table(const std::string& entries, const std::string& trailer) {
        sections.push_back(Offset());
        body += "xref\n" + entries + "trailer\n" + trailer + "\n";
        return *this;
    }
    // A cross-reference stream object with the given dictionary keys and data.
    Builder& Stream(int number, const std::string& keys, const std::string& data) {
        sections.push_back(Offset());
        at[number] = Offset();
        body += std::to_string(number) + " 0 obj\n<</Type/XRef" + keys + "/Length " + std::to_string(data.size()) +
                ">>\nstream\n" + data + "\nendstream\nendobj\n";
        return *this;
    }
    std::string Finish(const std::string& after = "%%EOF\n", long startxref = -1) const {
        return junk + body + "startxref\n" + std::to_string(startxref < 0 ? sections.back() : startxref) + "\n" +
               after;
    }
    // The classic entry line of object number as it stands now.
    std::string Entry(int number, int generation = 0) const {
        char line[32];
        std::snprintf(line, sizeof line, "%010ld %05d n \n", at.at(number), generation);
        return line;
    }
};

const std::string Free0 = "0000000000 65535 f \n";

// Rows of fields (value, width in bytes), most significant byte first.
std::string Rows(const std::vector<std::vector<std::pair<int64_t, int>>>& rows) {
    std::string data;
    for (const auto& row : rows)
        for (auto [value, width] : row)
            for (int shift = 8 * (width - 1); shift >= 0; shift -= 8) data += static_cast<char>((value >> shift) & 0xFF);
    return data;
}

std::string Deflate(const std::string& data) {
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    std::string out(length, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(data.data()),
             static_cast<uLong>(data.size()));
    out.resize(length);
    return out;
}

// PNG rows of width bytes each, every row filtered with filter (1 Sub, 2 Up, 4 Paeth; 0 None).
std::string Png(const std::string& data, std::size_t width, int filter) {
    std::string out;
    std::string previous(width, '\0');
    for (std::size_t at = 0; at < data.size(); at += width) {
        std::string row = data.substr(at, width);
        out += static_cast<char>(filter);
        for (std::size_t i = 0; i < width; ++i) {
            int left = i ? static_cast<unsigned char>(row[i - 1]) : 0, up = static_cast<unsigned char>(previous[i]);
            int upLeft = i ? static_cast<unsigned char>(previous[i - 1]) : 0;
            int predicted = 0;
            if (filter == 1) predicted = left;
            if (filter == 2) predicted = up;
            if (filter == 4) {
                int p = left + up - upLeft, pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upLeft);
                predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
            }
            out += static_cast<char>(static_cast<unsigned char>(row[i]) - predicted);
        }
        previous = row;
    }
    return out;
}

class XrefReaderTest : public ::testing::Test {
protected:
    XrefDocument Read(const std::string& bytes, bool repair = false) {
        // The reader needs no file: the fixture is read from memory.
        file = std::make_unique<MemorySource>(bytes);
        XrefReader reader(*file);
        return repair ? reader.Repair() : reader.Read();
    }
    std::unique_ptr<MemorySource> file;
};

// What a case expects of the current entries: number -> "n offset gen", "f gen" or "s stream index".
using Expected = std::map<int64_t, std::string>;

std::string Describe(const XrefEntry& e) {
    switch (e.kind) {
    case XrefEntry::InFile: return "n " + std::to_string(e.offset) + " " + std::to_string(e.generation);
    case XrefEntry::InStream: return "s " + std::to_string(e.offset) + " " + std::to_string(e.generation);
    default: return "f " + std::to_string(e.generation);
    }
}

Expected Entries(const XrefDocument& doc) {
    Expected out;
    for (const auto& [n, e] : doc.entries) out[n] = Describe(e);
    return out;
}

std::string N(const Builder& b, int number, int generation = 0) {
    return "n " + std::to_string(b.at.at(number)) + " " + std::to_string(generation);
}

TEST_F(XrefReaderTest, ReadsEverySectionStyle) {
    struct Case {
        const char* name;
        std::string document;
        Expected entries;
        XrefStyle style;
        std::string root, info, id;
        int64_t size;
    };
    std::vector<Case> cases;
    {
        Builder b;
        b.Object(1, "<</Type/Catalog>>").Object(2, "<</Title(t)>>");
        b.Table("0 3\n" + Free0 + b.Entry(1) + b.Entry(2), "<</Size 3/Root 1 0 R/Info 2 0 R/ID[<01><02>]>>");
        cases.push_back({"classic", b.Finish(), {{0, "f 65535"}, {1, N(b, 1)}, {2, N(b, 2)}}, XrefStyle::Table,
                         "1 0 R", "2 0 R", "[<01><02>]", 3});
    }
    {
        // Subsections, a free entry, generations, keys after names with no blank.
        Builder b;
        b.Object(1, "<</Type/Catalog>>").Object(4, "<<>>", 2).Object(7, "<<>>");
        b.Table("0 2\n" + Free0 + b.Entry(1) + "3 2\n0000000000 00001 f \n" + b.Entry(4, 2) + "7 1\n" + b.Entry(7),
                "<</Type /X/Size 8/Root 1 0 R/Info<</Title(a >> b)>>>>");
        cases.push_back({"subsections", b.Finish(),
                         {{0, "f 65535"}, {1, N(b, 1)}, {3, "f 1"}, {4, N(b, 4, 2)}, {7, N(b, 7)}},
                         XrefStyle::Table, "1 0 R", "<</Title(a >> b)>>", "", 8});
    }
    // Cross-reference streams: widths, a missing type field, /Index, Flate and predictors.
    struct StreamCase {
        const char* name;
        std::vector<int> widths;
        std::string filter;  // "", "flate", "png1", "png2", "png4"
        bool index;
    } streams[] = {
        {"stream W 1 4 2", {1, 4, 2}, "", false},
        {"stream W 1 2 1 flate", {1, 2, 1}, "flate", false},
        {"stream W 0 3 1 (type 1 implied)", {0, 3, 1}, "", false},
        {"stream W 1 3 0 png up", {1, 3, 0}, "png2", false},
        {"stream W 1 4 1 png sub", {1, 4, 1}, "png1", false},
        {"stream W 2 4 2 png paeth", {2, 4, 2}, "png4", false},
        {"stream with /Index", {1, 4, 2}, "flate", true},
    };
    for (const StreamCase& s : streams) {
        Builder b;
        b.Object(1, "<</Type/Catalog>>").Object(2, "<<>>").Object(3, "<<>>");
        const long self = b.Offset();
        b.at[5] = self;
        std::vector<std::vector<std::pair<int64_t, int>>> rows;
        auto row = [&](int64_t type, int64_t second, int64_t third) {
            std::vector<std::pair<int64_t, int>> r;
            if (s.widths[0]) r.push_back({type, s.widths[0]});
            r.push_back({second, s.widths[1]});
            if (s.widths[2]) r.push_back({third, s.widths[2]});
            rows.push_back(r);
        };
        Expected expected;
        if (!s.index && s.widths[0]) row(0, 0, s.widths[2] ? 255 : 0);
        if (!s.index && !s.widths[0]) row(1, 0, 0);  // implied type 1 for object 0: read as free anyway
        if (!s.index) expected[0] = s.widths[0] && s.widths[2] ? "f 255" : "f 0";
        row(1, b.at[1], 0), expected[1] = N(b, 1);
        if (!s.index) row(1, b.at[2], 0), expected[2] = N(b, 2);
        row(1, b.at[3], 0), expected[3] = N(b, 3);
        if (!s.index) {
            if (s.widths[0]) {
                row(2, 3, 1);  // in object stream 3 (the reader does not open it)
                expected[4] = s.widths[2] ? "s 3 1" : "s 3 0";
            } else {
                row(1, b.at[3], 0);
                expected[4] = "n " + std::to_string(b.at[3]) + " 0";
            }
        }
        row(1, self, 0), expected[5] = "n " + std::to_string(self) + " 0";
        std::string data = Rows(rows);
        int rowWidth = s.widths[0] + s.widths[1] + s.widths[2];
        std::string keys = "/Size 6/Root 1 0 R/W[" + std::to_string(s.widths[0]) + " " + std::to_string(s.widths[1]) +
                           " " + std::to_string(s.widths[2]) + "]";
        if (s.index) keys += "/Index[1 1 3 1 5 1]";
        if (s.filter == "flate") keys += "/Filter/FlateDecode", data = Deflate(data);
        if (s.filter.rfind("png", 0) == 0) {
            int filter = s.filter[3] - '0';
            keys += "/Filter[/FlateDecode]/DecodeParms<</Predictor 12/Columns " + std::to_string(rowWidth) + ">>";
            data = Deflate(Png(data, static_cast<std::size_t>(rowWidth), filter));
        }
        b.Stream(5, keys, data);
        // An entry for object 4 in an object stream points at object 3, which is
        // no object stream: the reader notices that as damage, so such cases
        // are checked for their entries only.
        cases.push_back({s.name, b.Finish(), expected, XrefStyle::Stream, "1 0 R", "", "", 6});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XrefDocument doc = Read(c.document);
        EXPECT_EQ(Entries(doc), c.entries);
        EXPECT_EQ(doc.style, c.style);
        EXPECT_EQ(doc.trailer.root, c.root);
        EXPECT_EQ(doc.trailer.info, c.info);
        EXPECT_EQ(doc.trailer.id, c.id);
        EXPECT_EQ(doc.trailer.size, c.size);
        EXPECT_FALSE(doc.trailer.encrypt);
        EXPECT_EQ(doc.damage & ~static_cast<uint32_t>(EntriesMiss), 0u);
        EXPECT_EQ(doc.sections, 1);
        EXPECT_TRUE(doc.olderHeaders.empty());
    }
}

// Two revisions and a hybrid file: the newest entry of a number wins, the
// definitions it replaced are older headers, a loop ends the chain.
TEST_F(XrefReaderTest, FollowsEveryRevision) {
    for (bool loop : {false, true}) {
        Builder b;
        b.Object(1, "<</Type/Catalog>>").Object(2, "<</Subtype/Image>>").Object(3, "<<>>");
        b.Table("0 4\n" + Free0 + b.Entry(1) + b.Entry(2) + b.Entry(3), "<</Size 4/Root 1 0 R>>");
        const long first = b.at[2];
        const long firstSection = b.sections.back();
        b.body += "startxref\n" + std::to_string(firstSection) + "\n%%EOF\n";
        b.Object(2, "<</Subtype/Form>>").Object(9, "<<>>");
        const std::string prev = std::to_string(loop ? b.Offset() : firstSection);
        b.Table("2 1\n" + b.Entry(2) + "3 1\n0000000000 00001 f \n9 1\n" + b.Entry(9),
                "<</Size 10/Root 1 0 R/Prev " + prev + ">>");
        XrefDocument doc = Read(b.Finish());
        SCOPED_TRACE(loop ? "loop" : "chain");
        if (!loop) {
            EXPECT_TRUE(doc.Sound()) << doc.damage;
        }
        if (loop) {
            // Only the loop's own section is read: it does not name the catalogue.
            EXPECT_EQ(doc.damage, RootMissing);
            EXPECT_EQ(Entries(doc), (Expected{{2, N(b, 2)}, {3, "f 1"}, {9, N(b, 9)}}));
            EXPECT_EQ(doc.sections, 1);
            continue;
        }
        EXPECT_EQ(Entries(doc), (Expected{{0, "f 65535"}, {1, N(b, 1)}, {2, N(b, 2)}, {3, "f 1"}, {9, N(b, 9)}}));
        EXPECT_EQ(doc.olderHeaders, (std::vector<int32_t>{static_cast<int32_t>(first), static_cast<int32_t>(b.at[3])}));
        EXPECT_EQ(doc.highestNumber, 9);
        EXPECT_EQ(doc.sections, 2);
        EXPECT_EQ(doc.Position(2), b.at[2]);
        EXPECT_EQ(doc.Position(3), -1);

        // A startxref that lands a few bytes from the older section is not
        // corrected to it: that section belongs to an earlier startxref.
        XrefDocument off = Read(b.Finish("%%EOF\n", firstSection + 2));
        EXPECT_EQ(off.damage, SectionMissing);
    }
    {
        // Hybrid: the table leaves 6 free, its stream puts 6 in object stream 5.
        Builder b;
        b.Object(1, "<</Type/Catalog>>");
        std::string objects = "6 0 <</Subtype/Image>>";
        b.Object(5, "<</Type/ObjStm/N 1/First 4/Length " + std::to_string(objects.size()) + ">>\nstream\n" + objects +
                        "\nendstream");
        const long stm = b.Offset();
        b.at[7] = stm;
        b.body += "7 0 obj\n<</Type/XRef/Size 8/W[1 1 1]/Index[6 1]/Length 3>>\nstream\n" + Rows({{{2, 1}, {5, 1}, {0, 1}}}) +
                  "\nendstream\nendobj\n";
        b.Table("0 2\n" + Free0 + b.Entry(1) + "5 3\n" + b.Entry(5) + "0000000000 00000 f \n" + b.Entry(7),
                "<</Size 8/Root 1 0 R/XRefStm " + std::to_string(stm) + ">>");
        XrefDocument doc = Read(b.Finish());
        EXPECT_TRUE(doc.Sound()) << doc.damage;
        EXPECT_EQ(doc.style, XrefStyle::Table);
        EXPECT_EQ(Entries(doc),
                  (Expected{{0, "f 65535"}, {1, N(b, 1)}, {5, N(b, 5)}, {6, "s 5 0"}, {7, N(b, 7)}}));
        // The object stream's members, for whoever must resolve objects inside it.
        ObjectStore store(*file, doc);
        const ObjectStream* stream = store.ObjectStreamOf(5);
        ASSERT_TRUE(stream);
        ASSERT_EQ(stream->members.size(), 1u);
        EXPECT_EQ(stream->members[0].first, 6);
        EXPECT_EQ(stream->members[0].second, "<</Subtype/Image>>");
        EXPECT_FALSE(store.ObjectStreamOf(1));
    }
}

// Bytes before "%PDF-" shift every offset; bytes after %%EOF are skipped;
// a startxref a few bytes off is corrected.
TEST_F(XrefReaderTest, ToleratesBytesAroundTheDocument) {
    Builder b;
    b.Object(1, "<</Type/Catalog>>").Object(2, "<<>>");
    b.Table("0 3\n" + Free0 + b.Entry(1) + b.Entry(2), "<</Size 3/Root 1 0 R>>");
    const long section = b.sections.back();
    struct Case {
        const char* name;
        std::string junk, after;
        long startxref;
        uint32_t damage;
    } cases[] = {
        {"plain", "", "%%EOF\n", section, 0},
        {"HTTP header before", "HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\n\r\n", "%%EOF\n", section, 0},
        {"byte order mark before", "\xEF\xBB\xBF", "%%EOF\n", section, 0},
        {"NUL padding after", "", "%%EOF\n" + std::string(3000, '\0'), section, 0},
        {"HTML after", "", "%%EOF\n\n\n<html><body>1 0 obj trailer 77</body></html>\n", section, 0},
        {"startxref 3 bytes early", "", "%%EOF\n", section - 3, StartxrefOff},
        {"startxref 5 bytes late", "", "%%EOF\n", section + 5, StartxrefOff},
        {"startxref absolute despite junk", "junk\n", "%%EOF\n", section + 5, StartxrefOff},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Builder d = b;
        d.junk = c.junk;
        XrefDocument doc = Read(d.Finish(c.after, c.startxref));
        EXPECT_EQ(doc.headerBase, static_cast<int32_t>(c.junk.size()));
        EXPECT_EQ(doc.damage, c.damage);
        EXPECT_TRUE(doc.Sound());
        EXPECT_EQ(doc.lastSection, section);
        EXPECT_EQ(Entries(doc), (Expected{{0, "f 65535"}, {1, N(b, 1)}, {2, N(b, 2)}}));
        EXPECT_EQ(doc.Position(2), static_cast<int32_t>(c.junk.size() + b.at.at(2)));
    }
}

TEST_F(XrefReaderTest, NoticesDamageAndRepairsLexically) {
    Builder b;
    b.Object(1, "<</Type/Catalog>>").Object(2, "<</Length 40>>\nstream\n3 0 obj\n<</Subtype/Image>>\nendobj\n\nendstream")
        .Object(3, "<<>>");
    const std::string good = "0 4\n" + Free0 + b.Entry(1) + b.Entry(2) + b.Entry(3);
    const std::string trailer = "<</Size 4/Root 1 0 R/Info<</Title(x)>>>>";
    Builder table = b;
    table.Table(good, trailer);
    std::string missing = good;
    missing.replace(missing.find(table.Entry(3)), 10, "0000000009");
    Builder shifted = b;
    shifted.Table(missing, trailer);
    Builder noRoot = b;
    noRoot.Table("0 1\n" + Free0 + "2 2\n" + b.Entry(2) + b.Entry(3), trailer);
    struct Case {
        const char* name;
        std::string document;
        uint32_t damage;
    } cases[] = {
        {"no startxref", table.body, NoStartxref},
        {"startxref without a number", table.body + "startxref\n%%EOF\n", NoStartxref},
        {"startxref far off", table.Finish("%%EOF\n", 0), SectionMissing},
        {"an offset that misses", shifted.Finish(), EntriesMiss},
        {"root not in the table", noRoot.Finish(), RootMissing},
        {"prev leads nowhere", Builder(b).Table(good, "<</Size 4/Root 1 0 R/Info<</Title(x)>>/Prev 99999>>").Finish(),
         PrevBroken},
        {"broken table", Builder(b).Table("0 4\n" + Free0 + "garbage\n", trailer).Finish(), SectionBroken | SectionMissing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XrefDocument doc = Read(c.document);
        EXPECT_EQ(doc.damage, c.damage);
        EXPECT_EQ(doc.Sound(), c.damage == 0);
        // The lexical reading finds the three objects, not the header inside
        // object 2's stream data, and the trailer's facts.
        XrefDocument repaired = Read(c.document, true);
        EXPECT_TRUE(repaired.repaired);
        EXPECT_EQ(repaired.damage, 0u);
        EXPECT_EQ(Entries(repaired), (Expected{{1, N(b, 1)}, {2, N(b, 2)}, {3, N(b, 3)}}));
        EXPECT_EQ(repaired.trailer.root, "1 0 R");
        EXPECT_EQ(repaired.trailer.info, "<</Title(x)>>");
    }
    // A later header of the same number is the current one; the earlier is older.
    Builder twice = b;
    twice.Object(3, "<</Again true>>");
    XrefDocument repaired = Read(twice.body + "trailer\n<</Root 1 0 R>>\n", true);
    EXPECT_EQ(Entries(repaired)[3], N(twice, 3));
    EXPECT_EQ(repaired.olderHeaders, std::vector<int32_t>{static_cast<int32_t>(b.at.at(3))});
    EXPECT_EQ(Read("%PDF-1.4\n1 0 obj\n<<>>\nendobj\n", true).damage, NoTrailer);
    EXPECT_EQ(Read("", false).damage, 0u);
    EXPECT_EQ(Read("", false).style, XrefStyle::None);
}

TEST(FlateTest, InflatesAndUndoesPredictors) {
    std::string data;
    for (int i = 0; i < 300; ++i) data += static_cast<char>(i * 7);
    std::string out;
    ASSERT_TRUE(flate::Inflate(Deflate(data).data(), Deflate(data).size(), 1 << 20, out));
    EXPECT_EQ(out, data);
    EXPECT_FALSE(flate::Inflate(Deflate(data).data(), Deflate(data).size(), 100, out));  // longer than allowed
    EXPECT_FALSE(flate::Inflate("not zlib", 8, 1 << 20, out));
    for (int filter : {0, 1, 2, 3, 4}) {
        if (filter == 3) continue;  // Average: covered by the decoder, not by this encoder
        std::string png = Png(data, 10, filter);
        ASSERT_TRUE(flate::UndoPredictor(png, 12, 1, 8, 10)) << filter;
        EXPECT_EQ(png, data) << filter;
    }
    std::string ragged = "abc";
    EXPECT_FALSE(flate::UndoPredictor(ragged, 12, 1, 8, 10));
    EXPECT_FALSE(flate::UndoPredictor(ragged, 2, 1, 8, 1));  // TIFF predictor: not used here
}

}  // namespace
