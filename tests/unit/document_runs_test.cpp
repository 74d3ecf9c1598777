// The Linux command line as scripts use it: several documents in one call,
// each run with the same options, one line per document for what went wrong,
// and the exit status (0 written, 1 not written, 2 a command line it cannot use).
#include "main_tool/DocumentRuns.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "platform/memory/MemoryRegistry.h"
#include "test_support.h"

namespace {

using document_runs::DocumentRun;

TEST(DocumentRuns, WhatNamesADocument) {
    auto exists = [](const std::string& path) { return path == "-notes.pdf" || path == "/IN"; };
    struct Case {
        std::string arg;
        bool document;
    } cases[] = {
        {"report.pdf", true},
        {"/home/u/a.pdf", true},
        {"/a.pdf", true},
        {"dir/x", true},
        {"/", true},
        {"-x", false},
        {"--verbose", false},
        {"/Out", false},
        {"/?", false},
        {"-", false},
        {"", false},
        // What looks like an option but names an existing file (a glob's match).
        {"-notes.pdf", true},
        {"/IN", true},
    };
    for (const Case& c : cases) EXPECT_EQ(document_runs::IsDocumentArgument(c.arg, exists), c.document) << c.arg;
}

TEST(DocumentRuns, EachDocumentIsOneRunWithTheSameOptions) {
    using Args = std::vector<std::string>;
    struct Case {
        Args args;
        std::vector<DocumentRun> runs;
    } cases[] = {
        {{"a.pdf"}, {{{"/in", "a.pdf"}, "a.pdf", false}}},
        {{"/noother", "a.pdf", "b c.pdf", "/overwrite"},
         {{{"/noother", "/overwrite", "/in", "a.pdf"}, "a.pdf", false},
          {{"/noother", "/overwrite", "/in", "b c.pdf"}, "b c.pdf", false}}},
        // Option values stay with their option, whatever they look like.
        {{"/printto", "a.pdf", "drv", "port", "b.pdf"},
         {{{"/printto", "a.pdf", "drv", "port", "/in", "b.pdf"}, "b.pdf", false}}},
        {{"a.pdf", "/out", "o.pdf"}, {{{"/out", "o.pdf", "/in", "a.pdf"}, "a.pdf", false}}},
        {{"--", "-x.pdf", "/in"}, {{{"/in", "-x.pdf"}, "-x.pdf", false}, {{"/in", "/in"}, "/in", false}}},
        // /in and /diag keep the command line as it stands.
        {{"/in", "a.pdf", "/tempexec"}, {{{"/in", "a.pdf", "/tempexec"}, "", false}}},
        {{"a.pdf", "/diag"}, {{{"a.pdf", "/diag"}, "", true}}},
    };
    for (const Case& c : cases) {
        std::vector<DocumentRun> runs = document_runs::SplitRuns(c.args);
        ASSERT_EQ(runs.size(), c.runs.size()) << c.args[0];
        for (std::size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].args, c.runs[i].args) << c.args[0] << " #" << i;
            EXPECT_EQ(runs[i].document, c.runs[i].document) << c.args[0] << " #" << i;
            EXPECT_EQ(runs[i].diagnostics, c.runs[i].diagnostics) << c.args[0] << " #" << i;
        }
    }
}

TEST(DocumentRuns, ADocumentsMessagesAsOneLine) {
    struct Case {
        std::string messages, line;
    } cases[] = {
        {"Veltrum: Target output file already exists\n\n/d/a_NoImg.pdf\n\nReplace it? No\n",
         "Target output file already exists /d/a_NoImg.pdf Replace it? No"},
        {"Veltrum: first\tpart  \r\nVeltrum: second\n", "first part second"},
        {"a note on a settings line\nVeltrum: the message\n", "a note on a settings line the message"},
        {"\n \n", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(document_runs::OneLine(c.messages), c.line) << c.messages;
}

class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallMemoryRegistry();
        good = dir.Write("good.pdf", MinimalPdf(true));
        bad = dir.Write("bad.pdf", "this is no PDF\n");
        // A page that is one picture and no text: written, with a warning.
        fax = dir.Write("fax.pdf", Pdf({"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>",
                                        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]/Contents 4 0 R"
                                        "/Resources<</XObject<</Im1 5 0 R>>>>>>",
                                        "<</Length 30>>\nstream\nq 200 0 0 200 0 0 cm /Im1 Do Q\nendstream",
                                        "<</Type/XObject/Subtype/Image/Width 1/Height 1/ColorSpace/DeviceGray"
                                        "/BitsPerComponent 8/Length 1>>\nstream\n\x80\nendstream"},
                                       "<</Size 6/Root 1 0 R>>"));
    }

    // Runs the command line; what the runs wrote to standard error
    // themselves goes to direct.
    int Run(const std::vector<std::string>& args, std::string& lines, std::string& direct) {
        std::ostringstream out, err;
        testing::internal::CaptureStderr();
        int status = document_runs::RunCommandLine(args, out, err);
        direct = testing::internal::GetCapturedStderr();
        lines = err.str();
        EXPECT_EQ(out.str(), "");
        return status;
    }

    static std::string NoImg(const std::string& path) { return path.substr(0, path.size() - 4) + "_NoImg.pdf"; }

    TempFolder dir;
    std::string good, bad, fax;
};

