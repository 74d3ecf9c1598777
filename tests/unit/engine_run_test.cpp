// Whole runs on hand-written documents (tests/fixtures/*.in) in every mode,
// with the template files that ship beside the executable. Where qpdf,
// poppler and mupdf are installed, the outputs are also checked with them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>

#include "common/Settings.h"
#include "platform/memory/MemoryRegistry.h"
#include "run/EngineTexts.h"
#include "tests/unit/engine_support.h"
#include "tests/unit/pdf_template.h"

namespace {

struct Entry {
    long number, generation, offset;
};

// The entries of the last cross-reference section of a document this program
// wrote, in order (offsets as written: from "%PDF-"), and the text of its
// trailer or stream dictionary.
std::vector<Entry> LastSection(const std::string& pdf, std::string& dict) {
    std::size_t at = pdf.rfind("startxref\r\n");
    long section = std::stol(pdf.substr(at + 11)) + static_cast<long>(pdf.find("%PDF-"));
    std::vector<Entry> entries;
    if (pdf.compare(static_cast<std::size_t>(section), 6, "xref\r\n") == 0) {
        std::size_t p = static_cast<std::size_t>(section) + 6;
        while (pdf.compare(p, 7, "trailer") != 0) {
            std::size_t eol = pdf.find("\r\n", p);
            long number = std::stol(pdf.substr(p, eol - p));
            p = eol + 2;
            entries.push_back({number, std::stol(pdf.substr(p + 11, 5)), std::stol(pdf.substr(p, 10))});
            p += 20;
        }
        dict = pdf.substr(p, pdf.find(">>\r\n", p) + 2 - p);
        return entries;
    }
    std::size_t open = pdf.find("<<", static_cast<std::size_t>(section));
    dict = pdf.substr(open, pdf.find(">>\r\n", open) + 2 - open);
    std::size_t index = dict.find("/Index [") + 8;
    std::istringstream numbers(dict.substr(index, dict.find(']', index) - index));
    std::size_t row = pdf.find("stream\r\n", open) + 8;
    for (long number, count; numbers >> number >> count; row += 7) {
        auto byte = [&](std::size_t i) { return static_cast<long>(static_cast<unsigned char>(pdf[row + i])); };
        entries.push_back({number, byte(5) << 8 | byte(6), byte(1) << 24 | byte(2) << 16 | byte(3) << 8 | byte(4)});
    }
    return entries;
}

bool ToolsInstalled() {
    return std::system("command -v qpdf >/dev/null && command -v pdftoppm >/dev/null && "
                       "command -v mutool >/dev/null && command -v pdfimages >/dev/null") == 0;
}

// Runs a shell command; its standard output, and its errors unless dropped.
std::string Shell(const std::string& command, bool errors = true) {
    std::string out;
    FILE* pipe = popen((command + (errors ? " 2>&1" : " 2>/dev/null")).c_str(), "r");
    char buf[4096];
    for (std::size_t n; pipe && (n = fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    if (pipe) pclose(pipe);
    return out;
}

// A page rendered in gray at 72 dpi: one byte per point, rows from the top.
struct GrayPage {
    int width = 0, height = 0;
    std::string pixels;
    // The rows and columns of the rectangle [x, x + w) x [y, y + h) in PDF
    // space (origin at the bottom left).
    std::string Crop(int x, int y, int w, int h) const {
        std::string part;
        for (int row = height - y - h; row < height - y; ++row)
            if (row >= 0 && row < height && x + w <= width)
                part += pixels.substr(static_cast<std::size_t>(row * width + x), static_cast<std::size_t>(w));
        return part;
    }
};

GrayPage ReadPgm(const std::string& path) {
    GrayPage page;
    std::string bytes = ReadFile(path);
    std::istringstream head(bytes);
    std::string magic;
    int maximum = 0;
    head >> magic >> page.width >> page.height >> maximum;
    if (magic != "P5" || !head) return page;
    page.pixels = bytes.substr(static_cast<std::size_t>(head.tellg()) + 1);
    return page;
}

class EngineRun : public WholeRunTest {
protected:
    // Runs the program's run object on bytes; the output's bytes, or "" when
    // none was written.
    std::string RunOn(const std::string& bytes, int8_t mode, const std::string& name = "out.pdf") {
        input = dir.Write("in.pdf", bytes);
        output = dir.Path(name);
        std::filesystem::remove(output);
        StoreMode(mode);
        TPdfText run;
        run.InputPath = input;
        run.OutputPath = output;
        run.Run();
        EXPECT_EQ(run.Buffer, nullptr);
        return std::filesystem::exists(output) ? ReadFile(output) : std::string();
    }

    std::string input, output;
};

const std::string GrayTemplate = ReadFile(std::string(VELTRUM_SOURCE_DIR) + "/data/otherimg.dat");

TEST_F(EngineRun, GrayBoxRedefinesEveryImageObject) {
    struct Case {
        const char* fixture;
        std::vector<long> images;  // in file order
        const char* id;
    } cases[] = {
        {"images", {5, 6, 7, 8}, "/ID [<00112233445566778899AABBCCDDEEFF><00112233445566778899AABBCCDDEEFF>]"},
        {"images-xrefstream", {5}, "/ID [<00112233445566778899AABBCCDDEEFF><FFEEDDCCBBAA99887766554433221100>]"},
    };
    for (const Case& c : cases) {
        FilledPdf in = LoadPdfFixture(c.fixture);
        std::string out = RunOn(in.bytes, ReplaceGrayBox);
        ASSERT_GT(out.size(), in.bytes.size()) << c.fixture;
        EXPECT_EQ(out.substr(0, in.bytes.size()), in.bytes) << "the input is kept as it was";

        std::string dict;
        std::vector<Entry> entries = LastSection(out, dict);
        bool stream = in.bytes.find("/Type/XRef") != std::string::npos;
        long highest = in.objects.rbegin()->first;
        ASSERT_EQ(entries.size(), c.images.size() + (stream ? 1 : 0)) << c.fixture;
        for (std::size_t i = 0; i < c.images.size(); ++i) {
            const Entry& e = entries[i];
            EXPECT_EQ(e.number, c.images[i]);
            EXPECT_EQ(e.generation, 0);
            std::string header = std::to_string(e.number) + " 0 obj\n";
            EXPECT_EQ(out.substr(static_cast<std::size_t>(e.offset), header.size() + GrayTemplate.size() + 7),
                      header + GrayTemplate + "endobj\n");
        }
        if (stream) {
            EXPECT_EQ(entries.back().number, highest + 1) << "the stream object takes the first free number";
            std::string header = std::to_string(highest + 1) + " 0 obj\r\n";
            EXPECT_EQ(out.compare(static_cast<std::size_t>(entries.back().offset), header.size(), header), 0);
            EXPECT_NE(dict.find("/Size " + std::to_string(highest + 2) + "\r\n"), std::string::npos) << dict;
        } else {
            EXPECT_NE(dict.find("/Size " + std::to_string(highest + 1) + "\r\n"), std::string::npos) << dict;
        }
        EXPECT_NE(dict.find("/Prev " + std::to_string(in.sections.back()) + "\r\n"), std::string::npos) << dict;
        EXPECT_NE(dict.find("/Root 1 0 R\r\n"), std::string::npos) << dict;
        EXPECT_NE(dict.find("/Info "), std::string::npos) << dict;
        EXPECT_NE(dict.find(std::string(c.id) + "\r\n"), std::string::npos) << dict;
        EXPECT_TRUE(boxes.empty());
    }
}

TEST_F(EngineRun, TransparentBoxesShareOneExtraObject) {
    FilledPdf in = LoadPdfFixture("images");
    std::string out = RunOn(in.bytes, ReplaceTransparentGrayBox);
    std::string dict;
    std::vector<Entry> entries = LastSection(out, dict);
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries.back().number, 11);  // the trailer's Size
    EXPECT_EQ(entries.back().generation, 0);
    EXPECT_EQ(out.compare(static_cast<std::size_t>(entries.back().offset), 9, "11 0 obj\n"), 0);
    for (std::size_t i = 0; i < 4; ++i) {
        std::size_t body = static_cast<std::size_t>(entries[i].offset);
        EXPECT_NE(out.substr(body, out.find("endobj", body) - body).find("/SMask 11 0 R"), std::string::npos);
    }
    EXPECT_NE(dict.find("/Size 12\r\n"), std::string::npos) << dict;
    EXPECT_EQ(out.find("${EXTRAOBJNR}"), std::string::npos);
}

TEST_F(EngineRun, NothingModeOnlyRenamesTheSubtypes) {
    for (const char* fixture : {"images", "images-xrefstream"}) {
        FilledPdf in = LoadPdfFixture(fixture);
        std::string out = RunOn(in.bytes, ReplaceNone);
        ASSERT_EQ(out.size(), in.bytes.size());
        std::string expected = std::regex_replace(in.bytes, std::regex("/Subtype( ?)/Image"), "/Subtype$1/NoImg");
        EXPECT_EQ(out, expected) << fixture;
        EXPECT_NE(out, in.bytes);
    }
}

TEST_F(EngineRun, AnInputWithoutFinalLineEndGetsOne) {
    FilledPdf in = LoadPdfFixture("images");
    std::string bytes = in.bytes.substr(0, in.bytes.find_last_not_of("\r\n") + 1);
    std::string out = RunOn(bytes, ReplaceGrayBox);
    EXPECT_EQ(out.compare(0, bytes.size() + 9, bytes + "\n5 0 obj\n"), 0);
    std::string dict;
    EXPECT_EQ(LastSection(out, dict)[0].offset, static_cast<long>(bytes.size() + 1));
}

TEST_F(EngineRun, RefusedDocumentsLeaveNoOutput) {
    FilledPdf in = LoadPdfFixture("images");
    struct Case {
        std::string from, to;
        const char* message;
    } cases[] = {
        {"/Root 1 0 R/Info", "/Root 1 0 R/Encrypt 9 0 R/Info", engine_texts::EncryptedText},
        {"/Root 1 0 R/Info", "/Info", engine_texts::NoRootText},
    };
    for (const Case& c : cases) {
        boxes.clear();
        std::string bytes = in.bytes;
        std::size_t at = bytes.rfind(c.from);
        bytes.replace(at, c.from.size(), c.to);
        for (int8_t mode : {ReplaceGrayBox, ReplaceTransparentGrayBox}) {
            EXPECT_EQ(RunOn(bytes, mode), "") << c.to;
            EXPECT_EQ(ReadFile(input), bytes) << "the input is never changed";
        }
        EXPECT_EQ(boxes, std::vector<std::string>(
                             2, TPdfText::ReplaceAll(c.message, engine_texts::FilePlaceholder, input)));
        // The nothing mode reads no trailer and refuses nothing.
        EXPECT_EQ(RunOn(bytes, ReplaceNone).size(), bytes.size()) << c.to;
        std::filesystem::remove(output);
    }
    EXPECT_EQ(dir.Entries(), 1u) << "no temporary file left behind";
}

// A last trailer whose /Size is missing or no number: the numbers the
// cross-reference names tell which are free, and the update gets a sound /Size.
TEST_F(EngineRun, ATrailerWithoutAUsableSizeIsUpdated) {
    for (bool streamStyle : {false, true}) {
        for (const std::string size : {"/Size (h)", "/Count 9"}) {
            SCOPED_TRACE(size + (streamStyle ? ", stream style" : ", classic style"));
            FilledPdf in = LoadPdfFixture("literal-mark", streamStyle);
            std::string bytes = in.bytes;
            std::smatch found;
            std::string tail = bytes.substr(static_cast<std::size_t>(in.sections.back()));
            ASSERT_TRUE(std::regex_search(tail, found, std::regex("/Size \\d+")));
            bytes.replace(static_cast<std::size_t>(in.sections.back() + found.position(0)),
                          static_cast<std::size_t>(found.length(0)), size);
            boxes.clear();
            std::string out = RunOn(bytes, ReplaceGrayBox);
            EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0]);
            ASSERT_GT(out.size(), bytes.size());
            std::string dict;
            LastSection(out, dict);
            // Above every number in use. A cross-reference stream without
            // /Size cannot be read: the update then lists every object.
            EXPECT_NE(dict.find("/Size " + std::to_string(in.objects.rbegin()->first + 1) + "\r\n"),
                      std::string::npos)
                << dict;
            EXPECT_EQ(dict.find("/Prev") == std::string::npos, streamStyle) << dict;
            if (ToolsInstalled()) {
                std::string check = Shell("qpdf --check '" + output + "'");
                EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
            }
        }
    }
}

