// The incremental update: replacement objects from the templates, then the
// cross-reference section in either style, byte for byte.
#include <gtest/gtest.h>

#include "output/ReplacementObjects.h"
#include "run/TrailerFacts.h"
#include "run/UpdateWriter.h"
#include "tests/unit/engine_support.h"

namespace {

// A key holds number * 100000 + generation, so 999900001 splits into 9999 and 1. A generation goes
// up to 65535 and therefore fits in the five low digits. The last two keys exceed 32 bits, which
// is why keys need a 64-bit type: 2147483647 * 100000 + 65535 is the largest number with the
// largest generation.
TEST(ObjectKeys, SplitBackIntoNumberAndGeneration) {
    EXPECT_EQ(TPdfText::ObjectKeyText(999900001), "9999 1");
    EXPECT_EQ(TPdfText::ObjectKeyText(1200003), "12 3");
    EXPECT_EQ(TPdfText::ObjectKeyText(3000000000LL), "30000 0");
    EXPECT_EQ(TPdfText::ObjectKeyText(214748364765535LL), "2147483647 65535");
}

// The search goes left to right and resumes after the text just inserted. So "aaa" with "aa" ->
// "b" gives "ba", and a replacement that contains the pattern itself is not expanded again, which
// would otherwise not end. The strings holding a NUL are built with an explicit length, since a
// plain literal would stop at the NUL.
TEST(ReplaceAllTest, ReplacesEveryOccurrenceWithoutOverlap) {
    struct Case {
        std::string text, pattern, replacement, result;
    } cases[] = {
        {"/SMask ${EXTRAOBJNR} R ${EXTRAOBJNR}", "${EXTRAOBJNR}", "9 0", "/SMask 9 0 R 9 0"},
        {"no placeholder", "${EXTRAOBJNR}", "9 0", "no placeholder"},
        {"", "${EXTRAOBJNR}", "9 0", ""},
        {"aaa", "aa", "b", "ba"},
        {std::string("a\0b", 3), "b", "c", std::string("a\0c", 3)},
        {"${EXTRAOBJNR}${EXTRAOBJNR}", "${EXTRAOBJNR}", "${EXTRAOBJNR}!", "${EXTRAOBJNR}!${EXTRAOBJNR}!"},
    };
    for (const Case& c : cases) EXPECT_EQ(TPdfText::ReplaceAll(c.text, c.pattern, c.replacement), c.result);
}

// Runs the two steps of the update separately, each with a new UpdateWriter. What one step leaves
// for the next travels through objects and offsets, which run in parallel: offsets[i] belongs to
// objects[i]. A test can therefore fill both by hand and call AppendXrefSection alone.
class Writer : public EngineTest {
protected:
    // A loaded document of n bytes ending in a line end, and templates in a
    // folder that stands for the executable's.
    void Start(std::size_t n = 100) {
        // The filler ends in a line end, so no extra one is inserted and the first thing appended
        // begins exactly at start.
        Load(std::string(n - 1, '%') + "\n");
        exeDir = dir.Root() + "/";
        // The letters G, T and M show in the output which template was used. The first two are
        // bare bodies that the writer wraps in "obj" and "endobj"; the third brings its own
        // header, with the placeholder as its object number.
        dir.Write("otherimg.dat", "<<G ${EXTRAOBJNR}>>\n");
        dir.Write("othertimg.dat", "<<T/SMask ${EXTRAOBJNR} R/A ${EXTRAOBJNR}>>\n");
        dir.Write("othertmsk.dat", "${EXTRAOBJNR} obj\n<<M>>\nendobj\n");
        start = pdf.Buffer->Size();
        // Tests that loop call Start once per case, so trailer facts, keys and offsets of the
        // previous case must go.
        doc = std::make_unique<DocumentState>();
        objects.clear();
        offsets.clear();
    }
    // The replacement objects as the run appends them (AppendReplacementObjects).
    void AppendReplacementObjects() {
        writer = std::make_unique<UpdateWriter>(*pdf.Buffer, *doc);
        // In transparent mode this call also adds the key of the extra object to objects, so the
        // section written later covers it too.
        writer->AppendReplacements(exeDir, pdf.ReplaceMode, objects);
        offsets = writer->Offsets();
    }
    // The section after them (AppendXrefSection).
    void AppendXrefSection() {
        writer = std::make_unique<UpdateWriter>(*pdf.Buffer, *doc);
        // The number passed here becomes the object number of the section itself when that is a
        // cross-reference stream.
        writer->AppendSection(objects, offsets, FirstUnusedNumber(doc->trailer, objects));
        offsets = writer->Offsets();
    }
    // What was appended since Start.
    std::string Appended() { return Bytes().substr(static_cast<std::size_t>(start)); }

