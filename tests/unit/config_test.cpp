// The configuration window's logic on stand-in controls and an in-memory
// registry: loading, saving by the outcome table, the buttons, the reader row
// and the default-apps page.
#include "config_tool/ConfigLogic.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/Settings.h"
#include "platform/Exception.h"
#include "platform/Platform.h"
#include "platform/memory/MemoryRegistry.h"
#include "tests/unit/test_support.h"

namespace {

// Plain stand-ins for the window's controls.
struct FakeLabel : LabelControl {
    bool visible = true;
    std::string caption;
    void SetVisible(bool v) override { visible = v; }
    bool Visible() const override { return visible; }
    void SetCaption(const std::string& text) override { caption = text; }
};
// Checked and SetChecked just store the state. No change event follows, so a test that alters a
// box or list by hand must call the form's handler itself, as the default-action test does with
// DefActCBChange.
struct FakeCheckBox : CheckBoxControl {
    bool visible = true;
    bool checked = false;
    void SetVisible(bool v) override { visible = v; }
    bool Visible() const override { return visible; }
    bool enabled = true;
    bool Checked() const override { return checked; }
    void SetChecked(bool c) override { checked = c; }
    void SetEnabled(bool e) override { enabled = e; }
};
// The index is kept as given, without a range check or a change event. It starts at 0, so a test
// that never touches a list saves its first item: "graybox" and the row 0 verb.
struct FakeList : ListControl {
    bool visible = true;
    int index = 0;
    void SetVisible(bool v) override { visible = v; }
    bool Visible() const override { return visible; }
    int ItemIndex() const override { return index; }
    void SetItemIndex(int i) override { index = i; }
};
struct FakePanel : PanelControl {
    explicit FakePanel(int h, bool v = true) : height(h), visible(v) {}
    int height;
    bool visible;
    // Stays at -1 until the form stacks its panels, so a panel that was never placed cannot pass
    // for one placed at the top edge.
    int top = -1;
    void SetVisible(bool v) override { visible = v; }
    bool Visible() const override { return visible; }
    int Top() const override { return top; }
    void SetTop(int t) override { top = t; }
    int Height() const override { return height; }
};

// The window as designed: DefPanel hidden, lists on their first item, boxes
// unchecked.
class FakeForm : public FormShell, public ConfigFormLogic {
public:
    // The heights are what the layout tests add up. Without the hidden DefPanel the window needs
    // 49 + 47 + 56 + 64 = 216, and with it 311. Changing a number here means recomputing the
    // expected tops and client heights in the tests below.
    FakePanel isDefPanel{49}, actPanel{47}, defPanel{95, false}, optPanel{56}, okPanel{64};
    // Attached only by the tests of the default-apps button.
    FakePanel chooseDefPanel{30, false};
    FakeLabel isDefLbl, actLabel;
    FakeList defActCB, replaceCB;
    FakeCheckBox openNoImgCB, openOriCB, createNoImgCB, printNoImgCB;

    // Filled by SetClientHeight. The value -1 means that no layout has taken place yet.
    int clientHeight = -1;
    bool closed = false;
    std::vector<std::string> errors;
    std::vector<std::string> opened;

    // The form is its own shell, so what the logic asks of the window ends up in the fields below.
    // FormShell comes first among the bases and is therefore already constructed when
    // ConfigFormLogic receives it. The cast names the base that is meant, because *this is a
    // ConfigFormLogic as well and would also fit a copy constructor.
    FakeForm() : ConfigFormLogic(static_cast<FormShell&>(*this)) {
        // The logic gets raw pointers to members of this same object, so a FakeForm must not be
        // copied or moved. The compact row, the default-apps row and the reader's label are not
        // attached here; a test that needs one sets its pointer before loading.
        IsDefPanel = &isDefPanel;
        ActPanel = &actPanel;
        DefPanel = &defPanel;
        OptPanel = &optPanel;
        OkPanel = &okPanel;
        IsDefLbl = &isDefLbl;
        ActLabel = &actLabel;
        DefActCB = &defActCB;
        ReplaceCB = &replaceCB;
        OpenNoImgCB = &openNoImgCB;
        OpenOriCB = &openOriCB;
        CreateNoImgCB = &createNoImgCB;
        PrintNoImgCB = &printNoImgCB;
        // Comes after the pointer assignments, because the binding needs the boxes they name.
        BindActionCheckBoxes();
    }
    // Bit i stands for row i of the action table, so 5 checks rows 0 and 2 and clears row 1. The
    // print box, row 3, is outside the mask and has to be set on its own.
    void SetBoxes(unsigned mask) {
        openNoImgCB.checked = mask & 1;
        openOriCB.checked = mask & 2;
        createNoImgCB.checked = mask & 4;
    }
    // The inverse of SetBoxes, with the same bits. The print box does not show up in the result,
    // so tests of the fourth row look at printNoImgCB directly.
    unsigned Boxes() const {
        return (openNoImgCB.checked ? 1u : 0u) | (openOriCB.checked ? 2u : 0u) | (createNoImgCB.checked ? 4u : 0u);
    }

protected:
    void SetClientHeight(int height) override { clientHeight = height; }
    void Close() override { closed = true; }
    void ShowError(const std::string& text) override { errors.push_back(text); }
    void OpenWithShell(const std::string& path) override { opened.push_back(path); }
    // File and parameters are joined with a bar so that one string comparison covers both. An
    // entry that ends in a bar was run without parameters.
    void RunWithShell(const std::string& file, const std::string& parameters) override {
        ran.push_back(file + "|" + parameters);
    }
    void SystemVersion(unsigned& major, unsigned& minor, unsigned& build) override {
        major = version[0];
        minor = version[1];
        build = version[2];
    }

public:
    std::vector<std::string> ran;
    // Major, minor and build as SystemVersion hands them out. A test overwrites them before the
    // click, because the page to open is chosen from them.
    unsigned version[3] = {10, 0, 19045};
};

const RootKey HKCU = RootKey::CurrentUser;
const RootKey HKLM = RootKey::LocalMachine;
const RootKey HKCR = RootKey::ClassesRoot;
const std::string Shell = settings::ShellKeyPath;
// Windows records the user's default program for .pdf here. Its "Progid" value names a class, and
// the open command is then looked up under that class in HKCR.
const std::string UserChoiceKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.pdf\\UserChoice";
// The order must match the rows of PdfActs and the bits of the box masks, since the tests use one
// index for all three.
const char* const Verbs[3] = {"veltrum_main", "veltrum_redirect", "veltrum_create"};

// Expected commands and help paths are built from the path of the running test program, because
// the code under test uses its own executable's folder too. The result ends with the path
// separator, so a file name can be appended directly.
std::string ProgramFolder() { return platform::ExtractFilePath(platform::ExecutablePath()); }

// Gives each test an empty in-memory registry and puts back the process-wide state afterwards: the
// registry factory and the box pointers in the action table. Tests that loop over cases install a
// fresh store for each case, so nothing written by one case reaches the next.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The call returns the factory in force until now, so it has to come before
        // InstallMemoryRegistry puts its own in place. Otherwise TearDown would restore the memory
        // registry instead of the original.
        previous_ = SetRegistryFactory({});
        store = InstallMemoryRegistry();
        // A global that outlives the forms. Without the reset, a test that saves without loading
        // first would depend on the test that ran before it.
        IsDefHandler = false;
    }
    void TearDown() override {
        SetRegistryFactory(previous_);
        // The action table lives on after the test's forms are gone, so pointers to their check
        // boxes would dangle if they stayed.
        for (PdfAct& act : PdfActs) act.CheckBox = nullptr;
    }
    // Writes a verb as the shell stores it: the caption is the default value of the verb's key,
    // and the command line is the default value of its "command" subkey.
    void AddVerb(const std::string& verb, const std::string& caption, const std::string& command) {
        store->SetString(HKLM, Shell + "\\" + verb, "", caption);
        store->SetString(HKLM, Shell + "\\" + verb + "\\command", "", command);
    }

    // Shared with the registry objects that the factory hands out, so a test can prepare values
    // and inspect results here while the code under test goes through the Registry interface.
    // After another InstallMemoryRegistry, this must be assigned the new store, or the test would
    // look at the old one.
    std::shared_ptr<RegistryStore> store;

