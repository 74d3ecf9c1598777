// Whole runs on encrypted documents that qpdf makes at test time from a
// fixture: those that open with the empty password (as the user password or
// as the owner password, their encryption dictionary's values direct or by
// reference) come out with their replacement objects encrypted as the
// document's own; those that need a password, use another handler or have a
// broken /Encrypt dictionary are refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <regex>
#include <sstream>

#include "common/Settings.h"
#include "platform/Exception.h"
#include "platform/memory/MemoryRegistry.h"
#include "run/EngineTexts.h"
#include "syntax/Dictionary.h"
#include "tests/unit/encrypted_pdf.h"
#include "tests/unit/engine_support.h"
#include "tests/unit/pdf_template.h"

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
                          const char* fixture = "images", const std::string& ownerPassword = "owner") {
        const std::string plain = dir.Write("plain.pdf", LoadPdfFixture(fixture, streamStyle).bytes);
        const std::string path = dir.Path("encrypted.pdf");
        Shell("qpdf --allow-weak-crypto --object-streams=" + std::string(streamStyle ? "generate" : "disable") +
              " --encrypt '" + userPassword + "' '" + ownerPassword + "' " + options + " -- " + plain + " " + path);
        return ReadFile(path);
    }

    // Runs the run object on bytes; the output, or "" when none was written.
    std::string RunOn(const std::string& bytes, int8_t mode, bool compact = false) {
        input = dir.Write("in.pdf", bytes);
        output = dir.Path("out.pdf");
        std::filesystem::remove(output);
        StoreMode(mode);
        TPdfText run;
        run.InputPath = input;
        run.OutputPath = output;
        run.CompactOutput = compact;
        run.Run();
        return std::filesystem::exists(output) ? ReadFile(output) : std::string();
    }

    // Converts bytes in the gray box modes and as the small copy, and judges
    // each output: no message, qpdf finds no fault and the same encryption
    // (where it reads the input), and every picture Poppler reads without a
    // password is a placeholder.
    void ExpectConverted(const std::string& bytes, bool qpdfReads = true) {
        struct Way {
            int8_t mode;
            bool compact;
        } ways[] = {{ReplaceGrayBox, false}, {ReplaceTransparentGrayBox, false}, {ReplaceGrayBox, true}};
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(way.compact ? "small copy" : "update") + ", mode " + std::to_string(way.mode));
            boxes.clear();
            const std::string out = RunOn(bytes, way.mode, way.compact);
            ASSERT_FALSE(out.empty()) << (boxes.empty() ? "" : boxes[0]);
            EXPECT_TRUE(boxes.empty()) << boxes[0];
            EXPECT_EQ(way.compact, out.compare(0, bytes.size(), bytes) != 0);
            if (qpdfReads) {
                const std::string check = Shell("qpdf --check " + output);
                EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
                EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
                EXPECT_EQ(Shell("qpdf --show-encryption " + input), Shell("qpdf --show-encryption " + output));
            }
            const std::string sizes =
                Shell("pdfimages -list " + output + " | awk 'NR > 2 { print $4 \"x\" $5 }' | sort -u");
            EXPECT_EQ(sizes, "1x1\n");
        }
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
    const auto line = [&](const char* pages, const char* text) {
        return TPdfText::ReplaceAll(TPdfText::ReplaceAll(text, engine_texts::PagesPlaceholder, pages),
                                    engine_texts::FilePlaceholder, input);
    };
    for (const char* variant : {"128 --use-aes=n", "128 --use-aes=y", "256"}) {
        for (bool streamStyle : {false, true}) {
            SCOPED_TRACE(std::string(variant) + (streamStyle ? ", object streams" : ", classic table"));
            const std::string in = Encrypted(streamStyle, "", variant, "scan-pages");
            ASSERT_FALSE(in.empty());
            boxes.clear();
            const std::string out = RunOn(in, ReplaceGrayBox);
            ASSERT_FALSE(out.empty());
            EXPECT_EQ(boxes, std::vector<std::string>{line("4", engine_texts::PicturePagesText.one)});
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
            EXPECT_EQ(boxes, std::vector<std::string>{line("4", engine_texts::PicturePagesText.one) + "\n" +
                                                      line("1\xE2\x80\x93"
                                                           "2",
                                                           engine_texts::HiddenTextPagesText.several)});
        }
    }
}

