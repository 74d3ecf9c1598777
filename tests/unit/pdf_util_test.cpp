// Finding the user's PDF reader in the registry and keeping its command in the
// settings key; filling the document path into the command; starting it.
#include "common/Pdf_util.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "common/DesktopViewer.h"
#include "common/Fstring.h"
#include "common/Settings.h"
#include "platform/Exception.h"
#include "platform/Platform.h"
#include "platform/memory/MemoryRegistry.h"
#include "tests/unit/test_support.h"

namespace {

// In the case tables below, setups write through the store with these root aliases and key paths.
// The paths are taken from the settings constants, so a changed key path reaches setup and
// expectation together.
constexpr RootKey HKCU = RootKey::CurrentUser;
constexpr RootKey HKCR = RootKey::ClassesRoot;
const std::string UserChoice = settings::PdfUserChoiceKey;
const std::string FileExts = settings::PdfFileExtsKey;
const std::string Settings = settings::SettingsKey;
const std::string Legacy = settings::LegacySettingsKey;

// One opening of a key, as the code under test asked for it.
struct Opening {
    // The root in force at the moment of opening, since SetRootKey may change it during the life
    // of one registry object. The access mask, by contrast, is the one passed to the factory and
    // stays fixed for that object.
    RootKey root;
    uint32_t access;
    std::string path;
    // False for OpenKeyReadOnly as well, so in the log that call looks the same as OpenKey without
    // permission to create.
    bool canCreate;
};

// Passes everything to a registry object of the memory store and notes the
// keys opened: the store itself ignores letter case and access rights.
class RecordingRegistry : public Registry {
public:
    // The log is kept by reference, so the vector must outlive every registry object made with it;
    // here it is the fixture's openings member.
    RecordingRegistry(std::unique_ptr<Registry> inner, RootKey root, uint32_t access, std::vector<Opening>& log)
        : inner_(std::move(inner)), root_(root), access_(access), log_(log) {}
    // The local copy must follow the inner object's root, otherwise later openings would be logged
    // under the root given at construction.
    void SetRootKey(RootKey root) override { root_ = root, inner_->SetRootKey(root); }
    bool OpenKey(const std::string& path, bool canCreate) override {
        // Noted before the call is passed on and whatever it returns, so attempts to open a key
        // that does not exist are in the log too.
        log_.push_back({root_, access_, path, canCreate});
        return inner_->OpenKey(path, canCreate);
    }
    bool OpenKeyReadOnly(const std::string& path) override {
        log_.push_back({root_, access_, path, false});
        return inner_->OpenKeyReadOnly(path);
    }
    void CloseKey() override { inner_->CloseKey(); }
    bool ValueExists(const std::string& name) override { return inner_->ValueExists(name); }
    std::string ReadString(const std::string& name) override { return inner_->ReadString(name); }
    int32_t ReadInteger(const std::string& name) override { return inner_->ReadInteger(name); }
    void WriteString(const std::string& name, const std::string& value) override { inner_->WriteString(name, value); }
    void WriteInteger(const std::string& name, int32_t value) override { inner_->WriteInteger(name, value); }
    // Not logged, like the other calls that only pass through: a key probed with KeyExists adds
    // nothing to the expected list of openings.
    bool KeyExists(const std::string& path) override { return inner_->KeyExists(path); }
    bool CreateKey(const std::string& path) override { return inner_->CreateKey(path); }
    bool DeleteKey(const std::string& path) override { return inner_->DeleteKey(path); }

private:
    std::unique_ptr<Registry> inner_;
    RootKey root_;
    uint32_t access_;
    std::vector<Opening>& log_;
};

class ReaderCommandTest : public ::testing::Test {
public:  // the case tables set the store up through the fixture
    // Goes through the virtual Reset, so a derived fixture's additions to the starting state are
    // in place before its test body runs.
    void SetUp() override { Reset(); }
    // The factory installed by Reset captures this fixture. Installing a plain memory registry
    // replaces it before the fixture is destroyed, so no later registry object is made through a
    // dangling pointer.
    void TearDown() override { InstallMemoryRegistry(); }

    // A fresh, empty memory store whose openings are recorded.
    virtual void Reset() {
        // The case tables call Reset once per row, so the openings of the row before have to go
        // along with its store.
        openings.clear();
        store = InstallMemoryRegistry();
        // SetRegistryFactory hands back the factory it replaces; passing nullptr is the way to get
        // hold of the memory store's factory and wrap it. InstallMemoryRegistry has to run first:
        // otherwise the factory taken out would be an earlier recording one, and each opening
        // would be logged twice.
        RegistryFactory memory = SetRegistryFactory(nullptr);
        SetRegistryFactory([memory, this](RootKey root, uint32_t access) -> std::unique_ptr<Registry> {
            return std::make_unique<RecordingRegistry>(memory(root, access), root, access, openings);
        });
    }