TEST_F(CommandLineTest, TheStatusSaysWhetherTheOutputWasWritten) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool outputBefore;  // good_NoImg.pdf exists already
        int status;
        std::string said;  // a piece of what the run wrote to standard error
        std::string written;
    } cases[] = {
        {"written", {good}, false, 0, "", NoImg(good)},
        {"written with a warning", {fax}, false, 0, "is a picture without text", NoImg(fax)},
        {"refused", {bad}, false, 1, "cannot handle the file", ""},
        {"a file that cannot be opened", {dir.Path("absent.pdf")}, false, 1, "Cannot open file", ""},
        {"an existing output, and nobody to answer Yes", {good}, true, 1, "Replace it? No", ""},
        {"an existing output replaced", {"/overwrite", good}, true, 0, "", NoImg(good)},
        {"named with /in and /out", {"/in", good, "/out", dir.Path("o.pdf")}, false, 0, "", dir.Path("o.pdf")},
        {"named as a path with /out", {good, "/out", dir.Path("o.pdf")}, false, 0, "", dir.Path("o.pdf")},
        {"/redirect without a PDF viewer", {"/redirect", good}, false, 1, "Could not deduce command", ""},
        {"a command line it cannot use", {"-x", good}, false, 2, "", ""},
        {"/out for several documents", {good, fax, "/out", dir.Path("o.pdf")}, false, 2, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& f : {NoImg(good), NoImg(fax), dir.Path("o.pdf")}) std::filesystem::remove(f);
        if (c.outputBefore) WriteFile(NoImg(good), "earlier output");
        std::string lines, direct;
        EXPECT_EQ(Run(c.args, lines, direct), c.status);
        // One document keeps its messages as they are; usage errors go to err.
        if (c.status == 2) {
            EXPECT_NE(lines.find("Usage: veltrum"), std::string::npos) << lines;
        } else {
            EXPECT_EQ(lines, "");
        }
        EXPECT_NE(direct.find(c.said), std::string::npos) << direct;
        if (!c.written.empty()) {
            EXPECT_EQ(ReadFile(c.written).rfind("%PDF", 0), 0u);
        }
        if (c.outputBefore && c.status == 1) {
            EXPECT_EQ(ReadFile(NoImg(good)), "earlier output") << "nothing is lost";
        }
    }
}

TEST_F(CommandLineTest, SeveralDocumentsOneRefused) {
    std::string lines, direct;
    EXPECT_EQ(Run({"/overwrite", good, bad, fax}, lines, direct), 1) << "the worst of the runs";
    EXPECT_EQ(direct, "") << "every message is on the document's line";
    EXPECT_EQ(ReadFile(NoImg(good)).rfind("%PDF", 0), 0u);
    EXPECT_EQ(ReadFile(NoImg(fax)).rfind("%PDF", 0), 0u) << "the run after the refusal went on";
    EXPECT_FALSE(std::filesystem::exists(NoImg(bad)));
    // One line for each document that had something to say, in order.
    std::istringstream in(lines);
    std::vector<std::string> said;
    for (std::string line; std::getline(in, line);) said.push_back(line);
    ASSERT_EQ(said.size(), 2u) << lines;
    EXPECT_EQ(said[0].rfind("veltrum: " + bad + ": Veltrum cannot handle the file \"" + bad + "\"", 0), 0u) << said[0];
    EXPECT_EQ(said[1].rfind("veltrum: " + fax + ": Page 1 of \"" + fax + "\" is a picture without text", 0), 0u)
        << said[1];

    // All written: status 0, and nothing to say for a clean document.
    EXPECT_EQ(Run({good, fax, "/overwrite"}, lines, direct), 0);
    EXPECT_EQ(lines.find(good), std::string::npos) << lines;
}

}  // namespace
