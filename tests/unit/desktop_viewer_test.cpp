// The Linux desktop's PDF viewer: desktop entries found by their IDs, read as
// viewers (never Veltrum's own), the desktop's choice through xdg-mime, and
// the viewer recorded, started and printed with as a Windows reader is.
#include "common/DesktopViewer.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "common/Pdf_util.h"
#include "common/Settings.h"
#include "platform/Platform.h"
#include "platform/memory/MemoryRegistry.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using desktop_viewer::Viewer;

// Every test of this program sees a desktop of its own, empty unless a test
// fills it: no test asks the machine's desktop, and none starts its viewer.
class PrivateDesktop : public ::testing::Environment {
public:
    // GoogleTest runs a global environment's SetUp before the first test, so the fixture below can
    // read these variables without checking them for null. The folders are created here because
    // Choose writes straight into the configuration folder.
    void SetUp() override {
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"}) {
            std::string path = home.Path(name);
            fs::create_directories(path);
            // The last argument makes setenv replace a value inherited from the session that runs
            // the tests.
            setenv(name, path.c_str(), 1);
        }
        // xdg-mime's own way of reading the lists, without probing for a session.
        setenv("XDG_CURRENT_DESKTOP", "X-Generic", 1);
        // xdg-mime also takes this variable as a sign of KDE, so an inherited value must go as
        // well.
        unsetenv("KDE_FULL_SESSION");
    }

private:
    TempFolder home;
};
::testing::Environment* const privateDesktop = ::testing::AddGlobalTestEnvironment(new PrivateDesktop);

// Looks in fixed folders instead of along PATH, so the answer stays the same when a test puts a
// folder of its own on PATH.
bool HaveXdgMime() {
    for (const char* folder : {"/usr/bin/", "/bin/", "/usr/local/bin/"})
        if (fs::exists(std::string(folder) + "xdg-mime")) return true;
    return false;
}

// This has to be a macro: FAIL and GTEST_SKIP return from the function they stand in, and inside a
// helper they would leave the helper while the test went on. For the same reason it fits only
// functions returning void. VELTRUM_REQUIRE_ALL set to exactly "1" turns the skip into a failure.
#define REQUIRE_XDG_MIME()                                                                              \
    if (!HaveXdgMime()) {                                                                               \
        const char* all = std::getenv("VELTRUM_REQUIRE_ALL");                                           \
        if (all && std::string(all) == "1") FAIL() << "xdg-mime is missing (Debian package xdg-utils)"; \
        GTEST_SKIP() << "xdg-mime is missing (Debian package xdg-utils)";                               \
    }