// The document with every value of its /Encrypt dictionary, of /CF and of
// its crypt filters given by reference (strings only with strings): an
// update that redefines the dictionary's object and adds one object per
// value. qpdf writes them direct; readers take references too.
std::string WithEncryptionByReference(const std::string& pdf, bool strings) {
    std::smatch found;
    if (!std::regex_search(pdf, found, std::regex("/Encrypt (\\d+) 0 R"))) return std::string();
    const int encrypt = std::stoi(found[1]);
    const std::size_t at = pdf.find("\n" + std::to_string(encrypt) + " 0 obj");
    syntax::Entries dict, trailer;
    const std::size_t trailerAt = pdf.rfind("trailer");
    if (at == std::string::npos || trailerAt == std::string::npos ||
        !syntax::ReadDictionary(pdf.substr(pdf.find("<<", at)), dict) ||
        !syntax::ReadDictionary(pdf.substr(pdf.find("<<", trailerAt)), trailer))
        return std::string();
    int next = std::stoi(*syntax::Find(trailer, "Size"));
    std::string update = "\n";
    std::vector<std::pair<int, std::size_t>> offsets;
    auto add = [&](int number, const std::string& value) {
        offsets.push_back({number, pdf.size() + update.size()});
        update += std::to_string(number) + " 0 obj\n" + value + "\nendobj\n";
        return std::to_string(number) + " 0 R";
    };
    // Each value becomes an object of its own; levels of dictionaries below go first.
    std::function<std::string(const syntax::Entries&, int)> byReference = [&](const syntax::Entries& entries,
                                                                              int levels) {
        syntax::Entries referenced;
        for (const auto& [key, value] : entries) {
            syntax::Entries inner;
            const bool nested = levels > 1 && syntax::ReadDictionary(value, inner);
            const bool string = value[0] == '(' || (value[0] == '<' && !nested);
            referenced.push_back(
                {key, string && !strings ? value : add(next++, nested ? byReference(inner, levels - 1) : value)});
        }
        return syntax::WriteDictionary(referenced);
    };
    add(encrypt, byReference(dict, 3));
    const std::size_t xref = pdf.size() + update.size();
    update += "xref\n";
    for (const auto& [number, offset] : offsets) {
        char line[40];
        std::snprintf(line, sizeof line, "%d 1\n%010zu 00000 n \n", number, offset);
        update += line;
    }
    syntax::Set(trailer, "Size", std::to_string(next));
    std::smatch startxref;
    if (!std::regex_search(pdf, startxref, std::regex("startxref\\s+(\\d+)\\s+%%EOF\\s*$"))) return std::string();
    syntax::Set(trailer, "Prev", startxref[1]);
    return pdf + update + "trailer\n" + syntax::WriteDictionary(trailer) + "\nstartxref\n" + std::to_string(xref) +
           "\n%%EOF\n";
}

TEST_F(EncryptedRun, ValuesOfTheEncryptionDictionaryMayBeReferences) {
    for (const char* variant : {"40", "128 --use-aes=n", "128 --use-aes=y", "256"}) {
        SCOPED_TRACE(variant);
        const std::string in = WithEncryptionByReference(Encrypted(false, "", variant), false);
        ASSERT_FALSE(in.empty());
        const std::string update = in.substr(in.rfind("%%EOF", in.size() - 8));
        EXPECT_TRUE(std::regex_search(update, std::regex("/Filter \\d+ 0 R")));
        EXPECT_TRUE(std::regex_search(update, std::regex("/R \\d+ 0 R")));
        if (std::string(variant) != "40" && std::string(variant) != "128 --use-aes=n") {
            EXPECT_TRUE(std::regex_search(update, std::regex("/CF \\d+ 0 R")));
            EXPECT_TRUE(std::regex_search(update, std::regex("/StdCF \\d+ 0 R")));
            EXPECT_TRUE(std::regex_search(update, std::regex("/CFM \\d+ 0 R")));
        }
        // The edit is sound: qpdf reads the document as before.
        const std::string check = Shell("qpdf --check " + dir.Write("referenced.pdf", in));
        ASSERT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
        ExpectConverted(in);
    }
    // /O and /U by reference too: Poppler, MuPDF and pdf.js read such
    // strings as they stand (qpdf decrypts them, and fails).
    const std::string in = WithEncryptionByReference(Encrypted(false, "", "256"), true);
    ASSERT_TRUE(std::regex_search(in.substr(in.rfind("%%EOF", in.size() - 8)), std::regex("/O \\d+ 0 R")));
    ASSERT_NE(Shell("pdfinfo " + dir.Write("referenced.pdf", in)).find("Images everywhere"), std::string::npos);
    ExpectConverted(in, false);
}

