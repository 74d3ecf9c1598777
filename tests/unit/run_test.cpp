// The run object: option parsing, output naming, settings and the run sequence
// on real files in a scratch folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/Settings.h"
#include "platform/Exception.h"
#include "platform/Platform.h"
#include "platform/memory/MemoryRegistry.h"
#include "run/OutputNaming.h"
#include "run/PdfText.h"
#include "tests/unit/test_support.h"

namespace {

// Drives whole runs from their argument lists and checks what they leave behind. Most tests put
// settings into an in-memory registry, hand the arguments to a TPdfText through Process, and then
// look at its public fields, the returned message and the files in a scratch folder. The output
// naming is checked directly through DeriveOutputPath. Settings must be stored before Process is
// called. An empty message only says that no exception escaped: a run that refuses an existing
// target also returns normally, so such tests compare the file or the problem count as well.
class RunTest : public ::testing::Test {
protected:
    void SetUp() override { store = InstallMemoryRegistry(); }

    // Writes to the registry installed at the moment, so a test that replaces the store has to
    // call this afterwards.
    void StoreReplaceObject(const std::string& text) {
        store->SetString(RootKey::CurrentUser, settings::SettingsKey, settings::ReplaceObjectValue, text);
    }

    // Runs a fresh run object on args; returns the message of an escaping exception.
    std::string Process(TPdfText& run, std::vector<std::string> args) {
        try {
            // Only the program's own Exception is turned into text. Another kind of exception goes
            // on to the test framework and fails the test.
            run.ProcessArguments(args);
        } catch (const Exception& e) {
            return e.Message();
        }
        return std::string();
    }