// A damaged cross-reference and a corrupted "endstream": the repair keeps
// every object a repairing reader finds, and a stream whose /Length misses
// its "endstream" is defined again with the right length, its bytes the same.
TEST_F(EngineRun, ARepairKeepsEveryObjectAndMendsStreamLengths) {
    FilledPdf in = LoadPdfFixture("damaged-streams");
    std::string bytes = in.bytes;
    bytes[bytes.find("endstream", static_cast<std::size_t>(in.objects[4])) + 7] = '\xa7';
    bytes = bytes.substr(0, bytes.rfind("startxref")) + "startxref\n9\n%%EOF\n";
    std::string out = RunOn(bytes, ReplaceGrayBox);
    ASSERT_GT(out.size(), bytes.size());
    EXPECT_TRUE(boxes.empty());
    // The update's complete table: the objects in use and where they are.
    std::map<long, long> listed;
    std::size_t at = out.rfind("xref\r\n0 ");
    ASSERT_NE(at, std::string::npos);
    const long count = std::stol(out.substr(at + 8));
    std::size_t row = out.find("\r\n", at + 8) + 2;
    for (long n = 0; n < count; ++n, row += 20)
        if (out[row + 17] == 'n') listed[n] = std::stol(out.substr(row, 10));
    EXPECT_EQ(listed.size(), 8u);
    for (int n : {1, 2, 3, 4, 5, 7, 9})
        EXPECT_EQ(out.compare(static_cast<std::size_t>(listed[n]), std::to_string(n).size() + 6, std::to_string(n) + " 0 obj"), 0)
            << n;
    // Object 6 is the image, replaced; object 7 mended: the same bytes, the right /Length.
    EXPECT_GE(listed[6], static_cast<long>(bytes.size()));
    ASSERT_GE(listed[7], static_cast<long>(bytes.size()));
    const std::size_t from = static_cast<std::size_t>(in.objects[7]);
    const std::size_t dataStart = bytes.find("stream\n", from) + 7;
    const std::size_t dataEnd = bytes.find("\nendstream", dataStart);
    const std::string data = bytes.substr(dataStart, dataEnd - dataStart);
    const std::string mended = "7 0 obj\n<</Filter/ASCIIHexDecode/Length " + std::to_string(data.size()) +
                               ">>\nstream\n" + data + "\nendstream\nendobj\n";
    EXPECT_EQ(out.substr(static_cast<std::size_t>(listed[7]), mended.size()), mended);
    if (!ToolsInstalled()) return;
    // Every object qpdf's own repair of the input finds is listed.
    const std::string damaged = dir.Write("damaged.pdf", bytes);
    std::istringstream xref(Shell("qpdf --show-xref '" + damaged + "'", false));
    int found = 0;
    for (std::string line; std::getline(xref, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, std::regex("^(\\d+)/0: uncompressed"))) continue;
        ++found;
        EXPECT_EQ(listed.count(std::stol(m[1])), 1u) << line;
    }
    EXPECT_EQ(found, 8);
    EXPECT_NE(Shell("pdftotext '" + output + "' -", false).find("Second"), std::string::npos);
    EXPECT_EQ(Shell("qpdf --check '" + output + "' | grep -c 'object 7 0'", false), "0\n");
}

