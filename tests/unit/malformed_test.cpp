// Broken and hostile documents through the whole run, as the entry point
// would run them: the exact text of the box shown, no output at all after a
// message (no temporary file either), the input untouched, and for the
// documents that are let through an output that qpdf reads. Each document is
// run in the gray box mode and in the nothing mode, as usual and as a small
// copy (/compact).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "common/Settings.h"
#include "platform/Exception.h"
#include "platform/Platform.h"
#include "platform/memory/MemoryRegistry.h"
#include "run/EngineTexts.h"
#include "run/PdfText.h"
#include "tests/unit/test_support.h"

namespace {

const std::string Image =
    "<</Type/XObject/Subtype/Image/Width 2/Height 1/ColorSpace/DeviceGray/BitsPerComponent 8/Length 2>>\n"
    "stream\n\x10\xF0\nendstream";

// One page that draws one image; the image is object imageNumber.
std::vector<std::string> PageWithImage(int first = 1) {
    auto ref = [first](int n) { return std::to_string(first + n - 1) + " 0 R"; };
    return {"<</Type/Catalog/Pages " + ref(2) + ">>",
            "<</Type/Pages/Kids[" + ref(3) + "]/Count 1>>",
            "<</Type/Page/Parent " + ref(2) + "/MediaBox[0 0 200 200]/Contents " + ref(4) +
                "/Resources<</XObject<</Im1 " + ref(5) + ">>>>>>",
            "<</Length 32>>\nstream\nq 100 0 0 100 50 50 cm /Im1 Do Q\nendstream",
            Image};
}

std::string Valid(const std::string& trailerKeys = "/Size 6/Root 1 0 R") {
    return Pdf(PageWithImage(), "<<" + trailerKeys + ">>");
}

// The document up to its last "startxref" (that line and the end marker cut).
std::string WithoutTail(const std::string& pdf) { return pdf.substr(0, pdf.rfind("startxref")); }

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The image object first, at offset 0 with no line before its header: the
// search for the header walks back past the first byte.
std::string HeaderAtFirstByte() {
    std::vector<std::string> objects = {Image};
    std::vector<std::string> page = PageWithImage(2);
    page[2] = Replaced(page[2], "/Im1 6 0 R", "/Im1 1 0 R");
    objects.insert(objects.end(), page.begin(), page.end() - 1);
    return Pdf(objects, "<</Size 6/Root 2 0 R>>", "");
}

int QpdfCheck(const std::string& path) {
    int status = std::system(("qpdf --check '" + path + "' >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveQpdf() {
    static const bool have = std::system("qpdf --version >/dev/null 2>&1") == 0;
    return have;
}

class MalformedTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallMemoryRegistry();
        platform::SetMessageBoxObserver(
            [this](const std::string& text, const std::string&, unsigned) { shown.push_back(text); });
    }
    void TearDown() override { platform::SetMessageBoxObserver({}); }

    struct Result {
        std::string shown;   // the boxes' texts, joined by " | "
        bool written = false;
        std::string output;
        std::string outputPath;
    };

    // Runs "/in <document>" (with "/noother" for the nothing mode) as the
    // entry point does, exceptions shown in the standard exception box.
    Result Convert(const TempFolder& dir, const std::string& document, bool nothing, bool compact = false) {
        const std::string in = dir.Write("doc.pdf", document);
        Result r;
        r.outputPath = dir.Path("doc_NoImg.pdf");
        std::filesystem::remove(r.outputPath);
        shown.clear();
        std::vector<std::string> args = {"/in", in};
        if (nothing) args.push_back("/noother");
        if (compact) args.push_back("/compact");
        TPdfText run;
        try {
            run.ProcessArguments(args);
        } catch (const Exception& e) {
            platform::ShowException(e.Message(), settings::AppCaption);
        }
        EXPECT_EQ(run.Buffer, nullptr) << "the buffer outlived the run";
        for (const std::string& s : shown) r.shown += (r.shown.empty() ? "" : " | ") + s;
        EXPECT_EQ(ReadFile(in), document) << "the input was changed";
        r.written = std::filesystem::exists(r.outputPath);
        if (r.written) r.output = ReadFile(r.outputPath);
        EXPECT_EQ(dir.Entries(), r.written ? 2u : 1u) << "a temporary file was left behind";
        return r;
    }

    std::vector<std::string> shown;
};

const std::string NoRoot = "Veltrum cannot handle the file \"%s\", because its last trailer has no /Root entry.";

TEST_F(MalformedTest, EachBrokenDocumentGetsItsMessageOrAReadableOutput) {
    const std::string valid = Valid();
    const std::string notPdf = engine_texts::NotPdfText;
    const std::string warning = "1" + std::string(engine_texts::ImagesNotReplacedText);
    struct Case {
        const char* name;
        std::string document;
        std::string message;    // the gray box mode's box ("%s" the input); empty: none
        std::string renamed;    // per "/Subtype/Image" in file order, "1" where the nothing mode renames it
        bool damagedInput = false;  // qpdf itself only recovers the input
        bool refused = true;    // a message that ends the run (not the warning after the output)
    } cases[] = {
        {"empty file", "", engine_texts::EmptyFileText, ""},
        {"one byte", "%", notPdf, ""},
        {"one digit", "7", notPdf, ""},
        // A damaged chain is read lexically, and the update lists every object.
        {"no startxref", WithoutTail(valid), "", "1", true},
        {"startxref with no number", WithoutTail(valid) + "startxref\n%%EOF\n", "", "1", true},
        {"offset past the end", WithoutTail(valid) + "startxref\n999999\n%%EOF\n", "", "1", true},
        {"eleven-digit startxref offset", WithoutTail(valid) + "startxref\n12345678901\n%%EOF\n", "", "1", true},
        // No usable Size: the numbers the cross-reference names serve.
        {"trailer with no Size", Valid("/Root 1 0 R"), "", "1"},
        {"trailer with a Size that is no number", Valid("/Size (h)/Root 1 0 R"), "", "1"},
        {"trailer with no Root", Valid("/Size 6"), NoRoot, "1"},
        {"trailer with no Root, key past a nested end", Valid("/Size 6/DecodeParms<</Columns 4>>"), NoRoot, "1"},
        {"eleven-digit Size", Valid("/Size 12345678901/Root 1 0 R"), "", "1", true},
        {"Subtype/Image as the last bytes", valid + "/Subtype/Image", "", "10"},
        // Offsets that count from the first byte, not from "%PDF-": the chain misses.
        {"Subtype/Image as the first bytes", Pdf(PageWithImage(), "<</Size 6/Root 1 0 R>>", "/Subtype/Image\n%PDF-1.4\n"),
         "", "01", true},
        {"header at the first byte", HeaderAtFirstByte(), "", "1", true},  // no "%PDF-" header at all
        {"trailer dictionary never closes", Replaced(valid, "/Root 1 0 R>>", "/Root 1 0 R"), engine_texts::NoTrailerText,
         "1"},
        {"image dictionary never closes", Replaced(valid, "/Length 2>>", "/Length 2"), warning, "0", true, false},
    };
    if (!HaveQpdf()) std::cout << "note: qpdf is not installed; outputs are not checked with qpdf\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        Result gray = Convert(dir, c.document, false);
        EXPECT_EQ(gray.shown, TPdfText::ReplaceAll(c.message, engine_texts::FilePlaceholder, dir.Path("doc.pdf")));
        const bool written = c.message.empty() || !c.refused;
        EXPECT_EQ(gray.written, written);
        if (gray.written) {
            EXPECT_GT(gray.output.size(), c.document.size());
            EXPECT_EQ(gray.output.compare(0, c.document.size(), c.document), 0) << "the input is not kept as the prefix";
            if (HaveQpdf()) {
                int status = QpdfCheck(gray.outputPath);
                if (c.damagedInput)
                    EXPECT_TRUE(status == 0 || status == 3) << "qpdf --check: " << status;
                else
                    EXPECT_EQ(status, 0) << "qpdf --check";
            }
        }

        // The nothing mode refuses only what is no PDF at all (an empty file,
        // other bytes); every other document is let through, with exactly its
        // confirmed marks renamed.
        Result none = Convert(dir, c.document, true);
        const bool noPdf = c.message == engine_texts::EmptyFileText || c.message == notPdf;
        EXPECT_EQ(none.shown, noPdf ? gray.shown : std::string());
        EXPECT_EQ(none.written, !noPdf);
        if (noPdf) continue;
        ASSERT_TRUE(none.written);
        std::string expected = c.document;
        std::size_t at = 0;
        for (char r : c.renamed) {
            at = expected.find("/Subtype/Image", at);
            ASSERT_NE(at, std::string::npos);
            if (r == '1') expected.replace(at + 9, 5, "NoImg");
            at += 14;
        }
        EXPECT_EQ(expected.find("/Subtype/Image", at), std::string::npos) << "a mark the case does not list";
        EXPECT_EQ(none.output, expected);
    }
}