private:
    RegistryFactory previous_;
};

// ---------------------------------------------------------------- loading

TEST_F(ConfigTest, ActionTableRowsMatchTheVerbs) {
    const char* params[3] = {"/in \"%1\" /tempexec", "/in \"%1\" /redirect", "/in \"%1\" "};
    const char* captions[3] = {"Open no-images version", "Open original", "Create no-images version"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(PdfActs[i].Verb, Verbs[i]);
        EXPECT_EQ(PdfActs[i].Params, params[i]);
        EXPECT_EQ(PdfActs[i].Caption, captions[i]);
    }
    // The trailing space is part of the text: three characters for /in, a space, four for the
    // quoted %1 and the last space make nine.
    EXPECT_EQ(PdfActs[2].Params.size(), 9u);
}

// The handler state is the result of an exact, case-sensitive comparison of the recorded Progid,
// and it decides both the captions and the layout. No recorded choice counts as not being the
// default.
TEST_F(ConfigTest, LoadShowsWhetherVeltrumIsTheDefaultHandler) {
    struct Case {
        const char* progId;  // null: no choice recorded
        bool isDefault;
    } cases[] = {
        {nullptr, false},
        {"veltrum.pdfdoc", true},
        {"Veltrum.PdfDoc", false},  // letter case counts
        {"veltrum.exe", false},
        {"AcroExch.Document.DC", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progId ? c.progId : "(none)");
        store = InstallMemoryRegistry();
        if (c.progId) store->SetString(HKCU, UserChoiceKey, "Progid", c.progId);
        // Starts from the opposite of the expected result, so a load that forgot to assign the
        // flag would fail in each case.
        IsDefHandler = !c.isDefault;
        FakeForm form;
        form.LoadSettings();
        EXPECT_EQ(IsDefHandler, c.isDefault);
        EXPECT_EQ(form.defPanel.visible, c.isDefault);
        EXPECT_EQ(form.isDefLbl.caption, c.isDefault ? "Veltrum is currently the default handler for PDF files."
                                                     : "Veltrum is currently not the default handler for PDF files.");
        EXPECT_EQ(form.actLabel.caption, c.isDefault ? "Default action:" : "Action:");
        // With DefPanel shown, 49 + 47 + 95 + 56 + 64 = 311; hidden panels take no room, which
        // leaves 216.
        EXPECT_EQ(form.clientHeight, c.isDefault ? 311 : 216);
        // The buttons sit right above the window's lower edge.
        EXPECT_EQ(form.okPanel.top + 64, form.clientHeight);
        // The options panel follows those above it: 49 + 47 = 96, or 191 with the 95 of DefPanel
        // in between.
        EXPECT_EQ(form.optPanel.top, c.isDefault ? 191 : 96);
    }
}

// The command is found in two steps, from the Progid in UserChoice to that class's open command in
// HKCR. It is noted while another program is still the default, so it remains known once Veltrum
// has taken over.
TEST_F(ConfigTest, LoadRecordsTheCurrentReadersCommand) {
    const std::string command = "\"C:\\Reader\\reader.exe\" \"%1\"";
    store->SetString(HKCU, UserChoiceKey, "Progid", "Reader.Document");
    store->SetString(HKCR, "Reader.Document\\Shell\\open\\command", "", command);
    FakeForm form;
    form.LoadSettings();
    EXPECT_EQ(store->GetString(HKCU, settings::SettingsKey, "PdfReadCmd"), command);
}

TEST_F(ConfigTest, LoadWithoutAnyChoiceWritesNothing) {
    FakeForm form;
    form.LoadSettings();
    // The store counts its writes, so this also catches a write that would leave the same content
    // behind. Opening the window must not create the settings key.
    EXPECT_EQ(store->writes, 0);
    EXPECT_FALSE(store->HasKey(HKCU, settings::SettingsKey));
    EXPECT_EQ(form.replaceCB.index, 0);
    EXPECT_EQ(form.defActCB.index, 0);
    EXPECT_EQ(form.Boxes(), 0u);
}