// Each test gets its own settings store and scratch folder, but the data and configuration folders
// are shared by the whole program. TearDown must therefore remove what Entry and Choose put there,
// or a later test would find another test's viewer.
class DesktopViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        store = InstallMemoryRegistry();
        data = std::getenv("XDG_DATA_HOME") + std::string("/");
        config = std::getenv("XDG_CONFIG_HOME") + std::string("/");
        // PATH is kept so that TearDown can undo a test's change to it; an unset PATH is kept as
        // empty.
        path = std::getenv("PATH") ? std::getenv("PATH") : "";
    }
    // The error_code overloads keep a folder or file that the test did not create from ending in
    // an exception. The last step leaves an empty store, so settings made by one test do not reach
    // code that runs after it.
    void TearDown() override {
        setenv("PATH", path.c_str(), 1);
        std::error_code ec;
        fs::remove_all(data + "applications", ec);
        fs::remove(config + "mimeapps.list", ec);
        InstallMemoryRegistry();
    }

    // An executable shell script in the scratch folder.
    std::string Script(const std::string& name, const std::string& body) {
        // The name may hold a folder, as in "bin/view", which must exist before the script is
        // written.
        fs::create_directories(fs::path(dir.Path(name)).parent_path());
        std::string file = dir.Write(name, "#!/bin/sh\n" + body);
        // The script needs the execute permission to be started as a program.
        fs::permissions(file, fs::perms::owner_all);
        return file;
    }

    // A program that logs its arguments, one a line, then whether the first
    // one existed while it ran.
    std::string Logger(const std::string& name) {
        // The log lies beside the script and the first redirection empties it, so it holds the
        // latest run alone. Called with "--print" and a document, the script logs "--print", the
        // document's path and "end"; "there" is missing because the first argument is an option
        // and not a file. The closing "end" shows that the script ran through, and it is written
        // even without arguments.
        std::string log = dir.Path(name + ".log");
        return Script(name, "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + log +
                                "'\n[ -e \"$1\" ] && echo there >> '" + log + "'\necho end >> '" + log + "'\n");
    }

    // A desktop entry in the user's applications folder.
    std::string Entry(const std::string& id, const std::string& body) {
        // The body continues the main group, so keys such as Exec come first and action groups may
        // follow. Writing the same ID again replaces the entry, which the table tests rely on.
        fs::create_directories(data + "applications");
        std::string file = data + "applications/" + id;
        WriteFile(file, "[Desktop Entry]\nType=Application\nName=" + id + "\n" + body);
        return file;
    }

    // The desktop's choice for PDF files, as "xdg-mime default" records it.
    void Choose(const std::string& ids) {
        // The whole list is rewritten on each call. Empty ids leave the key without a value, which
        // stands for a desktop that has made no choice.
        WriteFile(config + "mimeapps.list", "[Default Applications]\napplication/pdf=" + ids + "\n");
    }

    // Reads through the store member, so a test that installs a new registry must assign it to
    // store first, or this would look at the old one.
    std::string Stored(const char* value) {
        return store->GetString(RootKey::CurrentUser, settings::SettingsKey, value);
    }

    // Returns what f wrote to standard error if the count of reported problems rose meanwhile, and
    // an empty string otherwise. Text written without a reported problem is therefore dropped.
    std::string Warnings(const std::function<void()>& f) {
        int before = platform::ProblemsReported();
        testing::internal::CaptureStderr();
        f();
        std::string text = testing::internal::GetCapturedStderr();
        return platform::ProblemsReported() > before ? text : std::string();
    }

    std::shared_ptr<RegistryStore> store;
    std::string data, config, path;
    TempFolder dir;
};