    std::shared_ptr<RegistryStore> store;
    TempFolder dir;
};

TEST_F(RunTest, OptionsReachTheRunObject) {
    std::string a = dir.Write("a.pdf", MinimalPdf());
    std::string b = dir.Write("b.pdf", MinimalPdf());
    struct Case {
        std::vector<std::string> args;
        std::string input;  // InputPath afterwards
        // Tells which input was really converted. With "/in" given twice only b_NoImg.pdf may
        // appear, and an unknown option such as "/bogus" is skipped without swallowing the "/in"
        // after it.
        bool aOut, bOut;    // which outputs exist afterwards
    } cases[] = {
        {{}, "", false, false},
        {{"/IN", a}, "", false, false},                      // options are case-sensitive
        {{"/in", a, "/in", b}, b, false, true},              // the last value wins
        {{"/in", a, "/diag", "/overwrite"}, a, false, false},  // diagnostics only, no run
        {{"/bogus", "/in", a}, a, true, false},
        {{"/in"}, "", false, false},                         // an option without its value
    };
    for (const Case& c : cases) {
        TPdfText run;
        EXPECT_EQ(Process(run, c.args), "");
        EXPECT_EQ(run.InputPath, c.input);
        EXPECT_EQ(std::filesystem::exists(dir.Path("a_NoImg.pdf")), c.aOut);
        EXPECT_EQ(std::filesystem::exists(dir.Path("b_NoImg.pdf")), c.bOut);
        // These cases do not pass "/overwrite", so an output left here would block a later case
        // and also be mistaken for its result. Removing a file that is not there is no error.
        std::filesystem::remove(dir.Path("a_NoImg.pdf"));
        std::filesystem::remove(dir.Path("b_NoImg.pdf"));
    }
}

// "/in" takes the next word as its value even if it is spelled like an option, so "/diag" is
// opened as a file and does not switch to diagnostics.
TEST_F(RunTest, AnOptionAsTheValueOfInIsAFileName) {
    TPdfText run;
    std::string message = Process(run, {"/in", "/diag"});
    EXPECT_EQ(run.InputPath, "/diag");
    // Only the start of the message is compared; what follows the file name is left open.
    EXPECT_EQ(message.rfind("Cannot open file \"/diag\". ", 0), 0u) << message;
}

TEST_F(RunTest, NoOtherAndTheStoredChoiceDecideTheMode) {
    std::string in = dir.Write("doc.pdf", MinimalPdf());
    struct Case {
        const char* stored;  // nullptr: no value
        // "/noother" turns the gray box into no replacement, whether the gray box was stored or is
        // just the default, but leaves a stored "tgraybox" alone. Without it, a text that is not
        // exactly a known lower-case name falls back to the gray box.
        bool noOther;
        int8_t mode;
    } cases[] = {
        {nullptr, false, ReplaceGrayBox},
        {nullptr, true, ReplaceNone},
        {"graybox", true, ReplaceNone},
        {"tgraybox", true, ReplaceTransparentGrayBox},
        {"none", false, ReplaceNone},
        {"tgraybox", false, ReplaceTransparentGrayBox},
        {"TGRAYBOX", false, ReplaceGrayBox},
        {"", false, ReplaceGrayBox},
        {"nothing", false, ReplaceGrayBox},
    };
    for (const Case& c : cases) {
        // A null entry has to mean that the value does not exist, which an overwritten registry
        // could not promise.
        store = InstallMemoryRegistry();
        if (c.stored) StoreReplaceObject(c.stored);
        TPdfText run;
        // The cases write the same doc_NoImg.pdf, so from the second one on the target already
        // exists and "/overwrite" is needed.
        std::vector<std::string> args = {"/in", in, "/overwrite"};
        if (c.noOther) args.push_back("/noother");
        EXPECT_EQ(Process(run, args), "");
        EXPECT_EQ(run.ReplaceMode, c.mode) << (c.stored ? c.stored : "(none)") << " " << c.noOther;
    }
}

TEST_F(RunTest, CompactAndTheStoredSettingDecideTheOutputKind) {
    std::string in = dir.Write("doc.pdf", MinimalPdf());
    struct Case {
        const char* stored;  // nullptr: no value
        // The option can only switch compact output on: it wins over a stored "no", and leaving it
        // out does not cancel a stored "yes". The stored text has to be exactly "yes"; "YES"
        // counts as not set.
        bool compact;        // /compact given
        bool result;
    } cases[] = {
        {nullptr, false, false}, {nullptr, true, true}, {"yes", false, true}, {"no", true, true},
        {"no", false, false},    {"YES", false, false}, {"", false, false},
    };
    for (const Case& c : cases) {
        store = InstallMemoryRegistry();
        if (c.stored) store->SetString(RootKey::CurrentUser, settings::SettingsKey, settings::CompactOutputValue, c.stored);
        TPdfText run;
        std::vector<std::string> args = {"/in", in, "/overwrite", "/noother"};
        if (c.compact) args.push_back("/compact");
        EXPECT_EQ(Process(run, args), "");
        EXPECT_EQ(run.CompactOutput, c.result) << (c.stored ? c.stored : "(none)") << " " << c.compact;
    }
}

TEST_F(RunTest, AReplaceObjectOfAnotherTypeIsAnError) {
    store->SetInteger(RootKey::CurrentUser, settings::SettingsKey, settings::ReplaceObjectValue, 1);
    TPdfText run;
    // No arguments are given, so the settings are read, and their errors raised, even when there
    // is no document to work on.
    EXPECT_EQ(Process(run, {}), "Invalid data type for 'ReplaceObject'");
}

TEST_F(RunTest, OutputNamesFollowThePathRules) {
    struct Case {
        // "_NoImg" goes before the last dot of the file name, so "report.tar.pdf" gives
        // "report.tar_NoImg.pdf". A dot in a folder name does not count: "/my.docs/report" has no
        // extension and gets the suffix at its end.
        std::string input, out;
        bool tempExec;
        // "TMP/" and "RUN/" are marks of this table, replaced below by the temporary folder and by
        // the run's own folder.
        std::string expected;
        // True only for a name derived for a "/tempexec" run. An output named by the user is not
        // temporary even then, so it must not be deleted after use.
        bool temporary;
    } cases[] = {
        {"/docs/report.pdf", "", false, "/docs/report_NoImg.pdf", false},
        {"/docs/report", "", false, "/docs/report_NoImg", false},
        {"/my.docs/report", "", false, "/my.docs/report_NoImg", false},
        {"/docs/report.PDF", "", false, "/docs/report_NoImg.PDF", false},
        {"report.tar.pdf", "", false, "report.tar_NoImg.pdf", false},
        {"/docs/report.pdf", "/x/out.pdf", false, "/x/out.pdf", false},
        {"/docs/report.pdf", "/x/out.pdf", true, "/x/out.pdf", false},
        {"/my.docs/report.pdf", "", true, "TMP/report_NoImg.pdf", true},
        {"/my.docs/report", "", true, "TMP/report_NoImg", true},
        {"/my.docs/report.pdf", "", true, "RUN/report_NoImg.pdf", true},  // in the run's own folder
    };
    for (const Case& c : cases) {
        RunOptions run;
        // Empty except in the "RUN/" case. With an empty folder, a "/tempexec" name is expected
        // directly in the temporary folder.
        const std::string runFolder = c.expected.rfind("RUN/", 0) == 0 ? "/tmp/veltrum-open-1-0/" : "";
        run.InputPath = c.input;
        run.OutputPath = c.out;
        run.TempExec = c.tempExec;
        bool temporary = false;
        std::string expected = c.expected;
        // The four characters of the mark are cut off and nothing is put in between, so
        // TempDirectory() has to end with a separator.
        if (expected.rfind("TMP/", 0) == 0) expected = platform::TempDirectory() + expected.substr(4);
        if (expected.rfind("RUN/", 0) == 0) expected = runFolder + expected.substr(4);
        EXPECT_EQ(DeriveOutputPath(run, runFolder, temporary), expected) << c.input;
        EXPECT_EQ(temporary, c.temporary) << c.input;
    }
}

TEST_F(RunTest, AnExistingTargetIsKeptUnlessOverwriteIsGiven) {
    std::string in = dir.Write("doc.pdf", MinimalPdf());
    std::string out = dir.Write("taken.pdf", "keep me");
    {
        TPdfText run;
        // The refusal is reported by the run itself and does not escape as an exception, hence the
        // empty message.
        EXPECT_EQ(Process(run, {"/in", in, "/out", out}), "");
        EXPECT_EQ(ReadFile(out), "keep me");
    }
    {
        TPdfText run;
        EXPECT_EQ(Process(run, {"/in", in, "/out", out, "/overwrite"}), "");
        // Only the beginning is compared, since the gray box mode may add to the end of the
        // document.
        EXPECT_EQ(ReadFile(out).rfind(MinimalPdf(), 0), 0u);
    }
    // The input itself as the target: the whole document is in memory first.
    {
        TPdfText run;
        // With "/noother" and a document that needs no change the output equals the input, so a
        // file cut short by writing over its own source would show in the next check.
        EXPECT_EQ(Process(run, {"/in", in, "/out", in, "/overwrite", "/noother"}), "");
        EXPECT_EQ(ReadFile(in), MinimalPdf());
    }
    // The two entries are doc.pdf and taken.pdf.
    EXPECT_EQ(dir.Entries(), 2u) << "no temporary files left behind";
}

TEST_F(RunTest, ASecondRunReportsTheExistingTarget) {
    std::string in = dir.Write("doc.pdf", MinimalPdf(true));
    TPdfText first;
    EXPECT_EQ(Process(first, {"/in", in}), "");
    std::string output = ReadFile(dir.Path("doc_NoImg.pdf"));
    // Without this check, two failed runs would leave two empty texts, and the comparison at the
    // end would still pass.
    ASSERT_FALSE(output.empty());
    // The count runs on through the whole test program, so only its growth tells about the second
    // run.
    int problems = platform::ProblemsReported();
    TPdfText second;
    EXPECT_EQ(Process(second, {"/in", in}), "");
    EXPECT_EQ(platform::ProblemsReported(), problems + 1);
    EXPECT_EQ(ReadFile(dir.Path("doc_NoImg.pdf")), output);
}

TEST_F(RunTest, TempExecWritesToTheTemporaryFolderAndDeletesAfterwards) {
    // The temporary folder is shared with other tests and programs, so the document gets a name
    // that is unlikely to be there already.
    std::string in = dir.Write("tempexec-doc.pdf", MinimalPdf());
    TPdfText run;
    EXPECT_EQ(Process(run, {"/in", in, "/tempexec"}), "");
    EXPECT_FALSE(std::filesystem::exists(platform::TempDirectory() + "tempexec-doc_NoImg.pdf"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path("tempexec-doc_NoImg.pdf")));
}

TEST_F(RunTest, TempExecKeepsTheOutputWhileAHandedOverReaderHasItOpen) {
    std::string in = dir.Write("doc.pdf", MinimalPdf(true));
    std::string log = dir.Path("reader.log"), copy = dir.Path("seen.pdf");
    // A reader that hands the document to a process of its own and ends at
    // once; that process reads it a moment later, as a running reader would.
    std::string reader = dir.Write("reader", "#!/bin/sh\necho \"$1\" > '" + log + "'\n(sleep 0.3; exec 3<\"$1\"; "
                                             "sleep 0.3; cat <&3 > '" + copy + "') &\n");
    // The script above ends at once, while its background process opens the document after 0.3
    // seconds and reads it 0.3 seconds later. A run that deleted its output as soon as the started
    // program ended would leave that process nothing to open.
    std::filesystem::permissions(reader, std::filesystem::perms::owner_all);
    store->SetString(RootKey::CurrentUser, settings::SettingsKey, settings::PdfReadCmdValue, "\"" + reader + "\" %1");
    TPdfText run;
    EXPECT_EQ(Process(run, {"/in", in, "/tempexec"}), "");

    std::string output = ReadFile(log);
    // Needed before pop_back, which must not be called on an empty string. The character it
    // removes is the line break written by echo.
    ASSERT_FALSE(output.empty());
    output.pop_back();
    std::filesystem::path shown(output);
    EXPECT_EQ(shown.filename(), "doc_NoImg.pdf") << "readers show the plain name in their title";
    // Exactly one folder may lie between the output and the temporary folder. The "/" is added
    // because parent_path() gives no separator at its end, while TempDirectory() does.
    EXPECT_EQ(shown.parent_path().parent_path().string() + "/", platform::TempDirectory());
    EXPECT_EQ(shown.parent_path().filename().string().rfind("veltrum-open-", 0), 0u) << output;
    // Can be read straight away: the background process closes the document only after writing its
    // copy, and the run is expected to wait for that.
    std::string seen = ReadFile(copy);
    EXPECT_EQ(seen.rfind("%PDF", 0), 0u) << "the handed-over reader found the output";
    // The output has to be larger than the input, so the reader was given the converted document
    // and not the original.
    EXPECT_GT(seen.size(), MinimalPdf(true).size());
    EXPECT_FALSE(std::filesystem::exists(shown.parent_path())) << "output and folder are gone afterwards";
}

TEST_F(RunTest, RedirectTouchesNoFile) {
    TPdfText run;
    // The input does not exist, yet there is no "Cannot open file" message as in the "/diag" test:
    // with "/redirect" the run does not get as far as opening it.
    EXPECT_EQ(Process(run, {"/in", dir.Path("absent.pdf"), "/redirect"}), "");
    EXPECT_EQ(dir.Entries(), 0u);
}

}  // namespace