TEST_F(ConfigTest, LoadSelectsTheReplacementObject) {
    struct Case {
        const char* text;  // null: value absent
        int item;
    } cases[] = {
        {nullptr, 0}, {"graybox", 0}, {"none", 1},     {"tgraybox", 2}, {"GrayBox", 0},
        {"None", 0},  {"TGRAYBOX", 0}, {"tgraybox ", 0}, {"", 0},        {"boxes", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(absent)");
        store = InstallMemoryRegistry();
        // An unrelated value makes the key exist, so the absent case tests a missing value and not
        // a missing key.
        store->SetString(HKCU, settings::SettingsKey, "Other", "x");
        if (c.text) store->SetString(HKCU, settings::SettingsKey, "ReplaceObject", c.text);
        FakeForm form;
        form.LoadSettings();
        // The text has to match exactly. Other letter case, a trailing space, an empty or an
        // unknown text falls back to item 0.
        EXPECT_EQ(form.replaceCB.index, c.item);
    }
}

// The small-copy row: "yes" checks it; saving writes "yes" or "no" beside
// the replacement object; a window without the row stacks as before.
TEST_F(ConfigTest, TheCompactOutputBoxIsLoadedAndSaved) {
    struct Case {
        const char* text;  // null: value absent
        bool checked;
    } cases[] = {{nullptr, false}, {"yes", true}, {"no", false}, {"Yes", false}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(absent)");
        store = InstallMemoryRegistry();
        // Saving needs the Shell key to exist, or SaveSettings returns false. The default also
        // equals list item 0, which the form has selected.
        store->SetString(HKLM, Shell, "", "veltrum_main");
        if (c.text) store->SetString(HKCU, settings::SettingsKey, "CompactOutput", c.text);
        FakeForm form;
        FakePanel compactPanel{27};
        FakeCheckBox compactCB;
        form.CompactPanel = &compactPanel;
        form.CompactCB = &compactCB;
        form.LoadSettings();
        EXPECT_EQ(compactCB.checked, c.checked);
        // The row is stacked between options and buttons. Veltrum is not the default here, so the
        // options panel sits at 96, this row at 96 + 56 = 152 and the buttons at 152 + 27 = 179.
        EXPECT_EQ(compactPanel.top, form.optPanel.top + 56);
        EXPECT_EQ(form.okPanel.top, compactPanel.top + 27);
        // Flipping the box after the load makes sure that the saved text comes from the control: a
        // loaded "yes" must come out as "no", and an absent value or "Yes" as "yes".
        compactCB.checked = !compactCB.checked;
        EXPECT_TRUE(form.SaveSettings());
        EXPECT_EQ(store->GetString(HKCU, settings::SettingsKey, "CompactOutput"), c.checked ? "no" : "yes");
    }
    store = InstallMemoryRegistry();
    store->SetString(HKLM, Shell, "", "veltrum_main");
    FakeForm form;  // no row: nothing read or written for it
    form.LoadSettings();
    EXPECT_TRUE(form.SaveSettings());
    EXPECT_FALSE(store->HasValue(HKCU, settings::SettingsKey, "CompactOutput"));
}

// Two independent readings: the default value of the Shell key selects the list item, and the
// presence of each verb's key checks its box. A default verb without a key of its own is still
// selected, and its box stays unchecked, as the first case shows.
TEST_F(ConfigTest, LoadSelectsTheDefaultActionAndChecksExistingVerbs) {
    struct Case {
        const char* shellDefault;  // null: value absent
        unsigned verbs;            // verb keys present, bit i for row i
        bool isDefault;
        int item;
    } cases[] = {
        {"veltrum_redirect", 0, false, 1},
        {"veltrum_create", 7, true, 2},
        {"veltrum_main", 2, true, 0},
        {"open", 0, false, 0},
        {"", 0, true, 0},
        {"Veltrum_Redirect", 0, false, 0},
        {nullptr, 5, false, 0},  // boxes follow the verbs also while hidden
        {nullptr, 5, true, 0},
        {"veltrum_redirect", 6, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shellDefault ? c.shellDefault : "(absent)") + " verbs " +
                     std::to_string(c.verbs) + (c.isDefault ? " default" : ""));
        store = InstallMemoryRegistry();
        if (c.isDefault) store->SetString(HKCU, UserChoiceKey, "Progid", "veltrum.pdfdoc");
        // Keeps the Shell key in existence when neither a default value nor a verb is written, so
        // that case is not mistaken for a missing key.
        store->SetString(HKLM, Shell, "Other", "x");
        if (c.shellDefault) store->SetString(HKLM, Shell, "", c.shellDefault);
        for (int i = 0; i < 3; ++i)
            if (c.verbs & (1u << i)) store->SetString(HKLM, Shell + "\\" + Verbs[i], "", "caption");
        FakeForm form;
        form.LoadSettings();
        EXPECT_EQ(form.defActCB.index, c.item);
        EXPECT_EQ(form.Boxes(), c.verbs);
    }
}

// The class exists but has no shell subkey. Loading accepts this and leaves the controls as
// designed, whereas saving in the same state fails, as
// SaveWithoutShellKeyWritesTheSettingThenFails shows.
TEST_F(ConfigTest, LoadWithoutShellKeyLeavesTheFirstActionAndNoBoxes) {
    store->SetString(HKLM, "SOFTWARE\\Classes\\veltrum.pdfdoc", "", "PDF document");
    FakeForm form;
    form.LoadSettings();
    EXPECT_EQ(form.defActCB.index, 0);
    EXPECT_EQ(form.Boxes(), 0u);
    EXPECT_EQ(form.clientHeight, 216);
}

// Loading lets the registry's exception through to its caller, while SaveSettings catches it and
// passes the text to ShowError. The second block reads the unnamed default value, hence the empty
// quotes in its message.
TEST_F(ConfigTest, LoadFailsOnNonTextValues) {
    {
        FakeForm form;
        store->SetInteger(HKCU, settings::SettingsKey, "ReplaceObject", 1);
        EXPECT_EQ(ExceptionText([&] { form.LoadSettings(); }), "Invalid data type for 'ReplaceObject'");
    }
    {
        store = InstallMemoryRegistry();
        FakeForm form;
        store->SetBinary(HKLM, Shell, "", "veltrum_main");
        EXPECT_EQ(ExceptionText([&] { form.LoadSettings(); }), "Invalid data type for ''");
    }
}

// ---------------------------------------------------------------- saving

const std::string OldCommand = "\"D:\\old place\\veltrum.exe\" /in \"%1\"";

// The command a newly created verb gets. Its path differs from the one in OldCommand, so a
// comparison tells a fresh command from one that was kept.
std::string NewCommand(int row) { return VerbCommandLine(row, ProgramFolder()); }