// The small copy of each broken document: refused with the same message as
// the usual output; or written as a small copy that qpdf finds nothing wrong
// with, however damaged the input (a replaced picture needs only its start,
// a kept stream whose /Length misses its "endstream" gets the right one);
// or, where a kept object's end cannot be found, the usual output with a
// warning that names the object.
TEST_F(MalformedTest, EachBrokenDocumentGetsACleanSmallCopyOrTheUsualOutput) {
    const std::string valid = Valid();
    struct Case {
        const char* name;
        std::string document;
        bool small;  // a small copy is made in both modes (where the usual output is written)
        int unlocated = 0;  // otherwise the object the warning names
    } cases[] = {
        {"empty file", "", false},
        {"one byte", "%", false},
        {"valid", valid, true},
        {"no startxref", WithoutTail(valid), true},
        {"offset past the end", WithoutTail(valid) + "startxref\n999999\n%%EOF\n", true},
        {"trailer with no Size", Valid("/Root 1 0 R"), true},
        {"trailer with no Root", Valid("/Size 6"), false},
        {"Subtype/Image as the last bytes", valid + "/Subtype/Image", true},
        {"Subtype/Image as the first bytes",
         Pdf(PageWithImage(), "<</Size 6/Root 1 0 R>>", "/Subtype/Image\n%PDF-1.4\n"), true},
        {"header at the first byte", HeaderAtFirstByte(), true},
        // The walk cannot decide on the picture, which stays: its end is not found.
        {"image dictionary never closes", Replaced(valid, "/Length 2>>", "/Length 2"), false, 5},
        {"image shorter than its Length", Replaced(valid, "/Length 2>>", "/Length 5>>"), true},
        {"image without endstream", Replaced(valid, "\nendstream\nendobj\nxref", "\nendobj\nxref"), true},
        {"content longer than its Length", Replaced(valid, "/Length 32>>", "/Length 20>>"), true},
        {"content shorter than its Length", Replaced(valid, "/Length 32>>", "/Length 40>>"), true},
        {"no endobj", Replaced(valid, "Q\nendstream\nendobj", "Q\nendstream\n"), true},
        // Its "endstream" misspelt: the next one is the picture's, after the next object.
        {"content without endstream", Replaced(valid, "Q\nendstream", "Q\nendstreal"), false, 4},
    };
    const std::string fallback[2] = {" was written as an update: ", " was written with its images renamed in place: "};
    for (const Case& c : cases) {
        for (bool nothing : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (nothing ? " (nothing)" : " (gray box)"));
            TempFolder dir;
            Result usual = Convert(dir, c.document, nothing);
            Result small = Convert(dir, c.document, nothing, true);
            if (!usual.written) {
                EXPECT_FALSE(small.written);
                EXPECT_EQ(small.shown, usual.shown);
                continue;
            }
            ASSERT_TRUE(small.written);
            const bool fellBack = small.shown.find(fallback[nothing]) != std::string::npos;
            EXPECT_EQ(fellBack, !c.small) << small.shown;
            if (fellBack) {
                EXPECT_EQ(small.output, usual.output);
                if (c.unlocated > 0) {
                    EXPECT_NE(
                        small.shown.find("because the end of object " + std::to_string(c.unlocated) + " was found"),
                        std::string::npos)
                        << small.shown;
                }
                continue;
            }
            if (nothing) {
                EXPECT_EQ(small.output.find("/Subtype/Image"), std::string::npos) << small.output;
            }
            EXPECT_EQ(small.output.find("\x10\xF0"), std::string::npos) << "the picture's data was copied";
            // The content stream's bytes, with the right length where it was wrong.
            EXPECT_NE(small.output.find("/Length 32>>\nstream\nq 100 0 0 100 50 50 cm /Im1 Do Q\nendstream\nendobj\n"),
                      std::string::npos);
            if (HaveQpdf()) {
                EXPECT_EQ(QpdfCheck(small.outputPath), 0) << "qpdf --check";
            }
        }
    }
}

}  // namespace