TEST_F(EngineRun, DocumentsOf2GiBOrMoreAreRefused) {
    input = dir.Write("big.pdf", "");
    std::filesystem::resize_file(input, 2147483648ULL);  // sparse: takes no space
    TPdfText run;
    run.InputPath = input;
    run.OutputPath = dir.Path("out.pdf");
    std::string error;
    try {
        run.Run();
    } catch (const Exception& e) {
        error = e.Message();
    }
    EXPECT_NE(error.find("2 GiB"), std::string::npos) << error;
    EXPECT_EQ(run.Buffer, nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("out.pdf")));
}

TEST_F(EngineRun, OutputsPassTheCheckersAndShowNoImage) {
    if (!ToolsInstalled()) GTEST_SKIP() << "qpdf, poppler-utils or mupdf-tools not installed";
    struct Case {
        const char* fixture;
        int kept;  // images that stay as they were (see the fixture)
    } cases[] = {{"images", 0}, {"images-xrefstream", 0}, {"smask-kept-parent", 0}};
    for (const Case& c : cases) {
        const char* fixture = c.fixture;
        FilledPdf in = LoadPdfFixture(fixture);
        for (int8_t mode : {ReplaceGrayBox, ReplaceTransparentGrayBox, ReplaceNone}) {
            std::string name = std::string(fixture) + "-" + std::to_string(mode) + ".pdf";
            std::string out = RunOn(in.bytes, mode, name);
            ASSERT_FALSE(out.empty());
            std::string where = name + " ";
            std::string check = Shell("qpdf --check '" + output + "'");
            EXPECT_EQ(check.find("WARNING"), std::string::npos) << where << check;
            EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << where << check;
            // Every page draws with no complaint the input did not give; the
            // renamed subtype of the nothing mode is the one expected.
            auto poppler = [&](const std::string& file) {
                return Shell("pdftoppm -r 10 -png '" + file + "' '" + dir.Path("p") + "'");
            };
            auto mupdf = [&](const std::string& file) {
                return Shell("mutool draw -q -r 10 -o '" + dir.Path("m%d.png") + "' '" + file + "'");
            };
            std::string popplerOut = poppler(output), mupdfOut = mupdf(output);
            if (mode == ReplaceNone) {
                popplerOut = std::regex_replace(popplerOut, std::regex(".*Unknown XObject subtype 'NoImg'\n"), "");
                mupdfOut = std::regex_replace(mupdfOut, std::regex(".*(unknown subtype: 'NoImg'|repeated [0-9]+ times).*\n"), "");
            }
            // A transparent box used as another image's soft mask brings
            // its own soft mask along, which mupdf notes and ignores.
            if (mode == ReplaceTransparentGrayBox && c.kept > 0)
                mupdfOut = std::regex_replace(mupdfOut, std::regex("warning: Ignoring recursive image soft mask\n"), "");
            EXPECT_EQ(popplerOut, poppler(input)) << where;
            EXPECT_EQ(mupdfOut, mupdf(input)) << where;
            std::string list = Shell("pdfimages -list '" + output + "'", false);
            std::istringstream lines(list);
            std::string line;
            std::getline(lines, line);
            std::getline(lines, line);
            int images = 0, others = 0;
            while (std::getline(lines, line)) {
                ++images;
                if (!std::regex_search(line, std::regex(R"((image|smask) +1 +1 +gray +1 +8 +image)"))) ++others;
            }
            EXPECT_EQ(images > 0, mode != ReplaceNone) << where << list;
            EXPECT_EQ(others, mode == ReplaceNone ? 0 : c.kept) << where << list;
            EXPECT_EQ(Shell("pdftotext '" + output + "' -", false), Shell("pdftotext '" + input + "' -", false)) << where;
        }
    }
}