// The folder is passed with its closing backslash, and the file name is appended as it is. The
// quotes keep a path with spaces, such as Program Files, together as one argument.
TEST_F(ConfigTest, VerbCommandLinesQuoteTheProgramPath) {
    EXPECT_EQ(VerbCommandLine(0, "C:\\Program Files\\Veltrum\\"),
              "\"C:\\Program Files\\Veltrum\\veltrum.exe\" /in \"%1\" /tempexec");
    EXPECT_EQ(VerbCommandLine(1, "C:\\V\\"), "\"C:\\V\\veltrum.exe\" /in \"%1\" /redirect");
    EXPECT_EQ(VerbCommandLine(2, "C:\\V\\"), "\"C:\\V\\veltrum.exe\" /in \"%1\" ");
}

// Every combination of handler state, default action, boxes and verb keys
// already present, against the outcome table of the save.
TEST_F(ConfigTest, SaveWritesTheVerbsByTheOutcomeTable) {
    // Runs 2 * 3 * 8 * 8 = 384 combinations. For example, with action 0, boxes 2 and present 4,
    // the default handler ends up with rows 0 and 1 created and row 2 deleted. When Veltrum is not
    // the default, row 0 is created, row 1 stays absent and row 2 stays present, because the boxes
    // are then ignored.
    for (int isDef = 0; isDef < 2; ++isDef)
        for (int d = 0; d < 3; ++d)
            for (unsigned boxes = 0; boxes < 8; ++boxes)
                for (unsigned present = 0; present < 8; ++present) {
                    SCOPED_TRACE("default handler " + std::to_string(isDef) + ", action " + std::to_string(d) +
                                 ", boxes " + std::to_string(boxes) + ", present " + std::to_string(present));
                    store = InstallMemoryRegistry();
                    // Creates the Shell key even when no verb is present, since a save without it
                    // fails.
                    store->SetString(HKLM, Shell, "", "veltrum_main");
                    for (int i = 0; i < 3; ++i)
                        if (present & (1u << i)) AddVerb(Verbs[i], "Old caption", OldCommand);
                    FakeForm form;
                    // The state is set directly and nothing is loaded, so the save has just this
                    // flag and the controls to go by.
                    IsDefHandler = isDef;
                    form.defActCB.index = d;
                    form.SetBoxes(boxes);

                    ASSERT_TRUE(form.SaveSettings());
                    EXPECT_TRUE(form.errors.empty());
                    EXPECT_EQ(store->GetString(HKLM, Shell, ""), Verbs[d]);
                    for (int i = 0; i < 3; ++i) {
                        SCOPED_TRACE(Verbs[i]);
                        bool wasThere = present & (1u << i);
                        bool expectKey;
                        // The default action's verb must exist whatever its box says, because the
                        // Shell key's default value names it.
                        if (i == d)
                            expectKey = true;
                        else if (isDef)
                            expectKey = boxes & (1u << i);
                        else
                            expectKey = wasThere;  // left alone
                        std::string key = Shell + "\\" + Verbs[i];
                        ASSERT_EQ(store->HasKey(HKLM, key), expectKey);
                        if (!expectKey) continue;
                        // A verb that already exists keeps its caption and its command, even
                        // though OldCommand points to another folder. Saving adds or removes verbs
                        // but does not refresh them.
                        EXPECT_EQ(store->GetString(HKLM, key, ""), wasThere ? "Old caption" : PdfActs[i].Caption);
                        EXPECT_EQ(store->GetString(HKLM, key + "\\command", ""), wasThere ? OldCommand : NewCommand(i));
                    }
                }
}

TEST_F(ConfigTest, SaveWritesTheReplacementObjectEveryTime) {
    const char* texts[3] = {"graybox", "none", "tgraybox"};
    for (int item = 0; item < 3; ++item) {
        store = InstallMemoryRegistry();
        store->SetString(HKCU, settings::SettingsKey, "ReplaceObject", texts[item]);
        store->SetString(HKLM, Shell, "", "veltrum_main");
        // The verb of the default action is already there and the Shell default already matches
        // list item 0, so neither causes a write and the count below isolates the setting.
        AddVerb("veltrum_main", "c", "x");
        FakeForm form;
        form.replaceCB.index = item;
        int before = store->writes;
        ASSERT_TRUE(form.SaveSettings());
        EXPECT_EQ(store->GetString(HKCU, settings::SettingsKey, "ReplaceObject"), texts[item]);
        // Unchanged, yet written; nothing else was.
        EXPECT_EQ(store->writes - before, 1);
    }
}

// The replacement object accounts for one write in each case, so a total of 2 means that the Shell
// default was written too. The comparison respects letter case: "Veltrum_Create" is replaced.
TEST_F(ConfigTest, SaveRewritesTheShellDefaultOnlyWhenItDiffers) {
    struct Case {
        const char* before;  // null: absent
        bool written;
    } cases[] = {{"veltrum_create", false}, {"veltrum_main", true}, {"", true}, {nullptr, true}, {"Veltrum_Create", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before ? c.before : "(absent)");
        store = InstallMemoryRegistry();
        store->SetString(HKCU, settings::SettingsKey, "ReplaceObject", "graybox");
        store->SetString(HKLM, Shell, "Other", "x");
        if (c.before) store->SetString(HKLM, Shell, "", c.before);
        AddVerb("veltrum_create", "c", "x");
        FakeForm form;
        form.defActCB.index = 2;
        int before = store->writes;
        ASSERT_TRUE(form.SaveSettings());
        EXPECT_EQ(store->GetString(HKLM, Shell, ""), "veltrum_create");
        EXPECT_EQ(store->writes - before, c.written ? 2 : 1);
    }
}

// The presence of the verb's key alone decides whether it is created. A verb without a command
// subkey counts as present and is not completed.
TEST_F(ConfigTest, SaveLeavesAVerbWithoutCommandAsItIs) {
    store->SetString(HKLM, Shell + "\\veltrum_redirect", "", "Mine");
    FakeForm form;
    IsDefHandler = true;
    form.defActCB.index = 1;
    ASSERT_TRUE(form.SaveSettings());
    EXPECT_FALSE(store->HasKey(HKLM, Shell + "\\veltrum_redirect\\command"));
    EXPECT_EQ(store->GetString(HKLM, Shell + "\\veltrum_redirect", ""), "Mine");
    EXPECT_FALSE(store->HasKey(HKLM, Shell + "\\veltrum_main"));
}