    int32_t start = 0;
    std::unique_ptr<UpdateWriter> writer;
    std::vector<ObjectKey> objects;  // the objects appended, in order
    std::vector<int32_t> offsets;    // where each begins
    std::string exeDir;              // stands for the executable's folder
};

// Object 12 is listed twice and is written twice, each copy with its own offset: the list is
// followed as it stands, without removing duplicates. No extra object joins it in this mode.
TEST_F(Writer, GrayBoxObjectsKeepNumberAndGeneration) {
    Start();
    pdf.ReplaceMode = ReplaceGrayBox;
    doc->trailer.TrailerSize = 20;
    objects = {1200000, 700003, 1200000};
    AppendReplacementObjects();
    const std::string body = "<<G ${EXTRAOBJNR}>>\n";  // copied without placeholder processing
    std::string one = "12 0 obj\n" + body + "endobj\n", two = "7 3 obj\n" + body + "endobj\n";
    EXPECT_EQ(Appended(), one + two + one);
    EXPECT_EQ(objects, (std::vector<ObjectKey>{1200000, 700003, 1200000}));
    int32_t a = start, b = a + static_cast<int32_t>(one.size()), c = b + static_cast<int32_t>(two.size());
    EXPECT_EQ(offsets, (std::vector<int32_t>{a, b, c}));
}

TEST_F(Writer, TransparentObjectsReferToTheExtraObject) {
    Start();
    pdf.ReplaceMode = ReplaceTransparentGrayBox;
    doc->trailer.TrailerSize = 20;
    objects = {500000, 900000};
    AppendReplacementObjects();
    // The extra object takes the first unused number, generation 0.
    const std::string body = "<<T/SMask 20 0 R/A 20 0>>\n";
    std::string five = "5 0 obj\n" + body + "endobj\n", nine = "9 0 obj\n" + body + "endobj\n";
    EXPECT_EQ(Appended(), five + nine + "20 0 obj\n<<M>>\nendobj\n");
    EXPECT_EQ(objects, (std::vector<ObjectKey>{500000, 900000, 2000000}));
    // Each offset is the previous one plus the length of the text before it; the extra object
    // comes last, after the images that refer to it.
    int32_t a = start, b = a + static_cast<int32_t>(five.size()), c = b + static_cast<int32_t>(nine.size());
    EXPECT_EQ(offsets, (std::vector<int32_t>{a, b, c}));
}

// The number must be at least 1, at least /Size and above each listed image. With Size 20 and
// image 25 it is 26; with Size 0 and no image it is 1.
TEST_F(Writer, TheExtraObjectNumberIsFreeInTheDocument) {
    struct Case {
        int32_t size;
        std::vector<ObjectKey> images;
        std::string extra;
    } cases[] = {
        {20, {}, "20 0"},                  // no image: the extra object is still written
        {10000, {999900001}, "10000 0"},  // object 9999 is the document's own
        {20, {2500000}, "26 0"},           // an image numbered beyond Size (broken table)
        {0, {}, "1 0"},                    // object 0 heads the free list
    };
    for (const Case& c : cases) {
        Start();
        pdf.ReplaceMode = ReplaceTransparentGrayBox;
        doc->trailer.TrailerSize = c.size;
        objects = c.images;
        AppendReplacementObjects();
        // The extra key is appended last, so back() finds it even when the list began empty.
        EXPECT_EQ(TPdfText::ObjectKeyText(objects.back()), c.extra);
        EXPECT_TRUE(Appended().find(c.extra + " obj\n<<M>>") != std::string::npos) << c.extra;
    }
}

// An object header must start on a new line. After "%%EOF" a "\n" is added, so the object begins
// at start + 6; after a CR or LF nothing is added and it begins at start + 5.
TEST_F(Writer, TheFirstObjectBeginsALine) {
    for (std::string last : {"F", "\r", "\n"}) {
        Start();
        pdf.Buffer->Append("%%EO" + last);
        doc->trailer.TrailerSize = 5;
        objects = {100000};
        AppendReplacementObjects();
        std::string added = last == "F" ? "\n" : "";
        EXPECT_EQ(offsets[0], start + 5 + static_cast<int32_t>(added.size()));
        // The 8 is the length of "1 0 obj\n".
        EXPECT_EQ(Appended().substr(0, 5 + added.size() + 8), "%%EO" + last + added + "1 0 obj\n");
    }
}

TEST_F(Writer, MissingTemplatesEndTheRun) {
    for (int8_t mode : {ReplaceGrayBox, ReplaceTransparentGrayBox}) {
        for (const char* missing : {"otherimg.dat", "othertimg.dat", "othertmsk.dat"}) {
            Start();
            // Start has just written all three templates again, so exactly one is missing in each
            // round.
            std::remove(dir.Path(missing).c_str());
            pdf.ReplaceMode = mode;
            // Even with no object to replace, a missing template must raise the error.
            objects = {};
            std::string error = ErrorOf([&] { AppendReplacementObjects(); });
            // Transparent mode needs all three files, otherimg.dat included, while the gray box
            // mode needs just that one.
            bool needed = mode == ReplaceTransparentGrayBox || std::string(missing) == "otherimg.dat";
            // rfind with position 0 tests for a prefix; the text after it is left unchecked.
            if (needed)
                EXPECT_EQ(error.rfind("Cannot open file \"" + dir.Path(missing) + "\". ", 0), 0u) << error;
            else
                EXPECT_EQ(error, "(no exception)");
        }
    }
}

TEST_F(Writer, ClassicTableAsInTheExample) {
    // The size puts the section at 123800, the value expected after startxref. The two offsets are
    // set by hand and lie inside the filler; no object is really there.
    Start(123800);
    doc->trailer.XrefIsStream = false;
    doc->trailer.XrefOffset = 116;
    doc->trailer.TrailerSize = 20;
    doc->trailer.RootRef = "1 0 R";
    objects = {500000, 900000};
    offsets = {123456, 123789};
    AppendXrefSection();
    // Each object gets a subsection of its own, and each entry is 20 bytes long including its CR
    // LF. /Size stays 20 because both numbers lie below it.
    EXPECT_EQ(Appended(),
              "xref\r\n"
              "5 1\r\n"
              "0000123456 00000 n\r\n"
              "9 1\r\n"
              "0000123789 00000 n\r\n"
              "trailer\r\n"
              "<<\r\n"
              "/Prev 116\r\n"
              "/Root 1 0 R\r\n"
              "/Size 20\r\n"
              ">>\r\n"
              "startxref\r\n"
              "123800\r\n"
              "%%EOF\r\n");
    // The new writer appended no object of its own, so its offset list is empty.
    EXPECT_TRUE(offsets.empty());
}

TEST_F(Writer, CrossReferenceStreamAsInTheExample) {
    Start(123800);
    doc->trailer.XrefIsStream = true;
    doc->trailer.XrefOffset = 116;
    doc->trailer.TrailerSize = 20;
    doc->trailer.RootRef = "1 0 R";
    objects = {500000, 900000};
    offsets = {123456, 123789};
    AppendXrefSection();
    // 123800 = 0x0001E398
    const std::string rows("\x01\x00\x01\xE2\x40\x00\x00"
                           "\x01\x00\x01\xE3\x8D\x00\x00"
                           "\x01\x00\x01\xE3\x98\x00\x00",
                           21);
    // The stream is itself object 20, the first unused number, and lists itself in the last row
    // with its own offset, 123800. That raises /Size to 21. Three rows of 1 + 4 + 2 bytes make
    // /Length 21; 123456 is stored as 00 01 E2 40, most significant byte first.
    EXPECT_EQ(Appended(),
              "20 0 obj\r\n"
              "<<\r\n"
              "/Type/XRef\r\n"
              "/W[1 4 2]\r\n"
              "/Root 1 0 R\r\n"
              "/Prev 116\r\n"
              "/Length 21\r\n"
              "/Size 21\r\n"
              "/Index [5 1 9 1 20 1]\r\n"
              ">>\r\n"
              "stream\r\n" +
                  rows +
                  "endstream\r\n"
                  "endobj\r\n"
                  "startxref\r\n"
                  "123800\r\n"
                  "%%EOF\r\n");
}

// Subsections follow the order of the list, unsorted: 12 comes before 9 in the last case. There
// the stream takes number 13, since image 12 lies beyond Size 9, and /Size becomes 14. The offset
// 0x01020304 has four different bytes, so a wrong byte order would show.
TEST_F(Writer, EdgeCasesOfBothStyles) {
    struct Case {
        bool stream;
        int32_t size;
        std::vector<ObjectKey> images;
        std::vector<int32_t> offsets;
        std::string info, id;
        std::string section;  // up to, not including, the startxref line
    } cases[] = {
        {false, 9, {700003}, {7}, "", "",
         "xref\r\n7 1\r\n0000000007 00003 n\r\ntrailer\r\n<<\r\n/Prev 116\r\n/Root 1 0 R\r\n/Size 9\r\n>>\r\n"},
        // A section needs a subsection: without objects it repeats the free entry 0.
        {false, 9, {}, {}, "", "",
         "xref\r\n0 1\r\n0000000000 65535 f\r\ntrailer\r\n<<\r\n/Prev 116\r\n/Root 1 0 R\r\n/Size 9\r\n>>\r\n"},
        // /Size covers every object defined; /Info and /ID are repeated.
        {false, 9, {1200000, 3000000000LL}, {10, 20}, "3 0 R", "[<AA><BB>]",
         "xref\r\n12 1\r\n0000000010 00000 n\r\n30000 1\r\n0000000020 00000 n\r\n"
         "trailer\r\n<<\r\n/Prev 116\r\n/Root 1 0 R\r\n/Size 30001\r\n/Info 3 0 R\r\n/ID [<AA><BB>]\r\n>>\r\n"},
        {true, 9, {}, {}, "", "",
         "9 0 obj\r\n<<\r\n/Type/XRef\r\n/W[1 4 2]\r\n/Root 1 0 R\r\n/Prev 116\r\n/Length 7\r\n/Size 10\r\n"
         "/Index [9 1]\r\n>>\r\nstream\r\n" + std::string("\x01\x00\x00\x03\xE8\x00\x00", 7) +
             "endstream\r\nendobj\r\n"},
        {true, 9, {1200003, 900000}, {0x01020304, 5}, "3 0 R", "[(a)(b)]",
         "13 0 obj\r\n<<\r\n/Type/XRef\r\n/W[1 4 2]\r\n/Root 1 0 R\r\n/Prev 116\r\n/Length 21\r\n/Size 14\r\n"
         "/Index [12 1 9 1 13 1]\r\n/Info 3 0 R\r\n/ID [(a)(b)]\r\n>>\r\nstream\r\n" +
             std::string("\x01\x01\x02\x03\x04\x00\x03\x01\x00\x00\x00\x05\x00\x00\x01\x00\x00\x03\xE8\x00\x00", 21) +
             "endstream\r\nendobj\r\n"},
    };
    for (const Case& c : cases) {
        Start(1000);
        doc->trailer.XrefIsStream = c.stream;
        doc->trailer.XrefOffset = 116;
        doc->trailer.TrailerSize = c.size;
        doc->trailer.RootRef = "1 0 R";
        doc->trailer.InfoRef = c.info;
        doc->trailer.IdText = c.id;
        objects = c.images;
        offsets = c.offsets;
        AppendXrefSection();
        // The section begins where the 1000 bytes of filler end, whatever offsets the case lists.
        // The stream cases hold the same value in their last row, as 00 00 03 E8.
        EXPECT_EQ(Appended(), c.section + "startxref\r\n1000\r\n%%EOF\r\n");
    }
}

}  // namespace