TEST_F(EngineRun, GlyphImagesOfType3FontsStayText) {
    if (!ToolsInstalled()) GTEST_SKIP() << "qpdf, poppler-utils or mupdf-tools not installed";
    // Each page draws the photo in [110, 190] x [110, 190] and the glyphs "ab"
    // in [10, 90] x [20, 60]; packed, qpdf has put the font and its resources
    // into object streams.
    struct Case {
        const char* fixture;
        bool packed;
    } cases[] = {{"type3-glyphs", false}, {"type3-glyphs", true}, {"type3-glyphs-form", false}, {"type3-glyphs-form", true}};
    for (const Case& c : cases) {
        std::string bytes = LoadPdfFixture(c.fixture).bytes;
        if (c.packed) {
            Shell("qpdf --object-streams=generate '" + dir.Write("plain.pdf", bytes) + "' '" + dir.Path("packed.pdf") + "'");
            bytes = ReadFile(dir.Path("packed.pdf"));
            ASSERT_EQ(bytes.find("/Type3"), std::string::npos) << c.fixture << ": the font stands in plain view";
        }
        for (int8_t mode : {ReplaceGrayBox, ReplaceTransparentGrayBox, ReplaceNone}) {
            std::string name = std::string(c.fixture) + (c.packed ? "-packed-" : "-") + std::to_string(mode) + ".pdf";
            std::string out = RunOn(bytes, mode, name);
            ASSERT_FALSE(out.empty()) << name;
            std::string check = Shell("qpdf --check '" + output + "'");
            EXPECT_EQ(check.find("WARNING"), std::string::npos) << name << check;

            // Only the photo is replaced or renamed.
            if (mode == ReplaceNone) {
                EXPECT_EQ(out.size(), bytes.size()) << name;
                EXPECT_EQ(std::regex_replace(out, std::regex("NoImg"), "Image"), bytes) << name;
                EXPECT_EQ(out.find("NoImg"), out.rfind("NoImg")) << name;
            } else {
                std::string dict;
                std::vector<Entry> entries = LastSection(out, dict);
                std::size_t added = (dict.find("XRef") != std::string::npos ? 1 : 0) +
                                    (mode == ReplaceTransparentGrayBox ? 1 : 0);
                EXPECT_EQ(entries.size(), 1 + added) << name;
                if (!c.packed && !entries.empty()) {
                    EXPECT_EQ(entries[0].number, 5) << name;
                }
            }

            // The glyphs draw as before, in both readers; the photo does not.
            std::string renders[][2] = {
                {"pdftoppm -r 72 -gray -singlefile '" + input + "' '" + dir.Path("pi") + "'",
                 "pdftoppm -r 72 -gray -singlefile '" + output + "' '" + dir.Path("po") + "'"},
                {"mutool draw -q -r 72 -c gray -o '" + dir.Path("mi.pgm") + "' '" + input + "'",
                 "mutool draw -q -r 72 -c gray -o '" + dir.Path("mo.pgm") + "' '" + output + "'"},
            };
            const char* files[][2] = {{"pi.pgm", "po.pgm"}, {"mi.pgm", "mo.pgm"}};
            for (int r = 0; r < 2; ++r) {
                Shell(renders[r][0], false);
                Shell(renders[r][1], false);
                GrayPage before = ReadPgm(dir.Path(files[r][0])), after = ReadPgm(dir.Path(files[r][1]));
                ASSERT_EQ(before.width, 200) << name << " " << renders[r][0];
                std::string glyphs = before.Crop(10, 20, 80, 40);
                EXPECT_NE(glyphs.find_first_not_of('\xFF'), std::string::npos) << name << ": no glyph drawn";
                // Compared as booleans: a failure would print thousands of pixels.
                EXPECT_TRUE(after.Crop(10, 20, 80, 40) == glyphs) << name << ": glyphs changed, " << renders[r][1];
                EXPECT_FALSE(after.Crop(110, 110, 80, 80) == before.Crop(110, 110, 80, 80))
                    << name << ": the photo stayed, " << renders[r][1];
            }
            std::string text = Shell("pdftotext '" + output + "' -", false);
            EXPECT_EQ(text, Shell("pdftotext '" + input + "' -", false)) << name;
            EXPECT_NE(text.find("ab"), std::string::npos) << name;
        }
    }
}

}  // namespace

