// How the Windows program takes a start by hand: no arguments, a dropped
// document, "/?"; everything else reaches the run unchanged.
#include <gtest/gtest.h>

#include "main_tool/ProgramStart.h"

namespace {

using program_start::Start;

TEST(ProgramStartTest, StartsByHandAreAnsweredAndVerbsPassUnchanged) {
    auto exists = [](const std::string& path) { return path == "C:\\docs\\a.pdf" || path == "/in"; };
    struct Case {
        std::vector<std::string> args;
        Start start;
        std::vector<std::string> after;
    } cases[] = {
        {{}, Start::About, {}},
        {{"/?"}, Start::Usage, {"/?"}},
        {{"/in", "C:\\docs\\a.pdf", "/?"}, Start::Usage, {"/in", "C:\\docs\\a.pdf", "/?"}},
        // A dropped document is viewed.
        {{"C:\\docs\\a.pdf"}, Start::Run, {"/in", "C:\\docs\\a.pdf", "/tempexec"}},
        // "/?" as a value of /in is a file name.
        {{"/in", "/?"}, Start::Run, {"/in", "/?"}},
        // Only a single existing file counts; options never do.
        {{"C:\\docs\\gone.pdf"}, Start::Run, {"C:\\docs\\gone.pdf"}},
        {{"C:\\docs\\a.pdf", "C:\\docs\\a.pdf"}, Start::Run, {"C:\\docs\\a.pdf", "C:\\docs\\a.pdf"}},
        {{"/in"}, Start::Run, {"/in"}},
        {{"/in", "C:\\docs\\a.pdf", "/tempexec"}, Start::Run, {"/in", "C:\\docs\\a.pdf", "/tempexec"}},
        {{"/bogus"}, Start::Run, {"/bogus"}},
    };
    for (Case& c : cases) {
        std::vector<std::string> args = c.args;
        EXPECT_EQ(program_start::Interpret(args, exists), c.start) << ::testing::PrintToString(c.args);
        EXPECT_EQ(args, c.after);
    }
}

TEST(ProgramStartTest, TheAboutBoxSaysHowToUseTheProgramAndItsVersion) {
    std::string text = program_start::AboutText();
    EXPECT_NE(text.find("right-click a PDF file"), std::string::npos);
    EXPECT_NE(text.find("Veltrum Configuration"), std::string::npos);
    EXPECT_NE(text.find("Version " VELTRUM_TEST_VERSION), std::string::npos);
}

TEST(ProgramStartTest, TheUsageBoxListsEveryOptionTheRunReads) {
    const std::string text = program_start::UsageBoxText();
    for (const char* option : {"/in", "/out", "/overwrite", "/tempexec", "/noother", "/compact", "/redirect",
                               "/print", "/printto", "/diag"})
        // A line of its own that explains it: the option, then its values or a tab.
        EXPECT_TRUE(text.find("\n" + std::string(option) + "\t") != std::string::npos ||
                    text.find("\n" + std::string(option) + " ") != std::string::npos)
            << option;
}

}  // namespace