    // A class under the classes root with a default verb and verbs with commands.
    void Class(const std::string& shellPath, const std::optional<std::string>& defaultVerb,
               const std::vector<std::pair<std::string, std::string>>& verbs) {
        // The value name "" is the key's default value. Passing nullopt leaves that value absent
        // while "" writes an empty one, two states the decision table covers separately.
        if (defaultVerb) store->SetString(HKCR, shellPath, "", *defaultVerb);
        // For shellPath "AcroExch.Document\Shell" and verb "open" the command lands in the default
        // value of "AcroExch.Document\Shell\open\command". An empty list of verbs leaves the class
        // without any command.
        for (const auto& [verb, command] : verbs) store->SetString(HKCR, shellPath + "\\" + verb + "\\command", "", command);
    }

    std::shared_ptr<RegistryStore> store;
    std::vector<Opening> openings;
};

// The rows fix the order of the sources: a non-empty Progid of the user choice, then Application
// and Progid under FileExts, then the ".pdf" class of the current user and of the machine. Most
// rows fill two sources with different names, so the result shows which one was used.
TEST_F(ReaderCommandTest, ProgIdComesFromTheUsersExplorerChoice) {
    struct Case {
        const char* what;
        std::function<void(RegistryStore&)> setup;
        std::string progId;
    } cases[] = {
        {"nothing recorded", [](RegistryStore&) {}, ""},
        {"user choice", [](RegistryStore& s) { s.SetString(HKCU, UserChoice, "Progid", "AcroExch.Document"); }, "AcroExch.Document"},
        {"user choice wins over the FileExts values",
         [](RegistryStore& s) {
             s.SetString(HKCU, UserChoice, "Progid", "Chosen");
             s.SetString(HKCU, FileExts, "Progid", "Older");
             s.SetString(HKCU, FileExts, "Application", "other.exe");
         },
         "Chosen"},
        {"empty user choice falls back to FileExts",
         [](RegistryStore& s) {
             s.SetString(HKCU, UserChoice, "Progid", "");
             s.SetString(HKCU, FileExts, "Progid", "Older");
         },
         "Older"},
        {"user choice key without Progid",
         [](RegistryStore& s) {
             // Another value makes the UserChoice key exist, so this row tests a missing Progid
             // value rather than a missing key.
             s.SetString(HKCU, UserChoice, "Hash", "x");
             s.SetString(HKCU, FileExts, "Progid", "Older");
         },
         "Older"},
        {"Application wins over Progid",
         [](RegistryStore& s) {
             s.SetString(HKCU, FileExts, "Progid", "Older");
             s.SetString(HKCU, FileExts, "Application", "Reader.EXE");
         },
         "Reader.EXE"},
        {"an empty Application still wins",
         [](RegistryStore& s) {
             // Presence decides here, not content: an empty Application hides the Progid beside
             // it. That differs from the empty Progid of the user choice above, which is passed
             // over.
             s.SetString(HKCU, FileExts, "Progid", "Older");
             s.SetString(HKCU, FileExts, "Application", "");
         },
         ""},
        {"the system-wide association is not consulted",
         [](RegistryStore& s) { s.SetString(HKCR, ".pdf", "", "AcroExch.Document"); }, ""},
        // A reader registered the classic way: the class ".pdf" names, the
        // current user's before the machine's, never our own.
        {"classic registration of the current user",
         [](RegistryStore& s) {
             s.SetString(HKCU, "Software\\Classes\\.pdf", "", "Classic.Reader");
             s.SetString(RootKey::LocalMachine, "Software\\Classes\\.pdf", "", "Machine.Reader");
         },
         "Classic.Reader"},
        {"our own class is passed over for the machine's",
         [](RegistryStore& s) {
             // Being our own class, this name would make Veltrum the reader it is looking for, so
             // the search goes on to the machine's entry.
             s.SetString(HKCU, "Software\\Classes\\.pdf", "", "veltrum.pdfdoc");
             s.SetString(RootKey::LocalMachine, "Software\\Classes\\.pdf", "", "Machine.Reader");
         },
         "Machine.Reader"},
        {"only our own class", [](RegistryStore& s) {
             s.SetString(RootKey::LocalMachine, "Software\\Classes\\.pdf", "", "veltrum.pdfdoc");
         }, ""},
        {"a recorded choice wins over the classic registration",
         [](RegistryStore& s) {
             s.SetString(HKCU, UserChoice, "Progid", "Chosen");
             s.SetString(HKCU, "Software\\Classes\\.pdf", "", "Classic.Reader");
         },
         "Chosen"},
    };
    for (const Case& c : cases) {
        Reset();
        c.setup(*store);
        EXPECT_EQ(GetPdfProgId(), c.progId) << c.what;
        // The counter is not zeroed after the setup, so this check also relies on the store's own
        // setters leaving it alone.
        EXPECT_EQ(store->writes, 0) << c.what;
    }
}

TEST_F(ReaderCommandTest, ProgIdOnlyReads) {
    store->SetString(HKCU, FileExts, "Progid", "Older");
    GetPdfProgId();
    // The user choice is missing, but its attempted opening counts as the first one. The second
    // finds "Older" under FileExts, which ends the search before the classic ".pdf" classes are
    // opened.
    ASSERT_EQ(openings.size(), 2u);
    for (const Opening& o : openings) {
        EXPECT_EQ(o.root, HKCU);
        EXPECT_EQ(o.access, KeyRead);
        EXPECT_FALSE(o.canCreate);
    }
    EXPECT_EQ(openings[0].path, UserChoice);
    EXPECT_EQ(openings[1].path, FileExts);
}

TEST_F(ReaderCommandTest, NonStringProgIdIsAnError) {
    store->SetInteger(HKCU, UserChoice, "Progid", 1);
    EXPECT_EQ(ExceptionText([] { GetPdfProgId(); }), "Invalid data type for 'Progid'");
    // Replaces the integer by an empty string, so the lookup gets past the user choice and reaches
    // the bad Application value under FileExts.
    store->SetString(HKCU, UserChoice, "Progid", "");
    store->SetInteger(HKCU, FileExts, "Application", 1);
    EXPECT_EQ(ExceptionText([] { GetPdfProgId(); }), "Invalid data type for 'Application'");
}

// The decision table of GetPdfReadCmd. Every case starts from an empty store.
TEST_F(ReaderCommandTest, CommandDecisionTable) {
    // Three distinct commands, so that a result tells its source. In most rows acro or mine is
    // what a class registers and old is what was stored earlier.
    const std::string acro = "\"C:\\Reader\\AcroRd32.exe\" \"%1\"";
    const std::string old = "\"C:\\Old\\reader.exe\" \"%1\"";
    const std::string mine = "\"C:\\Mine\\mine.exe\" /view \"%1\"";
    struct Case {
        const char* what;
        std::function<void(ReaderCommandTest&)> setup;
        std::string progId;
        std::string result;
        // Without a value, PdfReadCmd must be absent from the settings key, which is not the same
        // as present and empty.
        std::optional<std::string> storedAfter;  // "PdfReadCmd" in the settings key afterwards
        // Creating the settings key counts as one change and storing the command as another. A
        // newly found command therefore costs 2 with no settings key beforehand and 1 when the
        // setup has already made that key.
        int writes;                              // changes to the store (key creation included)
    } cases[] = {
        {"class with empty default verb: its open command is returned and stored",
         [&](ReaderCommandTest& t) {
             // An unrelated value makes the settings key exist beforehand, so the single change
             // expected is the storing of the command.
             t.store->SetString(HKCU, Settings, "ReplaceObject", "none");
             t.Class("AcroExch.Document\\Shell", "", {{"open", acro}, {"print", "p"}});
         },
         "AcroExch.Document", acro, acro, 1},
        {"class without a default value counts as open",
         [&](ReaderCommandTest& t) { t.Class("AcroExch.Document\\Shell", std::nullopt, {{"open", acro}}); },
         "AcroExch.Document", acro, acro, 2},
        {"the settings key is created even when nothing is found",
         [&](ReaderCommandTest&) {}, "Unknown.Class", "", std::nullopt, 1},
        {"legacy key only, equal to the registered command: nothing written",
         [&](ReaderCommandTest& t) {
             // The legacy value counts as the stored command, so an equal registered command is
             // not written again. The one change is the creation of the settings key, which stays
             // without PdfReadCmd.
             t.store->SetString(HKCU, Legacy, "PdfReadCmd", acro);
             t.Class("AcroExch.Document\\Shell", "", {{"open", acro}});
         },
         "AcroExch.Document", acro, std::nullopt, 1},
        {"legacy key only, differs from the registered command: written to the settings key",
         [&](ReaderCommandTest& t) {
             t.store->SetString(HKCU, Legacy, "PdfReadCmd", old);
             t.Class("AcroExch.Document\\Shell", "", {{"open", acro}});
         },
         "AcroExch.Document", acro, acro, 2},
        {"own ProgID: the legacy command is used when the settings key has none",
         [&](ReaderCommandTest& t) {
             t.store->SetString(HKCU, Legacy, "PdfReadCmd", old);
             // The settings key exists but holds no command, so the legacy one is returned. It is
             // not copied over: 0 changes, and PdfReadCmd stays absent here.
             t.store->SetString(HKCU, Settings, "ReplaceObject", "none");
         },
         "veltrum.pdfdoc", old, std::nullopt, 0},
        {"own ProgID: the settings key overrides the legacy key",
         [&](ReaderCommandTest& t) {
             t.store->SetString(HKCU, Legacy, "PdfReadCmd", old);
             t.store->SetString(HKCU, Settings, "PdfReadCmd", acro);
         },
         "veltrum.pdfdoc", acro, acro, 0},
        {"own ProgID: its own class is not looked up",
         [&](ReaderCommandTest& t) {
             t.store->SetString(HKCU, Settings, "PdfReadCmd", acro);
             // A decoy: if the class of our own ProgID were looked up, mine would come back and
             // replace the stored command.
             t.Class("veltrum.pdfdoc\\Shell", "", {{"open", mine}});
         },
         "veltrum.pdfdoc", acro, acro, 0},
        {"own executable name: its application key is not looked up",
         [&](ReaderCommandTest& t) {
             t.store->SetString(HKCU, Settings, "PdfReadCmd", acro);
             t.Class("Applications\\veltrum.exe\\Shell", "", {{"open", mine}});
         },
         "veltrum.exe", acro, acro, 0},
        {"own names compare case-sensitively",
         [&](ReaderCommandTest& t) {
             t.store->SetString(HKCU, Settings, "PdfReadCmd", acro);
             // The memory store ignores letter case, so this class is found once the name is not
             // recognised as our own. The found command then replaces the stored one, a single
             // change.
             t.Class("Veltrum.PdfDoc\\Shell", "", {{"open", mine}});
         },
         "Veltrum.PdfDoc", mine, mine, 1},
        {"an application chosen by executable name (.EXE)",
         [&](ReaderCommandTest& t) {
             t.store->SetString(HKCU, Settings, "PdfReadCmd", old);
             t.Class("Applications\\MyReader.EXE\\Shell", "", {{"open", mine}});
             // A decoy under the bare name: a ProgID ending in ".EXE" must be looked up below
             // Applications. The next row turns this round for a name with ".exe" in the middle,
             // where the Applications entry is the decoy.
             t.Class("MyReader.EXE\\Shell", "", {{"open", "not this one"}});
         },
         "MyReader.EXE", mine, mine, 1},
        {"a ProgID that only contains .exe is a class",
         [&](ReaderCommandTest& t) {
             t.Class("reader.exe.doc\\Shell", "", {{"open", mine}});
             t.Class("Applications\\reader.exe.doc\\Shell", "", {{"open", "not this one"}});
         },
         "reader.exe.doc", mine, mine, 2},
        {"default verb other than open",
         [&](ReaderCommandTest& t) {
             t.Class("AcroExch.Document\\Shell", "Read", {{"open", acro}, {"Read", mine}});
         },
         "AcroExch.Document", mine, mine, 2},
        {"default verb veltrum_main: the stored command",
         [&](ReaderCommandTest& t) {
             t.store->SetString(HKCU, Settings, "PdfReadCmd", old);
             t.Class("Some.Class\\Shell", "veltrum_main", {{"open", acro}, {"veltrum_main", mine}});
         },
         "Some.Class", old, old, 0},
        {"default verb without a command key: the stored command",
         [&](ReaderCommandTest& t) {
             t.store->SetString(HKCU, Settings, "PdfReadCmd", old);
             t.Class("AcroExch.Document\\Shell", "print", {{"open", acro}});
             // The verb's key exists but has no command subkey. The result is the stored command,
             // not the class's open command, so a default verb that leads nowhere does not fall
             // back to another verb.
             t.store->SetString(HKCR, "AcroExch.Document\\Shell\\print", "", "Print");
         },
         "AcroExch.Document", old, old, 0},
        {"class without a Shell key: the stored command",
         [&](ReaderCommandTest& t) {
             t.store->SetString(HKCU, Settings, "PdfReadCmd", old);
             t.store->SetString(HKCR, "AcroExch.Document", "", "Adobe PDF");
         },
         "AcroExch.Document", old, old, 0},
        {"a registered command equal to the stored one: nothing written",
         [&](ReaderCommandTest& t) {
             t.store->SetString(HKCU, Settings, "PdfReadCmd", acro);
             t.Class("AcroExch.Document\\Shell", "", {{"open", acro}});
         },
         "AcroExch.Document", acro, acro, 0},
        {"CustomPdfReadCmd pins the stored command",
         [&](ReaderCommandTest& t) {
             t.store->SetString(HKCU, Settings, "PdfReadCmd", old);
             t.store->SetInteger(HKCU, Settings, "CustomPdfReadCmd", 1);
             t.Class("AcroExch.Document\\Shell", "", {{"open", acro}});
         },
         "AcroExch.Document", old, old, 0},
        {"CustomPdfReadCmd from the legacy key is in force",
         [&](ReaderCommandTest& t) {
             t.store->SetString(HKCU, Legacy, "PdfReadCmd", old);
             // Any value other than 1 would do as well here: 7 shows that the flag is not compared
             // with 1.
             t.store->SetInteger(HKCU, Legacy, "CustomPdfReadCmd", 7);
             t.store->SetString(HKCU, Settings, "ReplaceObject", "none");
             t.Class("AcroExch.Document\\Shell", "", {{"open", acro}});
         },
         "AcroExch.Document", old, std::nullopt, 0},
        {"CustomPdfReadCmd 0 in the settings key overrides the legacy flag",
         [&](ReaderCommandTest& t) {
             t.store->SetString(HKCU, Legacy, "PdfReadCmd", old);
             t.store->SetInteger(HKCU, Legacy, "CustomPdfReadCmd", 1);
             // The flag's presence in the settings key decides, even at 0, so the legacy 1 is
             // ignored. The registered acro then differs from the legacy old and is stored with
             // one change, as the settings key already exists.
             t.store->SetInteger(HKCU, Settings, "CustomPdfReadCmd", 0);
             t.Class("AcroExch.Document\\Shell", "", {{"open", acro}});
         },
         "AcroExch.Document", acro, acro, 1},
        {"CustomPdfReadCmd with nothing stored: empty",
         [&](ReaderCommandTest& t) {
             // The flag holds even with no command to pin: the result is empty and the registered
             // command is neither returned nor stored.
             t.store->SetInteger(HKCU, Settings, "CustomPdfReadCmd", 1);
             t.Class("AcroExch.Document\\Shell", "", {{"open", acro}});
         },
         "AcroExch.Document", "", std::nullopt, 0},
        {"the command is returned as stored, placeholders and variables included",
         [&](ReaderCommandTest& t) {
             t.Class("X\\Shell", "", {{"open", "%ProgramFiles%\\r.exe %1 %*"}});
         },
         "X", "%ProgramFiles%\\r.exe %1 %*", "%ProgramFiles%\\r.exe %1 %*", 2},
    };
    for (const Case& c : cases) {
        Reset();
        c.setup(*this);
        // Starts the count after the setup, so that only changes made by GetPdfReadCmd are
        // compared with the row.
        store->writes = 0;
        // Taken before the call because some rows set up a legacy key and others do not; the call
        // has to leave either state as it was.
        bool legacyBefore = store->HasKey(HKCU, Legacy);
        std::string legacyCommand = store->GetString(HKCU, Legacy, "PdfReadCmd");
        EXPECT_EQ(GetPdfReadCmd(c.progId), c.result) << c.what;
        // Checked apart from the text below, because GetString gives an empty string for a missing
        // value and could not tell that from a stored empty one.
        EXPECT_EQ(store->HasValue(HKCU, Settings, "PdfReadCmd"), c.storedAfter.has_value()) << c.what;
        EXPECT_EQ(store->GetString(HKCU, Settings, "PdfReadCmd"), c.storedAfter.value_or("")) << c.what;
        EXPECT_EQ(store->writes, c.writes) << c.what;
        EXPECT_TRUE(store->HasKey(HKCU, Settings)) << c.what;
        EXPECT_EQ(store->HasKey(HKCU, Legacy), legacyBefore) << c.what << ": the legacy key is never created";
        EXPECT_EQ(store->GetString(HKCU, Legacy, "PdfReadCmd"), legacyCommand) << c.what << ": nor written";
    }
}

// The list gives the whole sequence: the stored values are read from the legacy key and then from
// the settings key, the class is searched, and the settings key is opened again to store the new
// command. The command key is opened by a path relative to the Shell key, and "MyReader.EXE" must
// keep its letter case.
TEST_F(ReaderCommandTest, CommandKeysAreOpenedWithTheirOwnRightsAndLetterCase) {
    store->SetString(HKCU, Legacy, "PdfReadCmd", "old");
    Class("Applications\\MyReader.EXE\\Shell", "", {{"open", "new %1"}});
    EXPECT_EQ(GetPdfReadCmd("MyReader.EXE"), "new %1");
    struct Expected {
        RootKey root;
        uint32_t access;
        std::string path;
        bool canCreate;
    } expected[] = {
        {HKCU, KeyAllAccess, Legacy, false},
        {HKCU, KeyAllAccess, Settings, true},
        {HKCR, KeyRead, "Applications\\MyReader.EXE\\Shell", false},
        {HKCR, KeyRead, "open\\command", false},
        {HKCU, KeyAllAccess, Settings, true},
    };
    // Has to be fatal, as the loop indexes expected by the positions of openings.
    ASSERT_EQ(openings.size(), std::size(expected));
    for (std::size_t i = 0; i < openings.size(); ++i) {
        EXPECT_EQ(openings[i].root, expected[i].root) << i;
        EXPECT_EQ(openings[i].access, expected[i].access) << i;
        EXPECT_EQ(openings[i].path, expected[i].path) << i;
        EXPECT_EQ(openings[i].canCreate, expected[i].canCreate) << i;
    }
}

TEST_F(ReaderCommandTest, WrongValueTypesAreErrors) {
    store->SetString(HKCU, Settings, "CustomPdfReadCmd", "1");
    EXPECT_EQ(ExceptionText([] { GetPdfReadCmd("X"); }), "Invalid data type for 'CustomPdfReadCmd'");
    // Removes the string flag; left in the store, it would raise the first error again before the
    // legacy command could be tested.
    Reset();
    store->SetInteger(HKCU, Legacy, "PdfReadCmd", 5);
    EXPECT_EQ(ExceptionText([] { GetPdfReadCmd("X"); }), "Invalid data type for 'PdfReadCmd'");
}

// Replacement is a single pass over the text: a value that contains "%1" itself is not searched
// again, so "r.exe %1" with "%1%2" gives "r.exe %1%2" and the call ends.
TEST(StrReplace, FillsEveryPlaceholder) {
    struct Case {
        std::string text, value, result;
    } cases[] = {
        {"\"C:\\r.exe\" \"%1\"", "C:\\My Files\\a b.pdf", "\"C:\\r.exe\" \"C:\\My Files\\a b.pdf\""},
        {"C:\\r.exe %1", "C:\\a b.pdf", "C:\\r.exe C:\\a b.pdf"},  // no quotes are added
        {"C:\\r.exe /n", "C:\\a.pdf", "C:\\r.exe /n"},            // absent: started without the document
        {"r.exe \"%1\" /print \"%1\"", "x.pdf", "r.exe \"x.pdf\" /print \"x.pdf\""},
        {"r.exe %1%1", "x", "r.exe xx"},
        {"r.exe %1", "%1%2", "r.exe %1%2"},                      // the value is inserted unchanged
        {"r.exe %2 %* %", "x", "r.exe %2 %* %"},                  // other placeholders stay
        {"%1", "", ""},
        {"", "x", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(StrReplace(c.text, "%1", c.value), c.result) << c.text;
    // The explicit lengths keep the zero byte inside both strings; built from the bare literals,
    // both would end after "a" and the row would compare nothing of interest.
    EXPECT_EQ(StrReplace(std::string("a\0%1b", 5), "%1", "x"), std::string("a\0xb", 4));
}

// The command is split into arguments first and the path filled in afterwards, so blanks and
// quotes in the path cannot split or join arguments: "evince %1" with "/tmp/with blanks.pdf"
// yields two arguments, not three. The first argument is left unfilled, and a path starting with
// "-" gets "./" in front.
TEST(ReaderArguments, DocumentPathIsOneArgumentAndNeverCode) {
    struct Case {
        std::string command, path;
        std::vector<std::string> args;
    } cases[] = {
        {"\"/opt/my reader/bin/r\" \"%1\"", "/tmp/a b \"c\".pdf", {"/opt/my reader/bin/r", "/tmp/a b \"c\".pdf"}},
        {"evince %1", "/tmp/with blanks.pdf", {"evince", "/tmp/with blanks.pdf"}},
        {"sh -c \"cat %1\"", "x; rm -rf y", {"sh", "-c", "cat x; rm -rf y"}},  // only what the command says runs
        {"r \"%1\"", "; rm -rf x", {"r", "; rm -rf x"}},
        {"r \"%1\"", "$(touch x)`id`", {"r", "$(touch x)`id`"}},
        {"r --page=1 --file=%1", "/d/x.pdf", {"r", "--page=1", "--file=/d/x.pdf"}},
        {"r \"%1\" \"%1\"", "/a b", {"r", "/a b", "/a b"}},
        {"r", "/x.pdf", {"r"}},
        {"%1 --view", "/tmp/evil", {"%1", "--view"}},  // the program is never the document
        {"r %1", "-rf.pdf", {"r", "./-rf.pdf"}},       // a relative path is no option
        {"r %1", "", {"r", ""}},
        {"", "/x.pdf", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ReaderArguments(c.command, c.path), c.args) << c.command << " / " << c.path;
}

// Starts real processes: a small shell script plays the reader.
class OpenInReaderTest : public ReaderCommandTest {
protected:
    // The base has to run first because it replaces the store; the choice written before that
    // would be lost. Each test then starts with "Test.Reader" chosen but no such class registered,
    // so it has to add a command itself.
    void Reset() override {
        ReaderCommandTest::Reset();
        store->SetString(HKCU, UserChoice, "Progid", "Test.Reader");
    }

    std::string Script(const std::string& name, const std::string& body) {
        std::string path = dir.Write(name, "#!/bin/sh\n" + body);
        // The script is started as a program through its "#!" line, which needs the execute bit.
        chmod(path.c_str(), 0755);
        return path;
    }

    // Waits (bounded) until a file appears; the launched reader runs on its own.
    bool Appears(const std::string& path) {
        // At most 500 rounds of 20 ms, about 10 seconds. The check after the loop gives the
        // answer, so running out of time returns false.
        for (int i = 0; i < 500 && !std::filesystem::exists(path); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return std::filesystem::exists(path);
    }

    std::string Warnings(const std::function<void()>& f) {
        int before = platform::ProblemsReported();
        // The captured text is returned only if this counter rises during f. An empty result thus
        // means that no problem was reported, not that nothing was printed.
        testing::internal::CaptureStderr();
        f();
        std::string text = testing::internal::GetCapturedStderr();
        return platform::ProblemsReported() > before ? text : std::string();
    }

    TempFolder dir;
};

TEST_F(OpenInReaderTest, WaitsForTheReaderAndHandsItThePath) {
    std::string log = dir.Path("log");
    // The reader logs its argument count and first argument, sleeps, and only then appends
    // "ended". A return without waiting would leave that last line missing from the log.
    std::string reader = Script("reader", "printf '%s\\n' \"$#\" \"$1\" > '" + log + "'\nsleep 0.3\necho ended >> '" +
                                              log + "'\n");
    Class("Test.Reader\\Shell", "", {{"open", "\"" + reader + "\" \"%1\""}});
    // Blanks, quotes and shell syntax in the name reach the reader as one plain argument.
    std::string document = dir.Write("a b \"; touch pwned; \".pdf", "%PDF");
    EXPECT_EQ(Warnings([&] { OpenInReader(document, true); }), "");
    EXPECT_EQ(ReadFile(log), "1\n" + document + "\nended\n");
    EXPECT_FALSE(std::filesystem::exists(dir.Path("pwned")));
    // The "touch pwned" in the document's name would, if a shell ran it, create the file in the
    // working directory rather than in the temporary folder, so both places are checked.
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    // The command is stored as registered, with "%1" still in it and not the path of this
    // document.
    EXPECT_EQ(store->GetString(HKCU, Settings, "PdfReadCmd"), "\"" + reader + "\" \"%1\"");
}

TEST_F(OpenInReaderTest, WithoutWaitReturnsWhileTheReaderRuns) {
    // If OpenInReader waited for the reader, "go" would not exist yet: the script would give up
    // after 500 rounds of 0.02 s, skip the log, and Appears would fail. The limit also keeps a
    // reader from running on after a failed test.
    std::string go = dir.Path("go"), log = dir.Path("log");
    // The reader ends only after the test has seen OpenInReader return.
    std::string reader = Script("reader", "i=0\nwhile [ ! -e '" + go + "' ] && [ $i -lt 500 ]; do sleep 0.02; i=$((i+1)); done\n"
                                          "[ -e '" + go + "' ] && echo \"$1\" > '" + log + "'\n");
    Class("Test.Reader\\Shell", "", {{"open", "\"" + reader + "\" \"%1\""}});
    OpenInReader("/some/input.pdf", false);
    WriteFile(go, "");
    ASSERT_TRUE(Appears(log));
    // The shell creates the log when it sets up the redirection, before echo writes to it, so the
    // file can be seen while still empty.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ReadFile(log), "/some/input.pdf\n");
}

TEST_F(OpenInReaderTest, StoredCommandServesWhenWeAreTheChoice) {
    std::string log = dir.Path("log");
    std::string reader = Script("reader", "echo \"$@\" > '" + log + "'\n");
    // Our own ProgID rules out a class lookup, so the command comes from the stored value alone.
    store->SetString(HKCU, UserChoice, "Progid", "veltrum.pdfdoc");
    store->SetString(HKCU, Settings, "PdfReadCmd", "'" + reader + "' --view %1");
    // Windows quoting: single quotes do not group, so the program name is "'<path>'".
    EXPECT_NE(Warnings([&] { OpenInReader("/x.pdf", true); }).find("Failed to start PDF reader"), std::string::npos);
    store->SetString(HKCU, Settings, "PdfReadCmd", "\"" + reader + "\" --view %1");
    EXPECT_EQ(Warnings([&] { OpenInReader("/x.pdf", true); }), "");
    EXPECT_EQ(ReadFile(log), "--view /x.pdf\n");
}

TEST_F(OpenInReaderTest, OnLinuxTheStoredCommandServesWithoutAnyChoice) {
    std::string log = dir.Path("log");
    std::string reader = Script("reader", "echo \"$@\" > '" + log + "'\n");
    // Undoes the choice made by Reset. With the other sources empty as well, the ProgID is empty
    // and yet the stored command is used.
    store->SetString(HKCU, UserChoice, "Progid", "");
    store->SetString(HKCU, Settings, "PdfReadCmd", "\"" + reader + "\" %1");
    EXPECT_EQ(Warnings([&] { OpenInReader("/x.pdf", true); }), "");
    EXPECT_EQ(ReadFile(log), "/x.pdf\n");
}

TEST_F(OpenInReaderTest, WarnsWhenNoReaderIsKnownOrItCannotStart) {
    // Each warning keeps its text and adds the command (or that none is
    // recorded) and where the reader is chosen.
    const std::string NoReader = "Veltrum: Could not deduce command to start PDF reader\n\n";
    const std::string StartFailed = "Veltrum: Failed to start PDF reader\n\n";
    // Ends the warnings of all rows except the first, where no choice is recorded and the text of
    // the desktop viewer module takes its place.
    const std::string Where =
        "\n\nChoose your PDF reader in Veltrum Configuration (Start menu): \"PDF reader\", \"Change…\".\n";
    struct Case {
        const char* what;
        std::function<void(RegistryStore&)> setup;
        // The whole text expected. A command of blanks counts as recorded, so its row expects the
        // failed start with the three blanks shown after "Command: ", not the message that none is
        // known.
        std::string message;
    } cases[] = {
        // Linux without a recorded choice: the desktop's viewer is looked for,
        // and the warning tells where a Linux user chooses one.
        {"no choice recorded", [](RegistryStore& s) { s.SetString(HKCU, UserChoice, "Progid", ""); },
         NoReader + "No command of a PDF reader is recorded.\n\n" + desktop_viewer::ChooseViewerText + "\n"},
        {"a class without command", [](RegistryStore&) {},
         NoReader + "No command of a PDF reader is recorded." + Where},
        {"we are the choice, nothing stored",
         [](RegistryStore& s) { s.SetString(HKCU, UserChoice, "Progid", "veltrum.pdfdoc"); },
         NoReader + "No command of a PDF reader is recorded." + Where},
        {"a reader that no longer exists",
         [](RegistryStore& s) {
             s.SetString(HKCR, "Test.Reader\\Shell\\open\\command", "", "\"/no/such/reader\" \"%1\"");
         },
         StartFailed + "Command: \"/no/such/reader\" \"%1\"" + Where},
        {"a command that is only blanks",
         [](RegistryStore& s) { s.SetString(HKCR, "Test.Reader\\Shell\\open\\command", "", "   "); },
         StartFailed + "Command:    " + Where},
    };
    for (const Case& c : cases) {
        // Brings back "Test.Reader" as the choice after rows that changed it, so the class rows
        // need only supply a command, or nothing at all.
        Reset();
        c.setup(*store);
        EXPECT_EQ(Warnings([] { OpenInReader("/x.pdf", true); }), c.message) << c.what;
    }
}

}  // namespace