// The action table limits what may be removed. Row 1 is neither the default nor checked and goes
// with both of its subkeys, while "open" has no row and is not touched. Rows 0 and 2 are created,
// one for its box and the other as the default.
TEST_F(ConfigTest, SaveDeletesAnUnwantedVerbWithItsSubkeys) {
    AddVerb("veltrum_redirect", "Open original", OldCommand);
    store->SetString(HKLM, Shell + "\\veltrum_redirect\\ddeexec", "", "x");
    AddVerb("open", "Open", "other.exe");
    FakeForm form;
    IsDefHandler = true;
    form.defActCB.index = 2;
    form.SetBoxes(1);
    ASSERT_TRUE(form.SaveSettings());
    EXPECT_FALSE(store->HasKey(HKLM, Shell + "\\veltrum_redirect"));
    EXPECT_TRUE(store->HasKey(HKLM, Shell + "\\open\\command")) << "verbs of others stay";
    EXPECT_EQ(store->GetString(HKLM, Shell + "\\veltrum_create\\command", ""), NewCommand(2));
    EXPECT_EQ(store->GetString(HKLM, Shell + "\\veltrum_main\\command", ""), NewCommand(0));
}

TEST_F(ConfigTest, FirstSaveCreatesTheSettingsKey) {
    store->SetString(HKLM, Shell, "Other", "x");
    FakeForm form;
    form.replaceCB.index = 2;
    ASSERT_TRUE(form.SaveSettings());
    EXPECT_EQ(store->GetString(HKCU, settings::SettingsKey, "ReplaceObject"), "tgraybox");
}

// The order of the save shows here: the setting under HKCU is written before the Shell key is
// opened, so it stays although the whole save reports failure. The missing Shell key is not
// created, and the window stays open.
TEST_F(ConfigTest, SaveWithoutShellKeyWritesTheSettingThenFails) {
    store->SetString(HKLM, "SOFTWARE\\Classes\\veltrum.pdfdoc", "", "PDF document");
    FakeForm form;
    form.replaceCB.index = 1;
    form.OkBtnClick();
    EXPECT_EQ(form.errors, std::vector<std::string>{"Failed saving settings"});
    EXPECT_FALSE(form.closed);
    EXPECT_EQ(store->GetString(HKCU, settings::SettingsKey, "ReplaceObject"), "none");
    EXPECT_FALSE(store->HasKey(HKLM, Shell));
    // The choices stay as the user left them.
    EXPECT_EQ(form.replaceCB.index, 1);
}

// The save reads the Shell default to compare it, and a number there raises an exception. Its text
// is shown instead of the general "Failed saving settings", and no verb has been created by then.
TEST_F(ConfigTest, SaveShowsTheRegistryLayersOwnMessage) {
    store->SetInteger(HKLM, Shell, "", 3);
    FakeForm form;
    EXPECT_FALSE(form.SaveSettings());
    EXPECT_EQ(form.errors, std::vector<std::string>{"Invalid data type for ''"});
    EXPECT_FALSE(store->HasKey(HKLM, Shell + "\\veltrum_main"));
}

// A registry whose keys open read-only, as for a user without write rights.
TEST_F(ConfigTest, SaveReportsAFailedWrite) {
    store->SetString(HKLM, Shell, "", "veltrum_main");
    // Ignores the access asked for and opens with read rights. The setting is the first thing the
    // save writes, so the error names 'ReplaceObject'. The lambda holds its own share of the
    // store, which keeps it alive as long as the factory.
    SetRegistryFactory([s = store](RootKey root, uint32_t) { return CreateStoreRegistry(s, root, KeyRead); });
    FakeForm form;
    form.OkBtnClick();
    EXPECT_EQ(form.errors, std::vector<std::string>{"Failed to set data for 'ReplaceObject'"});
    EXPECT_FALSE(form.closed);
}

// A registry in which one key cannot be opened after it was created.
TEST_F(ConfigTest, SaveFailsWhenACreatedVerbCannotBeOpened) {
    // Passes each call on to the wrapped registry, except that OpenKey refuses one path. The
    // comparison uses the path exactly as the caller gives it, so "veltrum_create" stops a key
    // opened by that relative name, while CreateKey can still make it.
    class Blocking : public Registry {
    public:
        Blocking(std::unique_ptr<Registry> inner, std::string blocked)
            : inner_(std::move(inner)), blocked_(std::move(blocked)) {}
        void SetRootKey(RootKey root) override { inner_->SetRootKey(root); }
        bool OpenKey(const std::string& path, bool canCreate) override {
            return path != blocked_ && inner_->OpenKey(path, canCreate);
        }
        bool OpenKeyReadOnly(const std::string& path) override { return inner_->OpenKeyReadOnly(path); }
        void CloseKey() override { inner_->CloseKey(); }
        bool ValueExists(const std::string& name) override { return inner_->ValueExists(name); }
        std::string ReadString(const std::string& name) override { return inner_->ReadString(name); }
        int32_t ReadInteger(const std::string& name) override { return inner_->ReadInteger(name); }
        void WriteString(const std::string& name, const std::string& value) override {
            inner_->WriteString(name, value);
        }
        void WriteInteger(const std::string& name, int32_t value) override { inner_->WriteInteger(name, value); }
        bool KeyExists(const std::string& path) override { return inner_->KeyExists(path); }
        bool CreateKey(const std::string& path) override { return inner_->CreateKey(path); }
        bool DeleteKey(const std::string& path) override { return inner_->DeleteKey(path); }

    private:
        std::unique_ptr<Registry> inner_;
        std::string blocked_;
    };
    // Shows how far the save gets, since rows are handled in table order. If "veltrum_create" is
    // blocked, row 1 is already complete and row 2 has a key without a caption. If "command" is
    // blocked, row 1 stops with its caption and an empty command key, and row 2 is never reached.
    struct Case {
        const char* blocked;
        bool redirectCommandWritten;
        bool createKeyMade;
    } cases[] = {{"veltrum_create", true, true}, {"command", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocked);
        store = InstallMemoryRegistry();
        store->SetString(HKLM, Shell, "", "veltrum_main");
        SetRegistryFactory([s = store, blocked = std::string(c.blocked)](RootKey root, uint32_t access) {
            return std::make_unique<Blocking>(CreateStoreRegistry(s, root, access), blocked);
        });
        FakeForm form;
        IsDefHandler = true;
        form.defActCB.index = 2;
        form.SetBoxes(2);
        EXPECT_FALSE(form.SaveSettings());
        EXPECT_EQ(form.errors, std::vector<std::string>{"Failed saving settings"});
        // What was written before the failure stays; nothing is rolled back.
        EXPECT_EQ(store->GetString(HKLM, Shell, ""), "veltrum_create");
        EXPECT_EQ(store->GetString(HKLM, Shell + "\\veltrum_redirect", ""), "Open original");
        EXPECT_TRUE(store->HasKey(HKLM, Shell + "\\veltrum_redirect\\command"));
        EXPECT_EQ(store->HasValue(HKLM, Shell + "\\veltrum_redirect\\command", ""), c.redirectCommandWritten);
        EXPECT_EQ(store->HasKey(HKLM, Shell + "\\veltrum_create"), c.createKeyMade);
        // Absent in both cases: the key was either made and could not be opened, or not made at
        // all.
        EXPECT_FALSE(store->HasValue(HKLM, Shell + "\\veltrum_create", ""));
    }
}

