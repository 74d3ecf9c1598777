// The search for the images Type 3 fonts draw their glyphs with, on the
// hand-written fixtures as they stand and repacked with an object stream.
#include "document/Type3Glyphs.h"
#include "document/XrefReader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>

#include "tests/unit/pdf_template.h"
#include "tests/unit/test_support.h"

namespace {

// The document again with the same object numbers, every object that is no
// stream packed into one compressed object stream, and a cross-reference
// stream: the fonts and their resources are then nowhere in plain view.
std::string WithObjectStream(const FilledPdf& in) {
    std::map<int, std::string> values;
    for (auto& [number, offset] : in.objects) {
        std::size_t start = in.bytes.find("obj", static_cast<std::size_t>(offset)) + 3;
        values[number] = in.bytes.substr(start, in.bytes.find("endobj", start) - start);
    }
    const int objstm = values.rbegin()->first + 1, xref = objstm + 1;
    std::string head, members, body = "%PDF-1.5\n";
    std::map<int, std::pair<int, long>> rows;  // number -> (type, offset or index)
    for (auto& [number, value] : values) {
        if (value.find("stream") == std::string::npos) {
            rows[number] = {2, static_cast<long>(rows.size())};
            head += std::to_string(number) + " " + std::to_string(members.size()) + " ";
            members += value + "\n";
        } else {
            rows[number] = {1, static_cast<long>(body.size())};
            body += std::to_string(number) + " 0 obj" + value + "endobj\n";
        }
    }
    int index = 0;
    for (auto& [number, row] : rows)
        if (row.first == 2) row.second = index++;
    std::string plain = head + members;
    std::string packed(compressBound(plain.size()), '\0');
    uLongf length = packed.size();
    compress(reinterpret_cast<Bytef*>(packed.data()), &length, reinterpret_cast<const Bytef*>(plain.data()),
             plain.size());
    packed.resize(length);
    rows[objstm] = {1, static_cast<long>(body.size())};
    body += std::to_string(objstm) + " 0 obj\n<</Type/ObjStm/N " + std::to_string(index) + "/First " +
            std::to_string(head.size()) + "/Filter/FlateDecode/Length " + std::to_string(packed.size()) +
            ">>\nstream\n" + packed + "\nendstream\nendobj\n";
    rows[xref] = {1, static_cast<long>(body.size())};
    std::string data(7, '\0');  // object 0, free
    for (auto& [number, row] : rows) {
        // Type 1: offset, generation 0; type 2: the object stream, the index.
        const long field = row.first == 2 ? objstm : row.second, second = row.first == 2 ? row.second : 0;
        data += static_cast<char>(row.first);
        for (int shift = 24; shift >= 0; shift -= 8) data += static_cast<char>((field >> shift) & 0xFF);
        data += static_cast<char>(second >> 8);
        data += static_cast<char>(second & 0xFF);
    }
    std::size_t info = in.bytes.rfind("/Info ");
    body += std::to_string(xref) + " 0 obj\n<</Type/XRef/Size " + std::to_string(xref + 1) + "/W[1 4 2]/Root 1 0 R" +
            in.bytes.substr(info, in.bytes.find(" R", info) + 2 - info) + "/Length " + std::to_string(data.size()) +
            ">>\nstream\n" + data + "\nendstream\nendobj\nstartxref\n" + std::to_string(rows[xref].second) +
            "\n%%EOF\n";
    return body;
}

std::set<int64_t> GlyphObjectsOf(const std::string& bytes, bool& sound) {
    MemorySource file(bytes);
    XrefReader reader(file);
    XrefDocument doc = reader.Read();
    sound = doc.Sound();
    ObjectStore store(file, doc);
    return type3::GlyphObjects(store);
}

TEST(Type3Glyphs, KeepsWhatTheGlyphsDrawAndNothingElse) {
    struct Case {
        const char* fixture;
        std::set<int64_t> kept;
    } cases[] = {
        {"type3-glyphs", {9}},
        // Both references followed; the form, its image and that image's soft
        // mask kept; the form naming itself ends no loop.
        {"type3-glyphs-form", {9, 10, 13}},
        {"images", {}},  // a Type 1 font: nothing to keep
    };
    for (const Case& c : cases) {
        FilledPdf in = LoadPdfFixture(c.fixture);
        for (bool packed : {false, true}) {
            bool sound = false;
            std::set<int64_t> kept = GlyphObjectsOf(packed ? WithObjectStream(in) : in.bytes, sound);
            EXPECT_TRUE(sound) << c.fixture << (packed ? " packed" : "");
            EXPECT_EQ(kept, c.kept) << c.fixture << (packed ? " packed" : "");
        }
    }
}

TEST(Type3Glyphs, OnlyType3FontsCountWhereverTheyStand) {
    // A Type 3 font written inline in the page's resources counts; a Type 1
    // font with resources and the words "/Type3" in page text do not.
    std::string bytes = FillPdfTemplate(R"(%PDF-1.4
{{object 1 0}}
<</Type/Catalog/Pages 2 0 R>>
endobj
{{object 2 0}}
<</Type/Pages/Kids[3 0 R]/Count 1>>
endobj
{{object 3 0}}
<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]/Contents 4 0 R/Resources<</Font<<
/T1<</Type/Font/Subtype/Type1/BaseFont/Helvetica/Resources<</XObject<</I 6 0 R>>>>>>
/T3<</Type/Font/Subtype /Type3/FontMatrix[0.001 0 0 0.001 0 0]/CharProcs<</a 7 0 R>>
/Encoding<</Differences[97/a]>>/FirstChar 97/LastChar 97/Widths[1000]
/Resources<</XObject<</G 5 0 R>>>>>>>>>>>>
endobj
{{object 4 0}}
<</Length {{streamlen}}>>
stream
BT /T3 40 Tf 10 20 Td (a) Tj /T1 12 Tf (/Type3) Tj ET
endstream
endobj
{{object 5 0}}
<</Type/XObject/Subtype/Image/Width 1/Height 1/ImageMask true/Length {{streamlen}}>>
stream
\0
endstream
endobj
{{object 6 0}}
<</Type/XObject/Subtype/Image/Width 1/Height 1/ColorSpace/DeviceGray/BitsPerComponent 8/Length {{streamlen}}>>
stream
\0
endstream
endobj
{{object 7 0}}
<</Length {{streamlen}}>>
stream
1000 0 0 0 1000 1000 d1 1000 0 0 1000 0 0 cm /G Do
endstream
endobj
{{xref}}
trailer
<</Size {{size}}/Root 1 0 R>>
{{startxref}}
%%EOF
)").bytes;
    bool sound = false;
    EXPECT_EQ(GlyphObjectsOf(bytes, sound), std::set<int64_t>{5});
    EXPECT_TRUE(sound);
}

}  // namespace