namespace {

// The byte changes a document may meet on its way to the user.
std::string Junk(const std::string& pdf) { return "HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\n\r\n" + pdf; }
std::string NulPadding(const std::string& pdf) { return pdf + std::string(2048, '\0'); }
std::string Html(const std::string& pdf) { return pdf + "\n\n<html><body>Download complete</body></html>\n"; }
// The last startxref 3 bytes before its section.
std::string StartxrefShifted(const std::string& pdf) {
    std::size_t at = pdf.rfind("startxref\n") + 10;
    std::size_t end = pdf.find('\n', at);
    return pdf.substr(0, at) + std::to_string(std::stol(pdf.substr(at, end - at)) - 3) + pdf.substr(end);
}
std::string EncryptAfterName(const std::string& pdf) {
    std::string out = pdf;
    std::size_t at = out.rfind("/Root 1 0 R");
    return out.replace(at, 11, "/Root 1 0 R/Type /X/Encrypt 8 0 R");
}
std::string Emptied(const std::string&) { return ""; }

}  // namespace

// Inline pictures, scans through forms and a turned text layer, whole runs
// in both cross-reference styles: the warnings name the pages, and the
// outputs draw no inline picture and pass the checkers.
TEST_F(EngineRun, InlinePicturesGoAndTheWarningsNameThePages) {
    const bool tools = ToolsInstalled();
    const auto line = [&](const char* pages, const char* text, const char* count = "") {
        return TPdfText::ReplaceAll(
            TPdfText::ReplaceAll(TPdfText::ReplaceAll(text, engine_texts::PagesPlaceholder, pages),
                                 engine_texts::CountPlaceholder, count),
            engine_texts::FilePlaceholder, input);
    };
    for (bool streamStyle : {false, true}) {
        const std::string in = LoadPdfFixture("inline-pictures", streamStyle).bytes;
        for (int8_t mode : {ReplaceGrayBox, ReplaceTransparentGrayBox, ReplaceNone}) {
            SCOPED_TRACE(std::to_string(mode) + (streamStyle ? ", cross-reference stream" : ", table"));
            boxes.clear();
            const std::string out = RunOn(in, mode);
            ASSERT_FALSE(out.empty());
            std::string expected = line("5", engine_texts::PicturePagesText.one);
            if (mode == ReplaceGrayBox) expected += "\n" + line("4", engine_texts::BoxOverTextPagesText.one);
            if (mode == ReplaceNone)
                expected += "\n" +
                            line(
                                "2\xE2\x80\x93"
                                "4",
                                engine_texts::HiddenTextPagesText.several) +
                            "\n" + line("1", engine_texts::InlinePicturesText.one, "5 pictures");
            EXPECT_EQ(boxes, std::vector<std::string>{expected});
            if (!tools) continue;
            const std::string check = Shell("qpdf --check " + output);
            EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
            EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
            // The page draws the glyph form too: its mask alone stays in the gray box modes.
            const std::string images = Shell("pdfimages -list " + output);
            std::size_t inline_ = 0;
            for (std::size_t at = images.find("[inline]"); at != std::string::npos;
                 at = images.find("[inline]", at + 1))
                ++inline_;
            if (mode == ReplaceNone)
                EXPECT_GT(inline_, 1u) << images;
            else
                EXPECT_EQ(inline_, 1u) << images;
            EXPECT_EQ(Shell("pdftotext " + input + " -", false), Shell("pdftotext " + output + " -", false));
        }
    }
}