TEST_F(EncryptedRun, AnEmptyOwnerPasswordOpensTheDocument) {
    // Revisions 2 to 4 made here (writers take the user password for an
    // empty owner password), revisions 5 and 6 by qpdf.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"RC4 40 (R2)", LockedPdf({2, 40, false}, "user", "")},
        {"RC4 128 (R3)", LockedPdf({3, 128, false}, "user", "")},
        {"RC4 128 (R3), object streams", LockedPdf({3, 128, false}, "user", "", true)},
        {"RC4 128 (R4)", LockedPdf({4, 128, false}, "user", "")},
        {"AES-128 (R4)", LockedPdf({4, 128, true}, "user", "", true)},
        {"AES-256 (R5)", Encrypted(false, "user", "256 --force-R5 --allow-insecure", "images", "")},
        {"AES-256 (R6)", Encrypted(true, "user", "256 --allow-insecure", "images", "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        // qpdf opens it with the empty password as the owner password.
        const std::string shown = Shell("qpdf --show-encryption " + dir.Write("made.pdf", c.bytes));
        ASSERT_NE(shown.find("Supplied password is owner password"), std::string::npos) << shown;
        ExpectConverted(c.bytes);
    }
}

TEST_F(EncryptedRun, LockedForeignAndBrokenDocumentsAreRefused) {
    const std::string open = Encrypted(false, "", "128 --use-aes=n");
    auto edit = [&](const std::string& pattern, const std::string& replacement) {
        return std::regex_replace(open, std::regex(pattern), replacement, std::regex_constants::format_first_only);
    };
    const char* const password = engine_texts::PasswordText;
    const char* const encrypted = engine_texts::EncryptedText;
    struct Case {
        const char* name;
        std::string bytes;
        const char* refusal;
    } cases[] = {
        {"a real user password", Encrypted(false, "user", "256"), password},
        {"a real user password, RC4", Encrypted(true, "user", "40"), password},
        {"both passwords, R5", Encrypted(false, "user", "256 --force-R5"), password},
        {"both passwords, made here", LockedPdf({3, 128, false}, "user", "owner"), password},
        {"another handler", edit("/Filter /Standard", "/Filter /FooSec"), encrypted},
        {"an unknown revision", edit("/R 3", "/R 9"), encrypted},
        {"a short /U", edit("/U <[0-9a-f]{16}", "/U <"), encrypted},
        {"no /O", edit("/O <", "/X <"), encrypted},
        {"/Encrypt names a missing object", edit("/Encrypt \\d+ 0 R", "/Encrypt 99 0 R"), encrypted},
        {"/Encrypt names no dictionary", edit("/Encrypt \\d+ 0 R", "/Encrypt 1 0 R"), encrypted},
        {"/Encrypt a number", edit("/Encrypt \\d+ 0 R", "/Encrypt 12345"), encrypted},
        {"another document's /ID", edit("/ID \\[<[0-9a-f]{4}", "/ID [<0000"), password},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        ASSERT_NE(c.bytes, open == c.bytes ? std::string() : open);
        for (int8_t mode : {ReplaceGrayBox, ReplaceTransparentGrayBox}) {
            boxes.clear();
            EXPECT_EQ(RunOn(c.bytes, mode), "");
            EXPECT_EQ(boxes, std::vector<std::string>{FormatMessageText(c.refusal, input)});
            EXPECT_EQ(ReadFile(input), c.bytes) << "the input is never changed";
        }
        // The nothing mode renames in place, whatever the encryption.
        boxes.clear();
        EXPECT_EQ(RunOn(c.bytes, ReplaceNone).size(), c.bytes.size());
    }
}

}  // namespace
