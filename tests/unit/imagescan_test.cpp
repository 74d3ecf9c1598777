// Finding image objects: the byte pattern "/Subtype" followed by "/Image"
// gives candidates, and the document's cross-reference data confirms them.
#include <gtest/gtest.h>

#include "tests/unit/engine_support.h"
#include "tests/unit/pdf_template.h"

namespace {

using ImageScan = EngineTest;

// The offsets of the "Found image @ " lines.
std::vector<int32_t> Marks(const std::vector<std::string>& log) {
    const std::string prefix = "Found image @ ";
    std::vector<int32_t> marks;
    for (const std::string& line : log)
        if (line.rfind(prefix, 0) == 0) marks.push_back(std::stoi(line.substr(prefix.size())));
    return marks;
}

// A classic document whose object 1 is dict followed by a short stream.
std::string WithObject(const std::string& dict) {
    return FillPdfTemplate("%PDF-1.4\n{{object 1 0}}\n" + dict + "\nstream\nx\nendstream\nendobj\n{{xref}}trailer\n"
                           "<</Size 2/Root 1 0 R>>\n{{startxref}}\n%%EOF\n")
        .bytes;
}

TEST_F(ImageScan, RecognisesExactlyTheSubtypeImagePattern) {
    // A dictionary that closes is read as tokens: its marks are the Image
    // values of its direct Subtype keys, and nothing else in it is a mark.
    struct Case {
        std::string dict;
        int marks;      // marks the walk found
        int confirmed;  // of them, images of the current object
    } cases[] = {
        {"<</Subtype /Image >>", 1, 1},
        {"<</Subtype/Image>>", 1, 1},
        {"<</Subtype\n/Image\n>>", 1, 1},
        {"<</Subtype 5 /Image >>", 0, 0},  // the value is 5; "/Image" is a key of its own
        {"<</Subtype (x) /Image >>", 0, 0},
        {"<</Subtype(x) /Image >>", 0, 0},
        {"<</Subtype/ImageB >>", 0, 0},
        {"<</Subtype/image >>", 0, 0},
        {"<</SubType/Image >>", 0, 0},
        {"<</Subtype<</Image >>", 0, 0},
        {"<</Subtype /Form /Image >>", 0, 0},
        {"<</Subtypes/Image >>", 0, 0},
        {"<</XSubtype/Image >>", 0, 0},
        {"<</Type/Subtype/Image/XObject >>", 0, 0},  // "/Subtype" as the value of /Type
        // Names as readers read them: comments skipped, "#xx" escapes decoded.
        {"<</Subtype/Im#61ge >>", 1, 1},
        {"<</Subtyp#65 /Image >>", 1, 1},
        {"<</#53#75#62#74#79#70#65/#49#6D#61#67#65>>", 1, 1},
        {"<</Subtype %note\n/Image >>", 1, 1},
        {"<</Subtype%note /Image\n/Image\r/Image >>", 1, 1},
        {"<<%c\r/Subtype%c\r\n%c\n/Image%c\n>>", 1, 1},
        {"<</Subtype/Im#6 >>", 0, 0},      // "#" without two hex digits stands for itself
        {"<</Subtype/Im#61g#65x >>", 0, 0},
        {"<</Subtype/Im#2561ge >>", 0, 0},  // an escaped "%" is no comment
        // A repeated key: each value is read.
        {"<</Subtype/Image/Subtype/Image >>", 2, 2},
        {"<</Subtype/Image /Subtype/Image >>", 2, 2},
        // Patterns that are no key of the object's own dictionary.
        {"<</Title(/Subtype /Image) >>", 0, 0},
        {"<</D<</Subtype/Image>> >>", 0, 0},
        {"<</A[/Subtype/Image] >>", 0, 0},
        {"<<%/Subtype/Image\n>>", 0, 0},
        {"<</H<2F537562747970652F496D616765>/T(\\)/Subtype/Image)>>", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dict);
        Load(WithObject(c.dict));
        ASSERT_TRUE(ReadLastTrailer());
        ScanForImages();
        EXPECT_EQ(Marks(log).size(), static_cast<std::size_t>(c.marks));
        EXPECT_EQ(images.images, std::vector<ObjectKey>(static_cast<std::size_t>(c.confirmed), 100000));
        EXPECT_EQ(images.unreplaced, 0);
    }
}

// Each document holds one candidate that the cross-reference decides.
TEST_F(ImageScan, TheCrossReferenceDecides) {
    const std::string image = "<</Type/XObject/Subtype/Image/Width 1/Height 1/BitsPerComponent 8/ColorSpace/DeviceGray/Length 1>>\nstream\nx\nendstream";
    const std::string head = "%PDF-1.4\n{{object 1 0}}\n<</Type/Catalog>>\nendobj\n";
    const std::string tail = "{{xref}}trailer\n<</Size {{size}}/Root 1 0 R>>\n{{startxref}}\n%%EOF\n";
    const std::string palette = "/ColorSpace[/Indexed/DeviceRGB 255<" + std::string(1536, 'A') + ">]";
    struct Case {
        const char* name;
        std::string text;  // a template
        std::vector<ObjectKey> replaced;
        int renamed;  // in the nothing mode
    } cases[] = {
        {"plain image", head + "{{object 2 0}}\n" + image + "\nendobj\n" + tail, {200000}, 1},
        {"a long palette before the subtype",
         head + "{{object 2 0}}\n<<" + palette + "/Height 1/Subtype/Image/Width 1/Length 1>>\nstream\nx\nendstream\nendobj\n" + tail,
         {200000}, 1},
        {"header not alone on its line", head + "endobj {{object 2 0}}\n" + image + "\nendobj\n" + tail, {200000}, 1},
        {"a generation above 65535 is no valid object", head + "{{object 2 70000}}\n" + image + "\nendobj\n" + tail, {}, 0},
        {"generation 65535", head + "{{object 2 65535}}\n" + image + "\nendobj\n" + tail, {265535}, 1},
        {"header and dictionary on one line", head + "{{object 2 0}} " + image + "\nendobj\n" + tail, {200000}, 1},
        {"the literal pattern in page content",
         head + "{{object 2 0}}\n<</Length 30>>\nstream\nBT (/Subtype /Image) Tj ET ...\nendstream\nendobj\n" + tail, {}, 0},
        {"a dictionary that is no stream", head + "{{object 2 0}}\n<</Subtype/Image>>\nendobj\n" + tail, {}, 0},
        {"an uncompressed attached document",
         head + "{{object 2 0}}\n<</Type/EmbeddedFile/Length 60>>\nstream\n%PDF-1.4\n1 0 obj\n<</Subtype/Image/Length 0>>stream\n\nendstream\nendobj\n\nendstream\nendobj\n" + tail,
         {}, 0},
        {"an object the cross-reference does not name",
         head + "{{xref}}trailer\n<</Size 2/Root 1 0 R>>\n{{startxref}}\n%%EOF\n2 0 obj\n" + image + "\nendobj\n", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = FillPdfTemplate(c.text).bytes;
        Load(bytes);
        ASSERT_TRUE(ReadLastTrailer());
        ScanForImages();
        EXPECT_EQ(images.images, c.replaced);
        EXPECT_EQ(images.unreplaced, 0);

        Load(bytes);
        pdf.ReplaceMode = ReplaceNone;
        ASSERT_TRUE(ReadLastTrailer());
        ScanForImages();
        std::string expected = bytes;
        for (int i = 0; i < c.renamed; ++i) expected.replace(expected.find("/Image") + 1, 5, "NoImg");
        EXPECT_EQ(Bytes(), expected);
        pdf.ReplaceMode = ReplaceGrayBox;
    }
}

// An image redefined in a later revision as something else is no longer an
// image: it is not replaced, and only renamed in the nothing mode.
TEST_F(ImageScan, OlderRevisionsAreNotReplaced) {
    const std::string image = "<</Subtype/Image/Width 1/Height 1/BitsPerComponent 8/ColorSpace/DeviceGray/Length 1>>\nstream\nx\nendstream";
    for (bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "stream" : "classic");
        std::string text = "%PDF-1.5\n{{object 1 0}}\n<</Type/Catalog>>\nendobj\n{{object 2 0}}\n" + image +
                           "\nendobj\n{{object 3 0}}\n" + image + "\nendobj\n";
        text += stream ? "{{xrefstream 4 /Root 1 0 R}}\n" : "{{xref}}trailer\n<</Size 4/Root 1 0 R>>\n";
        text += "{{startxref}}\n%%EOF\n{{object 2 0}}\n<</Subtype/Form/BBox[0 0 1 1]/Length 0>>\nstream\n\nendstream\nendobj\n";
        text += stream ? "{{xrefstream 5 /Root 1 0 R}}\n" : "{{xref}}trailer\n<</Size 4/Root 1 0 R/Prev {{prev}}>>\n";
        text += "{{startxref}}\n%%EOF\n";
        std::string bytes = FillPdfTemplate(text).bytes;
        Load(bytes);
        ASSERT_TRUE(ReadLastTrailer());
        EXPECT_FALSE(Facts().XrefRepaired);
        ScanForImages();
        EXPECT_EQ(images.images, std::vector<ObjectKey>{300000});

        Load(bytes);
        pdf.ReplaceMode = ReplaceNone;
        ASSERT_TRUE(ReadLastTrailer());
        ScanForImages();
        std::string expected = bytes;
        for (int i = 0; i < 2; ++i) expected.replace(expected.find("/Image") + 1, 5, "NoImg");
        EXPECT_EQ(Bytes(), expected);
        pdf.ReplaceMode = ReplaceGrayBox;
    }
}

// The nothing mode keeps the document's length: a longer spelling of Image
// becomes "NoImg" and blanks.
TEST_F(ImageScan, AnEscapedValueIsRenamedInItsOwnLength) {
    Load(WithObject("<</Subtyp#65 %c\n/Im#61ge/Width 1>>"));
    pdf.ReplaceMode = ReplaceNone;
    ASSERT_TRUE(ReadLastTrailer());
    ScanForImages();
    EXPECT_EQ(Bytes(), WithObject("<</Subtyp#65 %c\n/NoImg  /Width 1>>"));
}

TEST_F(ImageScan, AnUnclosedDictionaryOfACurrentObjectIsCounted) {
    std::string bytes = FillPdfTemplate(
        "%PDF-1.4\n{{object 1 0}}\n<</Type/Catalog>>\nendobj\n{{object 2 0}}\n<</Subtype/Image /Subtype/Image /Title(unclosed\n"
        "{{xref}}trailer\n<</Size 3/Root 1 0 R>>\n{{startxref}}\n%%EOF\n").bytes;
    Load(bytes);
    ASSERT_TRUE(ReadLastTrailer());
    ScanForImages();
    EXPECT_TRUE(images.images.empty());
    EXPECT_EQ(Marks(log).size(), 2u);
    EXPECT_EQ(images.unreplaced, 1);  // one object, two marks
}

TEST_F(ImageScan, NamesMayStraddleTheEndOfTheLoadedDocument) {
    Load("%PDF\n6 0 obj\n<</Subty");
    pdf.Buffer->Append("pe/Ima");
    pdf.Buffer->Append("ge>>stream\n\nendstream\n");
    doc = std::make_unique<DocumentState>();
    doc->found = ObjectWalk(*pdf.Buffer, false, pdf.OnLog).Walk({{5, true}});
    ScanForImages();
    EXPECT_EQ(images.images, std::vector<ObjectKey>{600000});
}

}  // namespace