// ---------------------------------------------------------------- handlers

TEST_F(ConfigTest, OkClosesAfterASuccessfulSaveAndCancelWritesNothing) {
    store->SetString(HKLM, Shell, "", "veltrum_main");
    {
        FakeForm form;
        form.LoadSettings();
        // Taken after the load, because loading may itself note the current reader's command. The
        // test is about writes caused by Cancel.
        int before = store->writes;
        form.CancelBtnClick();
        EXPECT_TRUE(form.closed);
        EXPECT_EQ(store->writes, before);
    }
    FakeForm form;
    form.LoadSettings();
    form.OkBtnClick();
    EXPECT_TRUE(form.closed);
    EXPECT_TRUE(form.errors.empty());
}

// The key is passed by reference and a handler could clear it, so the test checks that it comes
// back unchanged both for F1 and for other keys. Each of the four shift states adds one opened
// path.
TEST_F(ConfigTest, F1OpensTheHelpBesideTheProgramWhateverTheShiftState) {
    FakeForm form;
    for (ShiftState shift : {0u, unsigned(ssShift), unsigned(ssCtrl), unsigned(ssAlt | ssCtrl)}) {
        uint16_t key = KeyF1;
        form.FormKeyDown(key, shift);
        EXPECT_EQ(key, KeyF1) << "passed on unchanged";
    }
    EXPECT_EQ(form.opened, std::vector<std::string>(4, ProgramFolder() + "veltrum.chm"));
    for (uint16_t other : {uint16_t(27), uint16_t(113), uint16_t(13), uint16_t('P')}) {
        uint16_t key = other;
        form.FormKeyDown(key, 0);
        EXPECT_EQ(key, other);
    }
    EXPECT_EQ(form.opened.size(), 4u);
    EXPECT_FALSE(form.closed);
}

// ---------------------------------------------------------------- the window's additions

TEST_F(ConfigTest, TheDefaultActionsBoxIsCheckedAndDisabledAndGivenBackOnAChange) {
    FakeForm form;
    form.SetBoxes(2);  // only "Open original" checked
    form.defActCB.index = 0;
    // Called by hand because setting the list's index raises no event. Row 0 is checked in
    // addition to the user's row 1, which gives 1 + 2 = 3.
    form.LockDefaultActionBox();
    EXPECT_EQ(form.Boxes(), 3u);
    EXPECT_FALSE(form.openNoImgCB.enabled);
    EXPECT_TRUE(form.openOriCB.enabled && form.createNoImgCB.enabled);

    form.defActCB.index = 2;
    // The lock moves from row 0 to row 2. Row 0 returns to the unchecked state it had before the
    // lock, so what remains is 2 + 4 = 6. Without the remembered state, each action tried out in
    // the list would leave its box checked.
    form.DefActCBChange();
    EXPECT_EQ(form.Boxes(), 6u) << "the first box has its own state back, the third is locked";
    EXPECT_TRUE(form.openNoImgCB.enabled);
    EXPECT_FALSE(form.createNoImgCB.enabled);
}

// Follows the choice through two windows. A chosen reader stays pending until OK, which writes its
// command and sets the custom flag to 1; the next window then shows it although Windows still
// names Test.Reader. Going back writes Windows' reader again and sets the flag to 0.
TEST_F(ConfigTest, TheReaderRowPinsAChosenReaderOnOkAndTheWindowsChoiceUnpinsIt) {
    const std::string reader = "\"C:\\Readers\\reader.exe\" \"%1\"";
    const std::string chosen = "\"C:\\Other\\other.exe\" \"%1\"";
    store->SetString(HKCR, "Test.Reader\\Shell\\open\\command", "", reader);
    store->SetString(HKCU, UserChoiceKey, "Progid", "Test.Reader");
    store->SetString(HKLM, Shell, "", "veltrum_main");
    // Reads the flag through the Registry interface. A missing key or value yields -1, which keeps
    // "never written" apart from 0, written when the user goes back to Windows' choice.
    auto custom = [this] {
        std::unique_ptr<Registry> reg = CreateRegistry(HKCU, KeyRead);
        if (!reg->OpenKeyReadOnly(settings::SettingsKey) || !reg->ValueExists(settings::CustomPdfReadCmdValue))
            return -1;
        return static_cast<int>(reg->ReadInteger(settings::CustomPdfReadCmdValue));
    };
    FakeLabel name;
    {
        FakeForm form;
        form.ReaderRow.ReaderNameLbl = &name;
        form.LoadSettings();
        form.ReaderRow.LoadReaderChoice();
        EXPECT_EQ(name.caption, "reader.exe");
        form.ReaderRow.ChooseReader(chosen);
        EXPECT_EQ(name.caption, "other.exe (chosen here)");
        EXPECT_EQ(custom(), -1) << "nothing is written before OK";
        form.OkBtnClick();
        EXPECT_TRUE(form.closed);
    }
    EXPECT_EQ(store->GetString(HKCU, settings::SettingsKey, "PdfReadCmd"), chosen);
    EXPECT_EQ(custom(), 1);
    {
        FakeForm form;
        form.ReaderRow.ReaderNameLbl = &name;
        form.LoadSettings();
        form.ReaderRow.LoadReaderChoice();
        EXPECT_EQ(name.caption, "other.exe (chosen here)");
        form.ReaderRow.UseWindowsChoice();
        EXPECT_EQ(name.caption, "reader.exe");
        form.OkBtnClick();
    }
    EXPECT_EQ(custom(), 0);
    EXPECT_EQ(store->GetString(HKCU, settings::SettingsKey, "PdfReadCmd"), reader);

    // No reader at all: the row says that documents cannot be opened.
    store->SetString(HKCU, UserChoiceKey, "Progid", "veltrum.pdfdoc");
    // Veltrum's own class does not count as a reader, the flag is 0 by now, and the noted command
    // is empty, so there is nothing left for the row to name.
    store->SetString(HKCU, settings::SettingsKey, "PdfReadCmd", "");
    FakeForm form;
    form.ReaderRow.ReaderNameLbl = &name;
    form.ReaderRow.LoadReaderChoice();
    EXPECT_EQ(name.caption, "None: documents cannot be opened");
}