// Each fault found on documents of real producers, as a small fixture, in
// both cross-reference styles: what is replaced, what is renamed, and that the
// outputs keep text and metadata and pass the checkers.
TEST_F(EngineRun, PagesWhoseContentCannotBeReadAreNamedInTheWarning) {
    // Two pages hide any text in streams that cannot be decoded; one more is
    // a bare picture.
    const std::string in = LoadPdfFixture("scan-unread").bytes;
    const auto line = [&](const char* pages, const char* text) {
        return TPdfText::ReplaceAll(TPdfText::ReplaceAll(text, engine_texts::PagesPlaceholder, pages),
                                    engine_texts::FilePlaceholder, input);
    };
    for (int8_t mode : {ReplaceGrayBox, ReplaceTransparentGrayBox, ReplaceNone}) {
        SCOPED_TRACE(static_cast<int>(mode));
        boxes.clear();
        const std::string out = RunOn(in, mode);
        ASSERT_FALSE(out.empty());
        // The streams stay as they are: nothing but the picture is redefined.
        for (const char* stream : {"\n7 0 obj", "\n8 0 obj", "\n9 0 obj", "\n10 0 obj"})
            EXPECT_EQ(out.find(stream, in.size()), std::string::npos) << stream;
        std::string expected = line("4", engine_texts::PicturePagesText.one);
        // Only the modes that edit pages tell of those they could not edit.
        if (mode != ReplaceNone) expected += "\n" + line("1, 3", engine_texts::UnreadContentPagesText.several);
        EXPECT_EQ(boxes, std::vector<std::string>{expected});
    }
}