TEST_F(DesktopViewerTest, EntriesAreFoundByTheirIds) {
    // The order is the priority: a.desktop exists in both folders and must come from the first.
    const std::vector<std::string> folders = {dir.Path("user") + "/", dir.Path("system") + "/"};
    for (const char* file :
         {"user/applications/a.desktop", "system/applications/a.desktop", "system/applications/b.desktop",
          "system/applications/kde4/okular.desktop", "system/applications/org/gnome/x-y.desktop"}) {
        fs::create_directories(fs::path(dir.Path(file)).parent_path());
        dir.Write(file, "[Desktop Entry]\n");
    }
    // A dash in an ID may stand for a folder or for itself: org-gnome-x-y.desktop is
    // org/gnome/x-y.desktop, where the last dash belongs to the file name. The two IDs with a
    // slash would reach existing files if they were simply appended to a folder, yet must find
    // nothing. An empty file means that no entry is found.
    struct Case {
        std::string id, file;
    } cases[] = {
        {"a.desktop", "user/applications/a.desktop"},  // the user's own first
        {"b.desktop", "system/applications/b.desktop"},
        {"kde4-okular.desktop", "system/applications/kde4/okular.desktop"},
        {"org-gnome-x-y.desktop", "system/applications/org/gnome/x-y.desktop"},
        {"missing.desktop", ""},
        {"../applications/a.desktop", ""},
        {"kde4/okular.desktop", ""},
        {".desktop", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(desktop_viewer::FindDesktopFile(c.id, folders), c.file.empty() ? "" : dir.Path(c.file)) << c.id;
}

TEST_F(DesktopViewerTest, WhichEntriesServeAsTheViewer) {
    const std::string view = Logger("bin/view");
    // This path differs from the one handed to ReadViewer as the program's own, so the file name
    // alone can give it away. The script after it is the reverse: an unrelated name, but the very
    // path that is handed over.
    const std::string own = Script("bin/veltrum", "exit 0\n");
    const std::string renamedOwn = Script("other/my-veltrum", "exit 0\n");
    const std::string app = "[Desktop Entry]\nType=Application\n";
    // The expected commands carry %1 where the entry has %f or %U. They count only where serves is
    // true; the other rows leave them empty.
    struct Case {
        const char* what;
        std::string id, entry;
        bool serves;
        std::string open, print;
    } cases[] = {
        {"a viewer", "v.desktop", app + "Exec=" + view + " %U\n", true, view + " %1", ""},
        {"with a print action", "v.desktop",
         app + "Exec=" + view + " %f\nActions=new;Print;\n[Desktop Action new]\nExec=" + view +
             " --new %f\n"
             "[Desktop Action Print]\nExec=" +
             view + " --print %f\n",
         true, view + " %1", view + " --print %1"},
        {"an action not named print", "v.desktop",
         app + "Exec=" + view + " %f\nActions=printing;\n[Desktop Action printing]\nExec=" + view + " -p %f\n", true,
         view + " %1", ""},
        {"a print action that takes no document", "v.desktop",
         app + "Exec=" + view + " %f\nActions=print;\n[Desktop Action print]\nExec=" + view + " --print\n", true,
         view + " %1", ""},
        {"hidden (deleted by the user)", "v.desktop", app + "Exec=" + view + " %f\nHidden=true\n", false, "", ""},
        {"no application", "v.desktop", "[Desktop Entry]\nType=Link\nExec=" + view + " %f\n", false, "", ""},
        {"no type", "v.desktop", "[Desktop Entry]\nExec=" + view + " %f\n", false, "", ""},
        {"opens no document", "v.desktop", app + "Exec=" + view + "\n", false, "", ""},
        {"not installed", "v.desktop", app + "Exec=/no/such/viewer %f\n", false, "", ""},
        {"not installed on PATH", "v.desktop", app + "Exec=no-such-viewer-anywhere %f\n", false, "", ""},
        {"Veltrum by its program's name", "v.desktop", app + "Exec=" + own + " /tempexec %f\n", false, "", ""},
        {"Veltrum under another name", "v.desktop", app + "Exec=" + renamedOwn + " %f\n", false, "", ""},
        {"Veltrum's own entry", "veltrum.desktop", app + "Exec=" + view + " %f\n", false, "", ""},
    };
    for (const Case& c : cases) {
        std::string file = dir.Write("entry.desktop", c.entry);
        Viewer viewer;
        EXPECT_EQ(desktop_viewer::ReadViewer(c.id, file, renamedOwn, viewer), c.serves) << c.what;
        if (!c.serves) continue;
        EXPECT_EQ(viewer.id, c.id) << c.what;
        EXPECT_EQ(viewer.file, file) << c.what;
        EXPECT_EQ(viewer.openCommand, c.open) << c.what;
        EXPECT_EQ(viewer.printCommand, c.print) << c.what;
    }
}

TEST_F(DesktopViewerTest, TheFirstUsableOfSeveralIds) {
    // The three IDs before good.desktop fail for different reasons: no entry file, a program that
    // does not exist, and Veltrum's own ID.
    const std::string view = Logger("view");
    Entry("broken.desktop", "Exec=/no/such/viewer %f\n");
    Entry("veltrum.desktop", "Exec=" + view + " %f\n");
    Entry("good.desktop", "Exec=" + view + " --good %f\n");
    auto viewer = desktop_viewer::FirstViewer({"missing.desktop", "broken.desktop", "veltrum.desktop", "good.desktop"},
                                              desktop_viewer::DataFolders(), "/usr/bin/veltrum");
    // An assertion that ends the test, because the next line dereferences the optional.
    ASSERT_TRUE(viewer.has_value());
    EXPECT_EQ(viewer->id, "good.desktop");
    EXPECT_FALSE(desktop_viewer::FirstViewer({"broken.desktop"}, desktop_viewer::DataFolders(), "").has_value());
}

TEST(DesktopViewer, DataFoldersFollowTheVariables) {
    // A null pointer means that the variable is unset, and an empty value must count the same.
    // Each folder comes back with exactly one trailing slash, so "/s1:/s2/" gives "/s1/" and
    // "/s2/".
    struct Case {
        const char *dataHome, *dataDirs, *home;
        std::vector<std::string> folders;
    } cases[] = {
        {"/h/data", "/s1:/s2/", "/home/u", {"/h/data/", "/s1/", "/s2/"}},
        {nullptr, nullptr, "/home/u", {"/home/u/.local/share/", "/usr/local/share/", "/usr/share/"}},
        {"", "", "/home/u", {"/home/u/.local/share/", "/usr/local/share/", "/usr/share/"}},
        {"relative/data", "relative:/s", "/home/u", {"/home/u/.local/share/", "/s/"}},  // relative paths do not count
    };
    // The values are copied into strings because the pointers from getenv need not survive the
    // setenv calls below.
    std::string saved[3];
    const char* names[3] = {"XDG_DATA_HOME", "XDG_DATA_DIRS", "HOME"};
    for (int i = 0; i < 3; ++i) saved[i] = std::getenv(names[i]) ? std::getenv(names[i]) : "";
    for (const Case& c : cases) {
        const char* values[3] = {c.dataHome, c.dataDirs, c.home};
        for (int i = 0; i < 3; ++i) values[i] ? setenv(names[i], values[i], 1) : unsetenv(names[i]);
        EXPECT_EQ(desktop_viewer::DataFolders(), c.folders) << (c.dataHome ? c.dataHome : "(unset)");
    }
    // Without this the tests that follow would look for entries in the last row's folders instead
    // of the private desktop.
    for (int i = 0; i < 3; ++i) setenv(names[i], saved[i].c_str(), 1);
}

TEST(DesktopViewer, IdsInXdgMimesAnswerAndTheCaches) {
    EXPECT_EQ(desktop_viewer::ParseIds("org.gnome.Evince.desktop\n"),
              std::vector<std::string>{"org.gnome.Evince.desktop"});
    // Semicolons, blanks and line ends all separate IDs. A word without the .desktop ending is
    // dropped, and so is the bare ending with no name before it.
    EXPECT_EQ(desktop_viewer::ParseIds(" a.desktop;b.desktop ;\r\nnot-an-id;.desktop\n"),
              (std::vector<std::string>{"a.desktop", "b.desktop"}));
    EXPECT_EQ(desktop_viewer::ParseIds(""), std::vector<std::string>{});

    TempFolder dir;
    for (const char* folder : {"one/applications", "two/applications"}) fs::create_directories(dir.Path(folder));
    dir.Write("one/applications/mimeinfo.cache",
              "[MIME Cache]\napplication/pdf=veltrum.desktop;view.desktop;\nimage/png=img.desktop;\n");
    dir.Write("two/applications/mimeinfo.cache", "[MIME Cache]\napplication/pdf=other.desktop;view.desktop;\n");
    // Handlers keep the order of the folders and of each list, and view.desktop, listed in both
    // caches, appears once. The folder "none" does not exist and is passed over. Veltrum's own
    // entry is still in the result, so leaving it out is up to the caller.
    EXPECT_EQ(
        desktop_viewer::CachedHandlers("application/pdf", {dir.Path("one/"), dir.Path("none/"), dir.Path("two/")}),
        (std::vector<std::string>{"veltrum.desktop", "view.desktop", "other.desktop"}));
    EXPECT_EQ(desktop_viewer::CachedHandlers("text/plain", {dir.Path("one/")}), std::vector<std::string>{});
}

TEST_F(DesktopViewerTest, TheDesktopsChoiceComesFromXdgMime) {
    REQUIRE_XDG_MIME();
    // This must come before Entry and Choose, while the desktop is still empty.
    EXPECT_EQ(desktop_viewer::DesktopDefaultIds(), std::vector<std::string>{}) << "an empty desktop chooses nothing";
    Entry("standin.desktop", "Exec=" + Logger("view") + " %f\n");
    Choose("standin.desktop;");
    EXPECT_EQ(desktop_viewer::DesktopDefaultIds(), std::vector<std::string>{"standin.desktop"});
}

// What the settings hold after RecordDesktopViewer, by what the desktop and
// the settings held before.
TEST_F(DesktopViewerTest, TheViewerIsRecordedAsAWindowsReaderIs) {
    REQUIRE_XDG_MIME();
    const std::string view = Logger("view");
    const std::string ownProgram = Script("own/veltrum", "exit 0\n");
    const std::string open = view + " %1", print = view + " --print %1";
    const std::string withPrint =
        "Exec=" + view + " %f\nActions=print;\n[Desktop Action print]\nExec=" + view + " --print %f\n";
    // The print commands start as "kept %1" and "kept to %1", so the rows show whether they were
    // touched. Recording a viewer replaces the read and print commands and empties the print-to
    // command; in the other rows all three stay as they were. An empty storedBefore means that no
    // read command is written at all.
    struct Case {
        const char* what;
        std::string choice;  // mimeapps.list
        bool cached;         // mimeinfo.cache lists veltrum.desktop, then the stand-in
        bool pinned;
        std::string storedBefore;
        std::string readAfter, printAfter, printToAfter;
    } cases[] = {
        {"the desktop's viewer is recorded", "standin.desktop", false, false, "", open, print, ""},
        {"it replaces an earlier reader's commands", "standin.desktop", false, false, "old %1", open, print, ""},
        {"a pinned command stays", "standin.desktop", false, true, "mine %1", "mine %1", "kept %1", "kept to %1"},
        {"Veltrum as the choice: the stored command stays", "veltrum.desktop", true, false, "old %1", "old %1",
         "kept %1", "kept to %1"},
        {"Veltrum as the choice, nothing stored: the next viewer listed", "veltrum.desktop", true, false, "", open,
         print, ""},
        {"no choice, nothing stored, nothing listed", "", false, false, "", "", "kept %1", "kept to %1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store = InstallMemoryRegistry();
        fs::remove_all(data + "applications");
        Entry("standin.desktop", withPrint);
        Entry("veltrum.desktop", "Exec=" + ownProgram + " /tempexec %f\n");
        if (c.cached)
            WriteFile(data + "applications/mimeinfo.cache",
                      "[MIME Cache]\napplication/pdf=veltrum.desktop;standin.desktop;\n");
        Choose(c.choice);
        const RootKey user = RootKey::CurrentUser;
        if (!c.storedBefore.empty()) store->SetString(user, settings::SettingsKey, "PdfReadCmd", c.storedBefore);
        if (c.pinned) store->SetInteger(user, settings::SettingsKey, "CustomPdfReadCmd", 1);
        store->SetString(user, settings::SettingsKey, "PdfPrintCmd", "kept %1");
        store->SetString(user, settings::SettingsKey, "PdfPrintToCmd", "kept to %1");
        desktop_viewer::RecordDesktopViewer();
        EXPECT_EQ(Stored("PdfReadCmd"), c.readAfter);
        EXPECT_EQ(Stored("PdfPrintCmd"), c.printAfter);
        EXPECT_EQ(Stored("PdfPrintToCmd"), c.printToAfter);
    }
}

TEST_F(DesktopViewerTest, OpenInReaderStartsTheDesktopsViewer) {
    REQUIRE_XDG_MIME();
    std::string view = Logger("view");
    Entry("standin.desktop", "Exec=" + view + " --new-window %U\n");
    Choose("standin.desktop");
    // The name holds a blank, a semicolon and a command substitution. The script logs one argument
    // a line, so the name appears whole on its line only if it arrived as a single argument and no
    // shell took it apart.
    std::string document = dir.Write("a b; $(touch pwned).pdf", "%PDF-1.4\n");
    EXPECT_EQ(Warnings([&] { EXPECT_TRUE(OpenInReader(document, true)); }), "");
    // The log is read without waiting, so the viewer must have finished by the time OpenInReader
    // returns. "there" is absent because the first argument is --new-window.
    EXPECT_EQ(ReadFile(dir.Path("view.log")), "--new-window\n" + document + "\nend\n");
    EXPECT_FALSE(fs::exists(dir.Path("pwned")));
    // Opening a document also records the viewer's command in the settings.
    EXPECT_EQ(Stored("PdfReadCmd"), view + " --new-window %1");
}

TEST_F(DesktopViewerTest, WithoutAViewerTheWarningSaysWhereToChooseOne) {
    // No entry, choice or stored command exists at this point, so the test needs no xdg-mime and
    // does not ask for it.
    std::string warning = Warnings([] { EXPECT_FALSE(OpenInReader("/x.pdf", true)); });
    EXPECT_NE(warning.find("Could not deduce command to start PDF reader"), std::string::npos) << warning;
    EXPECT_NE(warning.find("xdg-mime default"), std::string::npos) << warning;
    EXPECT_EQ(warning.find("Veltrum Configuration"), std::string::npos) << "a Windows program: " << warning;
}

// Printing on Linux: the viewer's print action where its entry has one, else
// CUPS's lp (a stand-in on PATH here), on the chosen printer for /printto.
TEST_F(DesktopViewerTest, PrintsWithTheViewersActionElseWithLp) {
    REQUIRE_XDG_MIME();
    const std::string view = Logger("view");
    Logger("bin/lp");
    setenv("PATH", (dir.Path("bin") + ":" + path).c_str(), 1);
    const std::string document = dir.Write("doc.pdf", "%PDF-1.4\n");
    PrintRequest print;
    print.Wanted = true;
    PrintRequest printTo = print;
    printTo.ToPrinter = true;
    // A blank and a dash in the printer's name show that it reaches lp as one argument after -d,
    // not as a further option.
    printTo.Printer = "Office -x";
    // An empty log means that the program was not started, since even a run without arguments
    // would log "end". In the second row the document is lp's first argument, so "there" proves
    // that the file existed while lp ran; in the third the first argument is -d and the line is
    // missing.
    struct Case {
        const char* what;
        std::string entry;
        PrintRequest request;
        std::string log, lpLog;
    } cases[] = {
        {"the viewer's print action",
         "Exec=" + view + " %f\nActions=Print;\n[Desktop Action Print]\nExec=" + view + " --print %f\n", print,
         "--print\n" + document + "\nend\n", ""},
        {"a viewer without one: lp", "Exec=" + view + " %f\n", print, "", document + "\nthere\nend\n"},
        {"a chosen printer: lp",
         "Exec=" + view + " %f\nActions=Print;\n[Desktop Action Print]\nExec=" + view + " --print %f\n", printTo, "",
         "-d\nOffice -x\n" + document + "\nend\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh store keeps the commands recorded for one row out of the next, and removing both
        // logs does the same for their text.
        store = InstallMemoryRegistry();
        fs::remove(dir.Path("view.log"));
        fs::remove(dir.Path("bin/lp.log"));
        Entry("standin.desktop", c.entry);
        Choose("standin.desktop");
        EXPECT_EQ(Warnings([&] { EXPECT_TRUE(PrintInReader(document, c.request, true)); }), "");
        EXPECT_EQ(ReadFile(dir.Path("view.log")), c.log);
        EXPECT_EQ(ReadFile(dir.Path("bin/lp.log")), c.lpLog);
    }
}

TEST_F(DesktopViewerTest, PrintingWithoutLpWarns) {
    // Nothing on PATH: neither a viewer nor lp.
    setenv("PATH", dir.Root().c_str(), 1);
    PrintRequest print;
    print.Wanted = true;
    // The whole text is compared, so the warning about lp must be the only thing reported.
    // TearDown puts PATH back.
    EXPECT_EQ(Warnings([&] { EXPECT_FALSE(PrintInReader("/x.pdf", print, true)); }),
              std::string("Veltrum: ") + desktop_viewer::LinePrinterFailedText + "\n");
}

}  // namespace
