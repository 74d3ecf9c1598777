// Whole runs on encrypted documents that qpdf makes at test time from a
// fixture: those that open with the empty user password come out with their
// replacement objects encrypted as the document's own; those with a real
// user password, another handler or a broken /Encrypt dictionary are refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <regex>
#include <sstream>

#include "common/Settings.h"
#include "tests/unit/engine_support.h"
#include "run/EngineTexts.h"
#include "tests/unit/pdf_template.h"
#include "platform/Exception.h"
#include "platform/memory/MemoryRegistry.h"

namespace {

bool QpdfInstalled() { return std::system("command -v qpdf >/dev/null && command -v pdfimages >/dev/null") == 0; }

std::string Shell(const std::string& command) {
    std::string out;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    char buf[4096];
    for (std::size_t n; pipe && (n = fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    if (pipe) pclose(pipe);
    return out;
}

// The stream data of the templates' 1x1 images.
std::string TemplateData(const char* name) {
    const std::string t = ReadFile(std::string(VELTRUM_SOURCE_DIR) + "/data/" + name);
    const std::size_t start = t.find("stream\n") + 7;
    return t.substr(start, t.find("\nendstream") - start);
}

class EncryptedRun : public WholeRunTest {
protected:
    void SetUp() override {
        if (!QpdfInstalled()) GTEST_SKIP() << "qpdf or poppler-utils not installed";
        WholeRunTest::SetUp();
    }

    // A fixture in the given style, encrypted by qpdf with options.
    std::string Encrypted(bool streamStyle, const std::string& userPassword, const std::string& options,
                          const char* fixture = "images") {
        const std::string plain = dir.Write("plain.pdf", LoadPdfFixture(fixture, streamStyle).bytes);
        const std::string path = dir.Path("encrypted.pdf");
        Shell("qpdf --allow-weak-crypto --object-streams=" + std::string(streamStyle ? "generate" : "disable") +
              " --encrypt '" + userPassword + "' owner " + options + " -- " + plain + " " + path);
        return ReadFile(path);
    }

    // Runs the run object on bytes; the output, or "" when none was written.
    std::string RunOn(const std::string& bytes, int8_t mode) {
        input = dir.Write("in.pdf", bytes);
        output = dir.Path("out.pdf");
        std::filesystem::remove(output);
        StoreMode(mode);
        TPdfText run;
        run.InputPath = input;
        run.OutputPath = output;
        run.Run();
        return std::filesystem::exists(output) ? ReadFile(output) : std::string();
    }

    std::string input, output;
};

const char* const Variants[] = {"40", "128 --use-aes=n", "128 --use-aes=y", "256", "256 --force-R5"};

TEST_F(EncryptedRun, OpenDocumentsAreUpdatedWithTheirOwnEncryption) {
    for (const char* variant : Variants) {
        for (bool streamStyle : {false, true}) {
            SCOPED_TRACE(std::string(variant) + (streamStyle ? ", object streams" : ", classic table"));
            const std::string in = Encrypted(streamStyle, "", variant);
            ASSERT_FALSE(in.empty());
            for (int8_t mode : {ReplaceGrayBox, ReplaceTransparentGrayBox}) {
                boxes.clear();
                const std::string out = RunOn(in, mode);
                ASSERT_FALSE(out.empty()) << (boxes.empty() ? "" : boxes[0]);
                EXPECT_TRUE(boxes.empty());
                ASSERT_EQ(out.compare(0, in.size(), in), 0) << "the input's bytes stay";
                const std::string check = Shell("qpdf --check " + output);
                EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
                EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
                EXPECT_EQ(Shell("qpdf --show-encryption " + input), Shell("qpdf --show-encryption " + output));
                // Every new object decrypts to the template's data, and the
                // update's trailer repeats the /Encrypt and /ID the input's has.
                const std::string update = out.substr(in.size());
                std::vector<std::string> objects;
                const std::regex header("(\\d+) (\\d+) obj\n<<");
                for (std::sregex_iterator it(update.begin(), update.end(), header), end; it != end; ++it)
                    objects.push_back((*it)[1].str() + "," + (*it)[2].str());
                ASSERT_EQ(objects.size(), mode == ReplaceGrayBox ? 4u : 5u);
                for (std::size_t i = 0; i < objects.size(); ++i) {
                    const bool mask = mode == ReplaceTransparentGrayBox && i + 1 == objects.size();
                    const char* name = mask ? "othertmsk.dat" : mode == ReplaceGrayBox ? "otherimg.dat" : "othertimg.dat";
                    EXPECT_EQ(Shell("qpdf --show-object=" + objects[i] + " --filtered-stream-data " + output),
                              TemplateData(name))
                        << objects[i];
                }
                std::smatch encrypt;
                ASSERT_TRUE(std::regex_search(in, encrypt, std::regex("/Encrypt \\d+ 0 R")));
                EXPECT_NE(update.find(encrypt.str()), std::string::npos);
                std::smatch id;
                ASSERT_TRUE(std::regex_search(in, id, std::regex("/ID ?\\[[^\\]]*\\]")));
                EXPECT_NE(update.find(id.str().substr(id.str().find('['))), std::string::npos);
                // Poppler reads the output without a password and finds only 1x1 placeholders.
                std::istringstream rows(Shell("pdfimages -list " + output));
                std::string row;
                int listed = 0;
                for (int line = 0; std::getline(rows, row); ++line) {
                    std::istringstream fields(row);
                    std::string page, number, type, width, height;
                    if (line < 2 || !(fields >> page >> number >> type >> width >> height)) continue;
                    EXPECT_EQ(width + "x" + height, "1x1") << row;
                    ++listed;
                }
                EXPECT_GT(listed, 0);
            }
        }
    }
}

// The small copy packs the document's loose objects into object streams:
// readers decrypt those streams with their own numbers' keys, and find the
// members' strings in plain inside. qpdf reads every object of the copy as it
// reads the input's; Poppler finds the document information.
TEST_F(EncryptedRun, SmallCopiesPackTheirObjectsIntoEncryptedObjectStreams) {
    for (const char* variant : Variants) {
        SCOPED_TRACE(variant);
        const std::string in = Encrypted(false, "", variant);
        ASSERT_FALSE(in.empty());
        store->SetString(RootKey::CurrentUser, settings::SettingsKey, settings::CompactOutputValue, "yes");
        boxes.clear();
        const std::string out = RunOn(in, ReplaceGrayBox);
        ASSERT_FALSE(out.empty()) << (boxes.empty() ? "" : boxes[0]);
        EXPECT_TRUE(boxes.empty()) << boxes[0];
        const std::string check = Shell("qpdf --check " + output);
        EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
        EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
        EXPECT_EQ(Shell("qpdf --show-encryption " + input), Shell("qpdf --show-encryption " + output));
        // Every object but the streams and the encryption dictionary is
        // packed, and reads as it did (qpdf renumbers the fixture's objects).
        const std::string xref = "\n" + Shell("qpdf --show-xref " + output);
        std::smatch encrypt;
        ASSERT_TRUE(std::regex_search(in, encrypt, std::regex("/Encrypt (\\d+) 0 R")));
        int packed = 0;
        std::istringstream rows(Shell("qpdf --show-xref " + input));
        for (std::string row; std::getline(rows, row);) {
            const std::string n = row.substr(0, row.find('/'));
            const std::string shown = Shell("qpdf --show-object=" + n + " " + input);
            if (shown.rfind("Object is stream", 0) == 0) continue;  // an image is replaced, the content stays
            const bool stays = n == encrypt[1].str();
            EXPECT_NE(xref.find("\n" + n + (stays ? "/0: uncompressed" : "/0: compressed")), std::string::npos)
                << n << xref;
            EXPECT_EQ(Shell("qpdf --show-object=" + n + " " + output), shown) << n;
            packed += stays ? 0 : 1;
        }
        EXPECT_GE(packed, 5);
        EXPECT_NE(Shell("pdfinfo " + output).find("Images everywhere"), std::string::npos);
    }
}

TEST_F(EncryptedRun, GlyphImagesInEncryptedObjectStreamsStay) {
    // qpdf moves the fonts into object streams, which are encrypted: the
    // search for Type 3 glyphs reads them decrypted.
    for (const char* variant : {"128 --use-aes=n", "128 --use-aes=y", "256"}) {
        SCOPED_TRACE(variant);
        const std::string in = Encrypted(true, "", variant, "type3-glyphs");
        ASSERT_NE(in.find("/ObjStm"), std::string::npos);
        const std::string out = RunOn(in, ReplaceGrayBox);
        ASSERT_FALSE(out.empty());
        const std::string update = out.substr(in.size());
        const std::regex header("\\d+ \\d+ obj\n<<");
        EXPECT_EQ(std::distance(std::sregex_iterator(update.begin(), update.end(), header), std::sregex_iterator()), 1)
            << "only the page's photo is replaced";
    }
}

TEST_F(EncryptedRun, ScannedPagesAreMadeReadableAsInPlainDocuments) {
    // The descendant font's /CIDSystemInfo strings are encrypted with its
    // own key in the file (plain in an object stream): its new definition
    // must hold them encrypted once, with its key, as every new stream.
    const auto line = [&](int count, const char* text) {
        return std::to_string(count) + TPdfText::ReplaceAll(text, engine_texts::FilePlaceholder, input);
    };
    for (const char* variant : {"128 --use-aes=n", "128 --use-aes=y", "256"}) {
        for (bool streamStyle : {false, true}) {
            SCOPED_TRACE(std::string(variant) + (streamStyle ? ", object streams" : ", classic table"));
            const std::string in = Encrypted(streamStyle, "", variant, "scan-pages");
            ASSERT_FALSE(in.empty());
            boxes.clear();
            const std::string out = RunOn(in, ReplaceGrayBox);
            ASSERT_FALSE(out.empty());
            EXPECT_EQ(boxes, std::vector<std::string>{line(1, engine_texts::PicturePagesText)});
            const std::string check = Shell("qpdf --check " + output);
            EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
            EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
            const std::string plain = dir.Path("plain-out.pdf");
            Shell("qpdf --qdf --object-streams=disable --decrypt " + output + " " + plain);
            const std::string text = ReadFile(plain);
            // The scan's text is drawn; the form that no scan covers keeps its own.
            EXPECT_NE(text.find("BT 0 Tr /F1 12 Tf 1 0 0 1 50 700 Tm"), std::string::npos);
            EXPECT_EQ(text.find("BT 3 Tr /F1 12 Tf 1 0 0 1 50 700 Tm"), std::string::npos);
            EXPECT_NE(text.find("/Registry (Adobe)"), std::string::npos);
            EXPECT_NE(text.find("/Ordering (Identity)"), std::string::npos);
            EXPECT_NE(text.find("/FontFile2"), std::string::npos);
            EXPECT_EQ(Shell("pdftotext " + input + " -"), Shell("pdftotext " + output + " -"));
            // The nothing mode counts through the same reading.
            boxes.clear();
            EXPECT_EQ(RunOn(in, ReplaceNone).size(), in.size());
            EXPECT_EQ(boxes, std::vector<std::string>{line(1, engine_texts::PicturePagesText) + "\n" +
                                                      line(2, engine_texts::HiddenTextPagesText)});
        }
    }
}

TEST_F(EncryptedRun, LockedForeignAndBrokenDocumentsAreRefused) {
    const std::string open = Encrypted(false, "", "128 --use-aes=n");
    auto edit = [&](const std::string& pattern, const std::string& replacement) {
        return std::regex_replace(open, std::regex(pattern), replacement, std::regex_constants::format_first_only);
    };
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"a real user password", Encrypted(false, "user", "256")},
        {"a real user password, RC4", Encrypted(true, "user", "40")},
        {"another handler", edit("/Filter /Standard", "/Filter /FooSec")},
        {"an unknown revision", edit("/R 3", "/R 9")},
        {"a short /U", edit("/U <[0-9a-f]{16}", "/U <")},
        {"no /O", edit("/O <", "/X <")},
        {"/Encrypt names a missing object", edit("/Encrypt \\d+ 0 R", "/Encrypt 99 0 R")},
        {"/Encrypt names no dictionary", edit("/Encrypt \\d+ 0 R", "/Encrypt 1 0 R")},
        {"/Encrypt a number", edit("/Encrypt \\d+ 0 R", "/Encrypt 12345")},
        {"another document's /ID", edit("/ID \\[<[0-9a-f]{4}", "/ID [<0000")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        ASSERT_NE(c.bytes, open == c.bytes ? std::string() : open);
        for (int8_t mode : {ReplaceGrayBox, ReplaceTransparentGrayBox}) {
            boxes.clear();
            EXPECT_EQ(RunOn(c.bytes, mode), "");
            EXPECT_EQ(boxes, std::vector<std::string>{FormatMessageText(engine_texts::EncryptedText, input)});
            EXPECT_EQ(ReadFile(input), c.bytes) << "the input is never changed";
        }
        // The nothing mode renames in place, whatever the encryption.
        boxes.clear();
        EXPECT_EQ(RunOn(c.bytes, ReplaceNone).size(), c.bytes.size());
    }
}

}  // namespace