TEST_F(EngineRun, EachFaultOfTheLexicalDesignIsGone) {
    const bool tools = ToolsInstalled();
    if (!tools) std::cout << "note: qpdf, poppler-utils or mupdf-tools not installed; outputs are not checked\n";
    struct Case {
        const char* name;
        const char* fixture;
        std::string (*change)(const std::string&);
        std::vector<std::string> replaced;  // "number generation" of the redefined images, in file order
        int renamed;                        // names the nothing mode renames
        std::string message;                // a refusal in the update modes ("%s" the input)
    } cases[] = {
        {"palette before the subtype, header after endobj", "palette-first", nullptr, {"5 0", "6 0"}, 2, ""},
        {"image redefined as a form, number used again", "redefined-image", nullptr, {"6 1"}, 3, ""},
        {"uncompressed attached document", "attached-pdf", nullptr, {"5 0"}, 1, ""},
        {"the pattern as text in content and a string", "literal-mark", nullptr, {"5 0"}, 1, ""},
        {"Size too small, direct Info", "small-size", nullptr, {"5 0"}, 1, ""},
        {"a comment before the subtype's value, escaped names", "spelled-names", nullptr, {"5 0", "6 0"}, 2, ""},
        {"bytes before the header", "palette-first", Junk, {"5 0", "6 0"}, 2, ""},
        {"NUL padding after the end", "palette-first", NulPadding, {"5 0", "6 0"}, 2, ""},
        {"HTML after the end", "small-size", Html, {"5 0"}, 1, ""},
        {"startxref a few bytes off", "small-size", StartxrefShifted, {"5 0"}, 1, ""},
        {"Encrypt right after a name", "literal-mark", EncryptAfterName, {}, 1, engine_texts::EncryptedText},
        {"empty file", "literal-mark", Emptied, {}, 0, engine_texts::EmptyFileText},
    };
    for (const Case& c : cases) {
        for (bool streamStyle : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (streamStyle ? ", stream style" : ", classic style"));
            FilledPdf filled = LoadPdfFixture(c.fixture, streamStyle);
            const std::string in = c.change ? c.change(filled.bytes) : filled.bytes;
            const int highest = filled.objects.rbegin()->first;
            for (int8_t mode : {ReplaceGrayBox, ReplaceTransparentGrayBox, ReplaceNone}) {
                boxes.clear();
                std::string out = RunOn(in, mode);
                // The nothing mode refuses only what is no PDF at all.
                const bool refused = !c.message.empty() &&
                                     (mode != ReplaceNone || c.message == engine_texts::EmptyFileText);
                if (refused) {
                    EXPECT_EQ(out, "");
                    EXPECT_EQ(boxes, std::vector<std::string>{
                                         TPdfText::ReplaceAll(c.message, engine_texts::FilePlaceholder, input)});
                    continue;
                }
                EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0]);
                if (mode == ReplaceNone) {
                    ASSERT_EQ(out.size(), in.size());
                    int renamed = 0;
                    for (std::size_t at = out.find("/NoImg"); at != std::string::npos; at = out.find("/NoImg", at + 1))
                        ++renamed;
                    EXPECT_EQ(renamed, c.renamed);
                } else {
                    ASSERT_GT(out.size(), in.size());
                    EXPECT_EQ(out.compare(0, in.size(), in), 0);
                    std::string dict;
                    std::vector<Entry> entries = LastSection(out, dict);
                    std::vector<std::string> replaced;
                    for (const Entry& e : entries) {
                        if (e.number <= highest)
                            replaced.push_back(std::to_string(e.number) + " " + std::to_string(e.generation));
                        // Offsets count from "%PDF-", as the document's own.
                        const std::size_t base = in.find("%PDF-");
                        const std::string header = std::to_string(e.number) + " " + std::to_string(e.generation) + " obj";
                        EXPECT_EQ(out.compare(base + static_cast<std::size_t>(e.offset), header.size(), header), 0)
                            << header;
                    }
                    EXPECT_EQ(replaced, c.replaced) << dict;
                    EXPECT_NE(dict.find("/Prev " + std::to_string(filled.sections.back()) + "\r\n"), std::string::npos)
                        << dict;
                    if (std::string(c.fixture) == "small-size") {
                        EXPECT_NE(out.find("/Info <</Title(Direct info)/Author(Veltrum tests)>>\r\n", in.size()),
                                  std::string::npos);
                    }
                }
                if (!tools) continue;
                const std::string where = std::to_string(mode) + " ";
                // The nothing mode keeps the input's own faults (a small /Size).
                std::string check = Shell("qpdf --check '" + output + "'");
                if (mode != ReplaceNone) {
                    EXPECT_EQ(check.find("WARNING"), std::string::npos) << where << check;
                }
                // Text and metadata as in the document before its bytes were
                // changed: an update never makes it worse, and mends what readers
                // could not open (the nothing mode changes no structure).
                const std::string reference = mode == ReplaceNone ? input : dir.Write("reference.pdf", filled.bytes);
                EXPECT_EQ(Shell("pdftotext '" + output + "' -", false), Shell("pdftotext '" + reference + "' -", false))
                    << where;
                EXPECT_EQ(Shell("pdfinfo '" + output + "' 2>/dev/null | grep -E '^(Title|Author|Pages)'"),
                          Shell("pdfinfo '" + reference + "' 2>/dev/null | grep -E '^(Title|Author|Pages)'"))
                    << where;
                if (mode == ReplaceGrayBox) {
                    std::string list = Shell("pdfimages -list '" + output + "' | tail -n +3", false);
                    EXPECT_EQ(list.find("rgb"), std::string::npos) << where << list;  // every original is RGB
                }
            }
        }
    }
}