// The row on its own reports a failed write to whoever it was given, the
// form's row to the form's error box; the choice still waits for OK.
TEST_F(ConfigTest, TheReaderRowReportsAFailedWriteAndKeepsTheChoice) {
    const std::string chosen = "\"C:\\Other\\other.exe\" \"%1\"";
    SetRegistryFactory([s = store](RootKey root, uint32_t) { return CreateStoreRegistry(s, root, KeyRead); });
    std::vector<std::string> errors;
    // The callback holds a reference to errors, which is declared first and so outlives the row.
    ReaderRowLogic row([&errors](const std::string& text) { errors.push_back(text); });
    FakeLabel name;
    row.ReaderNameLbl = &name;
    EXPECT_FALSE(row.ChoicePending());
    row.ChooseReader(chosen);
    EXPECT_TRUE(row.ChoicePending());
    EXPECT_FALSE(row.SaveReaderChoice());
    EXPECT_EQ(errors, std::vector<std::string>{"Failed to set data for 'PdfReadCmd'"});
    // A failed save must not drop the choice: it stays pending and the caption still shows it, so
    // another OK can try again.
    EXPECT_TRUE(row.ChoicePending());
    EXPECT_EQ(name.caption, "other.exe (chosen here)");

    FakeForm form;
    form.ReaderRow.UseWindowsChoice();
    EXPECT_FALSE(form.ReaderRow.SaveReaderChoice());
    // Going back to Windows' choice fails on the flag, whereas a chosen reader fails on its
    // command. The message names the first write that did not succeed.
    EXPECT_EQ(form.errors, std::vector<std::string>{"Failed to set data for 'CustomPdfReadCmd'"});
    EXPECT_TRUE(form.ReaderRow.ChoicePending());
}

// A choice made in the window survives the window becoming active again;
// without one, the row follows the reader chosen meanwhile.
TEST_F(ConfigTest, TheReaderRowKeepsAPendingChoiceWhenTheWindowRefreshes) {
    store->SetString(HKCR, "Test.Reader\\Shell\\open\\command", "", "\"C:\\Readers\\reader.exe\" \"%1\"");
    store->SetString(HKCR, "Next.Reader\\Shell\\open\\command", "", "\"C:\\Readers\\next.exe\" \"%1\"");
    store->SetString(HKCU, UserChoiceKey, "Progid", "Test.Reader");
    FakeLabel name;
    FakeForm form;
    form.ReaderRow.ReaderNameLbl = &name;
    form.LoadSettings();
    form.ReaderRow.LoadReaderChoice();
    EXPECT_EQ(name.caption, "reader.exe");
    store->SetString(HKCU, UserChoiceKey, "Progid", "Next.Reader");
    // Returns false because Veltrum is not the default either before or after. The reader row is
    // updated all the same, so the result speaks for the default-handler state and not for the
    // row.
    EXPECT_FALSE(form.RefreshDefaultHandler());
    EXPECT_EQ(name.caption, "next.exe");
    form.ReaderRow.ChooseReader("\"C:\\Other\\other.exe\" \"%1\"");
    store->SetString(HKCU, UserChoiceKey, "Progid", "Test.Reader");
    EXPECT_FALSE(form.RefreshDefaultHandler());
    EXPECT_EQ(name.caption, "other.exe (chosen here)");
}

// ---------------------------------------------------------------- printing, many files, the default-apps page

TEST_F(ConfigTest, TheFourthRowPrintsTheNoImagesVersion) {
    // Row 3 has no entry in Verbs and no bit in the box mask, so the fourth row is tested by
    // itself here and in the next test.
    EXPECT_EQ(PdfActs[3].Verb, "veltrum_print");
    EXPECT_EQ(PdfActs[3].Params, "/in \"%1\" /tempexec /print");
    EXPECT_EQ(PdfActs[3].Caption, "Print no-images version");
    EXPECT_EQ(VerbCommandLine(3, "C:\\V\\"), "\"C:\\V\\veltrum.exe\" /in \"%1\" /tempexec /print");
    // Chosen as the default action, read back as such.
    store->SetString(HKLM, Shell, "", "veltrum_print");
    store->SetString(HKLM, Shell + "\\veltrum_print", "", "caption");
    FakeForm form;
    form.LoadSettings();
    EXPECT_EQ(form.defActCB.index, 3);
    EXPECT_TRUE(form.printNoImgCB.checked);
}

