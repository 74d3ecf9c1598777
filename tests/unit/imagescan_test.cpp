// Finding image objects by the byte pattern "/Subtype" followed by "/Image".
#include <gtest/gtest.h>

#include "engine_support.h"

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

TEST_F(ImageScan, RecognisesExactlyTheSubtypeImagePattern) {
    struct Case {
        std::string dict;  // after a header line "1 0 obj"
        int marks;
    } cases[] = {
        {"<</Subtype /Image >>", 1},
        {"<</Subtype/Image>>", 1},
        {"<</Subtype\n/Image\n>>", 1},
        {"<</Subtype /Image>>", 1},
        {"<</Subtype 5 /Image >>", 1},    // whatever stands between key and value
        {"<</Subtype (x) /Image >>", 1},
        {"<</Subtype(x) /Image >>", 0},   // any other delimiter drops the key
        {"<</Subtype/ImageB >>", 0},
        {"<</Subtype/image >>", 0},
        {"<</SubType/Image >>", 0},
        {"<</Subtype<</Image >>", 0},     // "<" drops the key
        {"<</Subtype /Form /Image >>", 0},
        {"<</Subtype/Im#61ge >>", 0},
        {"<</Subtypes/Image >>", 0},
        {"<</XSubtype/Image >>", 0},
        // The slash that ends the value is not read again.
        {"<</Subtype/Image/Subtype/Image >>", 1},
        {"<</Subtype/Image /Subtype/Image >>", 2},
        {"(/Subtype /Image) ", 1},        // inside a string too
    };
    for (const Case& c : cases) {
        std::string text = "%PDF\n1 0 obj\n" + c.dict;
        Load(text);
        pdf.ScanForImages();
        EXPECT_EQ(Marks(log).size(), static_cast<std::size_t>(c.marks)) << c.dict;
        EXPECT_EQ(pdf.ImageObjects, std::vector<ObjectKey>(static_cast<std::size_t>(c.marks), 100000)) << c.dict;
    }
}

TEST_F(ImageScan, TheMarkIsTheByteThatEndsImage) {
    std::string text = "\n1 0 obj\n<</Type/XObject/Subtype/Image/Width 10>>";
    Load(text);
    pdf.ScanForImages();
    int32_t mark = static_cast<int32_t>(text.find("/Width"));
    EXPECT_EQ(log, (std::vector<std::string>{"Found image @ " + std::to_string(mark), "obj@5", "Number: 1#0",
                                             "object: 100000"}));
    EXPECT_EQ(pdf.ImageObjects, std::vector<ObjectKey>{100000});
}

TEST_F(ImageScan, KeysComeInFileOrderWithDuplicates) {
    std::string text =
        "%PDF\n4 0 obj\n<</Subtype/Image>>\nendobj\n30000 2 obj\n<</Subtype/Image>>\nendobj\n"
        "4 0 obj\n<</Subtype/Image>>\nendobj\n"
        "9 0 obj\n<<" + std::string(600, ' ') + "/Subtype/Image>>\nendobj\n"  // header too far back
        "endobj 5 0 obj\n<</Subtype/Image>>\nendobj\n"                                  // header not alone
        "/Subtype/Image";                                                              // name open at the end
    Load(text);
    pdf.ScanForImages();
    EXPECT_EQ(Marks(log).size(), 5u);
    EXPECT_EQ(pdf.ImageObjects, (std::vector<ObjectKey>{400000, 3000000002LL, 400000}));
}

TEST_F(ImageScan, NamesMayStraddleTheEndOfTheLoadedDocument) {
    Load("%PDF\n6 0 obj\n<</Subty");
    pdf.Buffer->Append("pe/Ima");
    pdf.Buffer->Append("ge>>\n");
    pdf.ScanForImages();
    EXPECT_EQ(pdf.ImageObjects, std::vector<ObjectKey>{600000});
}

TEST_F(ImageScan, WithoutReplacementRenamesInPlace) {
    std::string text =
        "%PDF\n1 0 obj\n<</Subtype/Image/W 1>>\nendobj\n2 0 obj\n<</Subtype /Image>>\nendobj\n"
        "<</Subtype/Form>>\n(/Subtype\n/Image)";
    Load(text);
    pdf.ReplaceMode = ReplaceNone;
    pdf.ScanForImages();
    std::string expected = text;
    for (std::size_t at = expected.find("/Image"); at != std::string::npos; at = expected.find("/Image", at))
        expected.replace(at + 1, 5, "NoImg");
    EXPECT_EQ(Bytes(), expected);
    EXPECT_TRUE(pdf.ImageObjects.empty());
    EXPECT_EQ(Marks(log).size(), 3u);
    EXPECT_EQ(log.size(), 3u);  // no object search without replacement

    // A renamed document has no marks left.
    log.clear();
    pdf.ScanForImages();
    EXPECT_TRUE(log.empty());
}

}  // namespace