// A disk that fills up while the output is written, simulated by a file size
// limit in a child process: the message names the output, nothing is left
// behind, and an input that was also the target is still whole.
TEST_F(MalformedTest, AWriteCutShortLeavesNoOutputAndTheInputWhole) {
    std::vector<std::string> objects = PageWithImage();
    objects.push_back("<</Length 30000>>\nstream\n" + std::string(30000, 'x') + "\nendstream");
    const std::string document = Pdf(objects, "<</Size 7/Root 1 0 R>>");
    for (bool intoInput : {false, true}) {
        SCOPED_TRACE(intoInput ? "/out names the input" : "output beside the input");
        TempFolder dir;
        const std::string in = dir.Write("doc.pdf", document);
        const std::string out = intoInput ? in : dir.Path("doc_NoImg.pdf");
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
            struct rlimit limit = {16384, 16384};
            setrlimit(RLIMIT_FSIZE, &limit);
            std::string text = "(no message)";
            platform::SetMessageBoxObserver([&](const std::string& t, const std::string&, unsigned) { text = t; });
            try {
                TPdfText run;
                run.ProcessArguments({"/in", in, "/out", out, "/overwrite"});
            } catch (const Exception& e) {
                platform::ShowException(e.Message(), settings::AppCaption);
            }
            ssize_t ignored = write(pipeEnds[1], text.data(), text.size());
            (void)ignored;
            _exit(0);
        }
        close(pipeEnds[1]);
        std::string text;
        char chunk[256];
        for (ssize_t n; (n = read(pipeEnds[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
        close(pipeEnds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(text, "Cannot write file \"" + out + "\". File too large.");
        EXPECT_EQ(ReadFile(in), document);
        EXPECT_EQ(dir.Entries(), 1u) << "an output or a temporary file was left behind";
    }
}

// Only a regular file is a document: a named pipe must not wait for a writer
// (the alarm ends a hanging test), a device must not load as an empty document.
TEST_F(MalformedTest, AnInputThatIsNoRegularFileIsRefusedAtOnce) {
    TempFolder dir;
    const std::string pipePath = dir.Path("pipe.pdf");
    ASSERT_EQ(mkfifo(pipePath.c_str(), 0600), 0);
    std::filesystem::create_directory(dir.Path("folder.pdf"));
    struct Case {
        std::string input;
        std::string reason;
    } cases[] = {
        {pipePath, "Not a regular file"},
        {"/dev/null", "Not a regular file"},
        {dir.Path("folder.pdf"), "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        for (bool nothing : {false, true}) {
            std::vector<std::string> args = {"/in", c.input, "/out", dir.Path("out.pdf")};
            if (nothing) args.push_back("/noother");
            std::string message;
            alarm(20);
            try {
                TPdfText run;
                run.ProcessArguments(args);
            } catch (const Exception& e) {
                message = e.Message();
            }
            alarm(0);
            EXPECT_EQ(message, "Cannot open file \"" + c.input + "\". " + c.reason);
            EXPECT_FALSE(std::filesystem::exists(dir.Path("out.pdf")));
        }
    }
}

// The temporary file of the save must not fail a name that the system takes:
// an output name of 246 bytes is allowed, the same name with the temporary
// suffix is over the 255 a folder entry may have.
TEST_F(MalformedTest, AnOutputNameNearTheLengthLimitIsWritten) {
    TempFolder dir;
    const std::string document = Valid();
    const std::string stem = std::string(236, 'a');
    const std::string in = dir.Write(stem + ".pdf", document);
    for (bool nothing : {false, true}) {
        std::vector<std::string> args = {"/in", in, "/overwrite"};
        if (nothing) args.push_back("/noother");
        shown.clear();
        std::string message;
        try {
            TPdfText run;
            run.ProcessArguments(args);
        } catch (const Exception& e) {
            message = e.Message();
        }
        EXPECT_EQ(message, "");
        EXPECT_TRUE(shown.empty());
        std::string output = ReadFile(dir.Path(stem + "_NoImg.pdf"));
        if (nothing)
            EXPECT_EQ(output, Replaced(document, "/Subtype/Image", "/Subtype/NoImg"));
        else
            EXPECT_EQ(output.compare(0, document.size(), document), 0);
        EXPECT_EQ(dir.Entries(), 2u) << "a temporary file was left behind";
    }
}