// The same rules as for the first three rows. As the default handler, the box decides: checked
// creates the verb, unchecked deletes it. The chosen action's verb is created in either state.
// When Veltrum is not the default and another action is chosen, the box has no effect and the verb
// stays absent or present as it was.
TEST_F(ConfigTest, TheFourthRowFollowsTheOutcomeTableAndThePrintVerbsStay) {
    struct Case {
        bool isDefault;
        int action;
        bool checked, present;
        bool keyAfter;
    } cases[] = {
        {true, 0, true, false, true},   {true, 0, false, true, false}, {true, 3, false, false, true},
        {false, 3, false, false, true}, {false, 0, true, false, false}, {false, 0, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.isDefault) + " " + std::to_string(c.action) + " " + std::to_string(c.checked) +
                     " " + std::to_string(c.present));
        store = InstallMemoryRegistry();
        store->SetString(HKLM, Shell, "", "veltrum_main");
        // Explorer's print verbs, as the installation writes them.
        AddVerb("print", "", "\"C:\\V\\veltrum.exe\" /in \"%1\" /print");
        // "print" and "printto" are not in the action table, so the save must leave them alone
        // even while it deletes "veltrum_print".
        AddVerb("printto", "", "\"C:\\V\\veltrum.exe\" /in \"%1\" /printto \"%2\" \"%3\" \"%4\"");
        if (c.present) AddVerb("veltrum_print", "Old caption", OldCommand);
        FakeForm form;
        IsDefHandler = c.isDefault;
        form.defActCB.index = c.action;
        form.printNoImgCB.checked = c.checked;
        ASSERT_TRUE(form.SaveSettings());
        EXPECT_EQ(store->HasKey(HKLM, Shell + "\\veltrum_print"), c.keyAfter);
        if (c.keyAfter && !c.present) {
            EXPECT_EQ(store->GetString(HKLM, Shell + "\\veltrum_print", ""), "Print no-images version");
            EXPECT_EQ(store->GetString(HKLM, Shell + "\\veltrum_print\\command", ""), NewCommand(3));
        }
        EXPECT_EQ(store->GetString(HKLM, Shell + "\\print\\command", ""), "\"C:\\V\\veltrum.exe\" /in \"%1\" /print");
        EXPECT_TRUE(store->HasKey(HKLM, Shell + "\\printto\\command"));
    }
}

// Explorer offers an ordinary verb for a limited number of selected files; the "Player" model
// lifts that limit. The value is written when a verb is created, which is why the existing
// redirect verb does not get it.
TEST_F(ConfigTest, CreatedVerbsKeepTheirPlaceForManyFiles) {
    store->SetString(HKLM, Shell, "", "veltrum_main");
    AddVerb("veltrum_redirect", "Old caption", OldCommand);
    FakeForm form;
    IsDefHandler = true;
    form.SetBoxes(7);
    form.printNoImgCB.checked = true;
    ASSERT_TRUE(form.SaveSettings());
    for (const char* verb : {"veltrum_main", "veltrum_create", "veltrum_print"})
        EXPECT_EQ(store->GetString(HKLM, Shell + "\\" + verb, "MultiSelectModel"), "Player") << verb;
    // A verb that exists is left exactly as it is.
    EXPECT_FALSE(store->HasValue(HKLM, Shell + "\\veltrum_redirect", "MultiSelectModel"));
}

// Three ways by version: from build 22000 on, the settings page opens directly at Veltrum's entry;
// the older builds of version 10 get the general page; version 6 systems get the Control Panel
// page. The 22000 case pins the lower boundary.
TEST_F(ConfigTest, TheDefaultAppsPageFitsTheSystem) {
    struct Case {
        unsigned major, minor, build;
        std::string ran;
    } cases[] = {
        {10, 0, 22631, "ms-settings:defaultapps?registeredAppMachine=Veltrum|"},
        {10, 0, 22000, "ms-settings:defaultapps?registeredAppMachine=Veltrum|"},
        {10, 0, 19045, "ms-settings:defaultapps|"},
        {10, 0, 10240, "ms-settings:defaultapps|"},
        {6, 3, 9600, "control.exe|/name Microsoft.DefaultPrograms /page pageFileAssoc"},
        {6, 1, 7601, "control.exe|/name Microsoft.DefaultPrograms /page pageFileAssoc"},
    };
    for (const Case& c : cases) {
        FakeForm form;
        form.version[0] = c.major;
        form.version[1] = c.minor;
        form.version[2] = c.build;
        form.ChooseDefBtnClick();
        EXPECT_EQ(form.ran, std::vector<std::string>{c.ran}) << c.build;
    }
}

TEST_F(ConfigTest, TheWindowFollowsTheChoiceMadeMeanwhile) {
    const std::string command = "\"C:\\Reader\\reader.exe\" \"%1\"";
    store->SetString(HKCU, UserChoiceKey, "Progid", "Reader.Document");
    store->SetString(HKCR, "Reader.Document\\Shell\\open\\command", "", command);
    store->SetString(HKCR, "Reader.Document\\Shell\\print\\command", "", "r.exe /p \"%1\"");
    FakeForm form;
    // Attached before the load so that the layout includes it. Its 30 units add to 216 for a
    // height of 246 and push the action panel to 49 + 30 = 79.
    form.ChooseDefPanel = &form.chooseDefPanel;
    form.LoadSettings();
    EXPECT_TRUE(form.chooseDefPanel.visible);
    EXPECT_EQ(form.clientHeight, 246);
    EXPECT_EQ(form.actPanel.top, 79);
    EXPECT_EQ(store->GetString(HKCU, settings::SettingsKey, "PdfPrintCmd"), "r.exe /p \"%1\"");
    // The result tells whether the default-handler state changed since the last look, so a second
    // call without a new choice returns false.
    EXPECT_FALSE(form.RefreshDefaultHandler());

    // The user picked Veltrum in the system's settings.
    store->SetString(HKCU, UserChoiceKey, "Progid", "veltrum.pdfdoc");
    EXPECT_TRUE(form.RefreshDefaultHandler());
    EXPECT_TRUE(IsDefHandler);
    EXPECT_FALSE(form.chooseDefPanel.visible);
    EXPECT_TRUE(form.defPanel.visible);
    EXPECT_EQ(form.isDefLbl.caption, "Veltrum is currently the default handler for PDF files.");
    EXPECT_EQ(form.actLabel.caption, "Default action:");
    // The two optional panels change places: 246 - 30 + 95 = 311.
    EXPECT_EQ(form.clientHeight, 311);
    EXPECT_FALSE(form.RefreshDefaultHandler());

    // And back to another reader, whose command is noted.
    store->SetString(HKCU, UserChoiceKey, "Progid", "Other.Document");
    store->SetString(HKCR, "Other.Document\\Shell\\open\\command", "", "other.exe \"%1\"");
    EXPECT_TRUE(form.RefreshDefaultHandler());
    EXPECT_FALSE(IsDefHandler);
    EXPECT_EQ(form.actLabel.caption, "Action:");
    EXPECT_EQ(form.clientHeight, 246);
    EXPECT_EQ(store->GetString(HKCU, settings::SettingsKey, "PdfReadCmd"), "other.exe \"%1\"");
    // The new reader has no print command, so the one noted for the previous reader is emptied.
    // Otherwise printing would still go to a program the user has left.
    EXPECT_EQ(store->GetString(HKCU, settings::SettingsKey, "PdfPrintCmd"), "");
}

}  // namespace
