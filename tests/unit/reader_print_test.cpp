// Printing through the user's PDF reader: the print commands learnt from the
// reader's class and kept beside "PdfReadCmd", the placeholders of Explorer's
// print verbs, and the print runs of veltrum ("/print", "/printto", and with
// "/tempexec" the no-images version, deleted afterwards).
#include "common/ReaderPrint.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "common/Settings.h"
#include "platform/Exception.h"
#include "platform/Platform.h"
#include "platform/TempFolders.h"
#include "platform/memory/MemoryRegistry.h"
#include "run/PdfText.h"
#include "tests/unit/test_support.h"

namespace {

// Checks how a reader's print commands are found, stored, filled in and started. The fixture tests
// first write file classes and settings into an in-memory registry, then call RefreshPdfPrintCmds,
// PrintInReader or a whole TPdfText run. What happened is read back from the stored values, from
// the warnings on stderr, or from the log of a small shell script that plays the reader. That
// order matters: the registry must be filled before the call, and the log is complete only once
// the script has written "end".
constexpr RootKey HKCU = RootKey::CurrentUser;
constexpr RootKey HKCR = RootKey::ClassesRoot;
const std::string UserChoice = settings::PdfUserChoiceKey;
const std::string Settings = settings::SettingsKey;

// Values count from one, so "%1" takes values[0], and quotes come only from the command. The third
// case tells one pass from repeated replacing: filling "%1" and then "%2" over the whole text
// would turn "r.exe %1 %2" into "r.exe %1.pdf %1".
TEST(FillPlaceholders, FillsEachNumberOnceAndNothingElse) {
    const std::vector<std::string> four = {"C:\\a b.pdf", "Office printer", "winspool", "NE01:"};
    struct Case {
        std::string command;
        std::vector<std::string> values;
        std::string result;
    } cases[] = {
        {"r.exe /t \"%1\" \"%2\" \"%3\" \"%4\"", four, "r.exe /t \"C:\\a b.pdf\" \"Office printer\" \"winspool\" \"NE01:\""},
        {"r.exe /p %1 %1", {"x.pdf"}, "r.exe /p x.pdf x.pdf"},
        // Values are inserted as they are, never read as placeholders again.
        {"r.exe %1 %2", {"%2.pdf", "%1"}, "r.exe %2.pdf %1"},
        // Numbers without a value, "%" at the end and "%%" stay.
        {"r.exe %1 %2 %* 100%", {"x"}, "r.exe x %2 %* 100%"},
        {"", four, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FillPlaceholders(c.command, c.values), c.result) << c.command;
}

// A quoted program ends at its closing quote, so the space in "Program Files" does not cut the
// name short. Both kinds of slash separate folders, the extension stays, and a blank command gives
// an empty name rather than an error.
TEST(ProgramNameOf, IsTheFileNameOfTheProgram) {
    EXPECT_EQ(ProgramNameOf("\"C:\\Program Files\\Reader\\AcroRd32.exe\" /p \"%1\""), "AcroRd32.exe");
    EXPECT_EQ(ProgramNameOf("/usr/bin/evince \"%1\""), "evince");
    EXPECT_EQ(ProgramNameOf("reader.exe"), "reader.exe");
    EXPECT_EQ(ProgramNameOf("   "), "");
}

class PrintTest : public ::testing::Test {
public:  // the case tables set the store up through the fixture
    // The store kept here is the one the tested code reads, so what a test writes through it takes
    // effect at once.
    void SetUp() override { store = InstallMemoryRegistry(); }
    // Another empty registry replaces the used one, so stored commands do not leak into tests that
    // follow.
    void TearDown() override { InstallMemoryRegistry(); }

    // Writes to the unnamed value of the command key, where Windows keeps a verb's command:
    // "R.Doc" and "print" give R.Doc\Shell\print\command.
    void Verb(const std::string& progId, const std::string& verb, const std::string& command) {
        store->SetString(HKCR, progId + "\\Shell\\" + verb + "\\command", "", command);
    }
    // A missing value reads as "" here, just like an empty one. Where the difference matters, ask
    // HasValue instead.
    std::string Stored(const char* value) { return store->GetString(HKCU, Settings, value); }

    // A shell script that logs its arguments, one a line, then "end".
    std::string Reader(const std::string& name) {
        std::string log = dir.Path(name + ".log");
        // The first ">" empties the log, so it tells of the latest start only. "there" is added
        // when the first argument names an existing file at that moment, which proves that the
        // document had not been deleted yet. "end" comes last, so a waiting test can tell a
        // finished log from a partial one.
        std::string path = dir.Write(name, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + log +
                                               "'\n[ -e \"$1\" ] && echo there >> '" + log + "'\necho end >> '" + log + "'\n");
        // The script is started as a program, which needs the execute permission.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }

    // Gives back the stderr text only if the problem count rose while f ran. Other output on
    // stderr is dropped, so "" means that no problem was reported.
    std::string Warnings(const std::function<void()>& f) {
        int before = platform::ProblemsReported();
        testing::internal::CaptureStderr();
        f();
        std::string text = testing::internal::GetCapturedStderr();
        return platform::ProblemsReported() > before ? text : std::string();
    }

    std::shared_ptr<RegistryStore> store;
    TempFolder dir;
};

TEST_F(PrintTest, PrintCommandsAreLearntWithTheReader) {
    const std::string open = "\"C:\\R\\r.exe\" \"%1\"", print = "\"C:\\R\\r.exe\" /p \"%1\"",
                      printTo = "\"C:\\R\\r.exe\" /t \"%1\" \"%2\" \"%3\" \"%4\"";
    struct Case {
        const char* what;
        // Gets the fixture when the case runs, after the registry was replaced, so t.store is the
        // registry of that case.
        std::function<void(PrintTest&)> setup;
        std::string progId;
        // "" stands for a value that is empty or missing.
        std::string print, printTo;  // stored afterwards
    } cases[] = {
        {"another reader with both verbs",
         [&](PrintTest& t) {
             t.Verb("R.Doc", "open", open);
             t.Verb("R.Doc", "print", print);
             t.Verb("R.Doc", "printto", printTo);
         },
         "R.Doc", print, printTo},
        {"a reader without print verbs: an earlier reader's commands go",
         [&](PrintTest& t) {
             t.Verb("R.Doc", "open", open);
             // Both old commands must be emptied. If they stayed, printing would go to a reader
             // that is no longer the chosen one.
             t.store->SetString(HKCU, Settings, "PdfPrintCmd", "old /p %1");
             t.store->SetString(HKCU, Settings, "PdfPrintToCmd", "old /t %1");
         },
         "R.Doc", "", ""},
        {"an application chosen by its executable",
         [&](PrintTest& t) {
             // The chosen name "R.EXE" has no verbs directly under the classes root, so they have
             // to be found below Applications. There is no "printto" here, hence the empty second
             // result.
             t.store->SetString(HKCR, "Applications\\R.EXE\\Shell\\open\\command", "", open);
             t.store->SetString(HKCR, "Applications\\R.EXE\\Shell\\print\\command", "", print);
         },
         "R.EXE", print, ""},
        {"we are the choice: the stored commands stay",
         [&](PrintTest& t) { t.store->SetString(HKCU, Settings, "PdfPrintCmd", "kept %1"); }, "veltrum.pdfdoc",
         "kept %1", ""},
        {"a class without an open command tells nothing of the reader",
         [&](PrintTest& t) {
             // Only "print" is registered. Without an "open" command beside it the class is passed
             // over as a whole, and the stored command survives.
             t.Verb("R.Doc", "print", print);
             t.store->SetString(HKCU, Settings, "PdfPrintCmd", "kept %1");
         },
         "R.Doc", "kept %1", ""},
        {"a pinned reader keeps its print commands",
         [&](PrintTest& t) {
             t.Verb("R.Doc", "open", open);
             t.Verb("R.Doc", "print", print);
             // This flag alone makes the difference: the class offers both "open" and "print",
             // which would otherwise replace the stored command.
             t.store->SetInteger(HKCU, Settings, "CustomPdfReadCmd", 1);
             t.store->SetString(HKCU, Settings, "PdfPrintCmd", "pinned %1");
         },
         "R.Doc", "pinned %1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Must come before setup: a pin or an old command from the case before would change the
        // result.
        store = InstallMemoryRegistry();
        c.setup(*this);
        RefreshPdfPrintCmds(c.progId);
        EXPECT_EQ(Stored("PdfPrintCmd"), c.print);
        EXPECT_EQ(Stored("PdfPrintToCmd"), c.printTo);
    }
    // Nothing is written again when the values are right already.
    store = InstallMemoryRegistry();
    Verb("R.Doc", "open", open);
    RefreshPdfPrintCmds("R.Doc");
    // The class has no "print" verb, so the wanted value is "", which a missing value already
    // reads as. Not even an empty value may be created.
    EXPECT_FALSE(store->HasValue(HKCU, Settings, "PdfPrintCmd"));
}

TEST_F(PrintTest, PrintAndPrintToHandTheDocumentToTheReadersCommands) {
    std::string reader = Reader("reader");
    // The fixed words "open", "print" and "to" differ between the verbs, so the log shows which
    // command was started.
    Verb("R.Doc", "open", "\"" + reader + "\" open \"%1\"");
    Verb("R.Doc", "print", "\"" + reader + "\" \"%1\" print");
    Verb("R.Doc", "printto", "\"" + reader + "\" \"%1\" to \"%2\" \"%3\" \"%4\"");
    store->SetString(HKCU, UserChoice, "Progid", "R.Doc");
    // The space in the name checks that the path reaches the reader as one argument.
    std::string document = dir.Write("a b.pdf", MinimalPdf());

    PrintRequest print;
    print.Wanted = true;
    EXPECT_EQ(Warnings([&] { EXPECT_TRUE(PrintInReader(document, print, true)); }), "");
    // Read without a waiting loop: the test relies on the call having returned only after the
    // script ended.
    EXPECT_EQ(ReadFile(dir.Path("reader.log")), document + "\nprint\nthere\nend\n");

    PrintRequest printTo = print;
    printTo.ToPrinter = true;
    // Quotes inside a value must neither end the argument nor get lost, although the command puts
    // "%2" in quotes itself. The port "%1" must likewise arrive as those two characters, not as
    // the document's path.
    printTo.Printer = "Office \"2\"";
    printTo.Driver = "winspool";
    printTo.Port = "%1";
    EXPECT_EQ(Warnings([&] { EXPECT_TRUE(PrintInReader(document, printTo, true)); }), "");
    EXPECT_EQ(ReadFile(dir.Path("reader.log")), document + "\nto\nOffice \"2\"\nwinspool\n%1\nthere\nend\n");
    // Learnt on the way, for when veltrum is the choice.
    EXPECT_EQ(Stored("PdfPrintCmd"), "\"" + reader + "\" \"%1\" print");
}

TEST_F(PrintTest, WarnsNamingTheReaderThatCannotPrint) {
    PrintRequest print;
    print.Wanted = true;
    PrintRequest printTo = print;
    printTo.ToPrinter = true;
    // With veltrum's own class as the choice, the reader can only come from the stored settings,
    // which are still empty here.
    store->SetString(HKCU, UserChoice, "Progid", "veltrum.pdfdoc");
    // No reader at all: the reader message.
    EXPECT_EQ(Warnings([&] { EXPECT_FALSE(PrintInReader("/x.pdf", print, true)); }),
              "Veltrum: Could not deduce command to start PDF reader\n");
    // Now a reader is known but not how it prints. The name in the message is taken from this
    // command.
    store->SetString(HKCU, Settings, "PdfReadCmd", "\"C:\\Program Files\\Viewer\\view.exe\" \"%1\"");
    EXPECT_EQ(Warnings([&] { EXPECT_FALSE(PrintInReader("/x.pdf", print, true)); }),
              "Veltrum: Your PDF reader \"view.exe\" has no registered print command, so Veltrum cannot print with "
              "it. Open the document and print it from the reader.\n");
    // A plain print command does not stand in for "printto": the document would come out on a
    // printer the user did not choose.
    store->SetString(HKCU, Settings, "PdfPrintCmd", "\"C:\\Program Files\\Viewer\\view.exe\" /p \"%1\"");
    EXPECT_EQ(Warnings([&] { EXPECT_FALSE(PrintInReader("/x.pdf", printTo, true)); }),
              "Veltrum: Your PDF reader \"view.exe\" has no registered command for printing to a chosen printer, so "
              "Veltrum cannot print with it. Open the document and print it from the reader.\n");
    // Here the command is found and only the start fails, so the message is about starting, not
    // about a missing registration.
    store->SetString(HKCU, Settings, "PdfPrintCmd", "\"/no/such/reader\" /p \"%1\"");
    EXPECT_EQ(Warnings([&] { EXPECT_FALSE(PrintInReader("/x.pdf", print, true)); }),
              "Veltrum: Failed to start PDF reader\n");
}

TEST_F(PrintTest, TheRunPrintsTheDocumentOrItsNoImagesVersion) {
    std::string reader = Reader("reader");
    // Makes the run use the stored commands below instead of the verbs of another reader's class.
    store->SetString(HKCU, UserChoice, "Progid", "veltrum.pdfdoc");
    store->SetString(HKCU, Settings, "PdfReadCmd", "\"" + reader + "\" open \"%1\"");
    store->SetString(HKCU, Settings, "PdfPrintCmd", "\"" + reader + "\" \"%1\" print");
    store->SetString(HKCU, Settings, "PdfPrintToCmd", "\"" + reader + "\" \"%1\" \"%2\" \"%3\" \"%4\"");
    std::string in = dir.Write("doc.pdf", MinimalPdf(true));

    // Explorer's "print" and "printto" on the document: the document itself,
    // nothing written.
    struct Case {
        // "/printto" takes the next three words whatever they look like. In the last case the
        // first "/in" is thus the printer's name, "drv" the driver and "port" the port; only the
        // second "/in" is an option.
        std::vector<std::string> args;
        std::string log;
    } cases[] = {
        {{"/in", in, "/print"}, in + "\nprint\nthere\nend\n"},
        {{"/in", in, "/printto", "P 1", "drv", "LPT1:"}, in + "\nP 1\ndrv\nLPT1:\nthere\nend\n"},
        {{"/printto", "/in", "drv", "port", "/in", in}, in + "\n/in\ndrv\nport\nthere\nend\n"},
    };
    for (const Case& c : cases) {
        // The log of the case before already holds "end" and would stop the wait below at once.
        std::filesystem::remove(dir.Path("reader.log"));
        TPdfText run;
        run.ProcessArguments(c.args);
        // Printing the document itself does not wait for the reader.
        for (int i = 0; i < 250 && ReadFile(dir.Path("reader.log")).find("end\n") == std::string::npos; ++i)
            platform::Pause(20);
        // The wait gives up after 250 rounds of 20 ms, about five seconds, so a reader that does
        // not start fails here instead of hanging the test.
        EXPECT_EQ(ReadFile(dir.Path("reader.log")), c.log);
        EXPECT_FALSE(std::filesystem::exists(dir.Path("doc_NoImg.pdf")));
    }

    // "Print no-images version": the temporary output is printed and deleted.
    std::filesystem::remove(dir.Path("reader.log"));
    TPdfText run;
    run.ProcessArguments({"/in", in, "/tempexec", "/print"});
    // No waiting loop this time: the run deletes its output after printing, so it has to stay
    // until the reader is done.
    std::string log = ReadFile(dir.Path("reader.log"));
    std::filesystem::path printed(log.substr(0, log.find('\n')));
    EXPECT_EQ(printed.filename(), "doc_NoImg.pdf");
    // Compares from the first line break on, because the path before it lies in a folder whose
    // name the test does not know beforehand.
    EXPECT_EQ(log.substr(log.find('\n')), "\nprint\nthere\nend\n") << "the output existed while it was printed";
    EXPECT_FALSE(std::filesystem::exists(printed));
    // The folder made for the output has to go as well, not just the file in it.
    EXPECT_FALSE(std::filesystem::exists(printed.parent_path()));
    EXPECT_FALSE(std::filesystem::exists(dir.Path("doc_NoImg.pdf")));
}

}  // namespace
