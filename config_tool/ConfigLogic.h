#pragma once

// The configuration window as its loading and saving see it: the action table,
// the default-handler flag, and the controls reached through small interfaces.
// The Windows window (TConfigForm) supplies real controls; tests supply plain
// objects and run the same code against the in-memory registry.
#include <cstdint>
#include <string>

#include "config_tool/Controls.h"
#include "config_tool/FormShell.h"
#include "config_tool/ReaderRowLogic.h"

class Registry;

// One action of the main tool that the file type can offer.
struct PdfAct {
    std::string Verb;     // verb key under the shell key
    std::string Params;   // arguments after the quoted path of veltrum.exe
    std::string Caption;  // menu text, list item and check box caption
    CheckBoxControl* CheckBox = nullptr;  // not owned
};

// Rows in the item order of DefActCB.
constexpr int PdfActCount = 4;
extern PdfAct PdfActs[PdfActCount];

// True while the main tool's file type is the user's choice for ".pdf".
extern bool IsDefHandler;

// Items of ReplaceCB and the "ReplaceObject" text each one stands for.
struct ReplaceChoice {
    const char* Caption;
    const char* Setting;
};
constexpr int ReplaceChoiceCount = 3;
extern const ReplaceChoice ReplaceChoices[ReplaceChoiceCount];

// Writes text as the string value name of reg's open key unless the value
// already holds exactly that text (a missing value reads as empty text).
void WriteStringIfChanged(Registry& reg, const std::string& name, const std::string& text);

// The command line of verb row: the quoted path of veltrum.exe in folder
// (which ends in a path separator), a blank and the row's Params.
std::string VerbCommandLine(int row, const std::string& folder);

// Explorer's choice of verbs for a selection: "Player" keeps a verb for any
// number of files and starts one process per file; without it Explorer drops
// the verb for more than 15 files.
void WriteVerbSelectionModel(Registry& reg);

// What opens the system's page for choosing default apps, by Windows version:
// a program or URI for the shell, and its parameters.
struct DefaultAppsCommand {
    std::string File;
    std::string Parameters;
};
DefaultAppsCommand DefaultAppsCommandFor(unsigned major, unsigned build);

// Shift state of a key press.
enum ShiftFlag : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4 };
using ShiftState = unsigned;
constexpr uint16_t KeyF1 = 112;

// Everything of TConfigForm that does not depend on the windowing system.
class ConfigFormLogic {
public:
    // shell: what the window asks of the system around it.
    explicit ConfigFormLogic(FormShell& shell) : shell_(shell) {}
    virtual ~ConfigFormLogic() = default;
    // The reader row reports to this very window.
    ConfigFormLogic(const ConfigFormLogic&) = delete;
    ConfigFormLogic& operator=(const ConfigFormLogic&) = delete;

    // Controls, owned by the window; stacked panels in this order.
    PanelControl* IsDefPanel = nullptr;
    PanelControl* ActPanel = nullptr;
    PanelControl* DefPanel = nullptr;
    PanelControl* OptPanel = nullptr;
    PanelControl* OkPanel = nullptr;
    LabelControl* IsDefLbl = nullptr;
    LabelControl* ActLabel = nullptr;
    ListControl* DefActCB = nullptr;
    ListControl* ReplaceCB = nullptr;
    CheckBoxControl* OpenNoImgCB = nullptr;
    CheckBoxControl* OpenOriCB = nullptr;
    CheckBoxControl* CreateNoImgCB = nullptr;
    CheckBoxControl* PrintNoImgCB = nullptr;
    // Below IsDefPanel, shown only while Veltrum is not the default handler:
    // the button that opens the system's default-apps page. Optional.
    PanelControl* ChooseDefPanel = nullptr;

    // The PDF reader row's panel, stacked with the others. The window may
    // leave it empty (the tests of the other rows do).
    PanelControl* ReaderPanel = nullptr;
    // The small-copy row under the replacement object; both may be absent.
    PanelControl* CompactPanel = nullptr;
    CheckBoxControl* CompactCB = nullptr;

    // Fills the window from the registry; registry errors are not caught.
    void LoadSettings();
    // Writes the choices; false after an error has been shown.
    bool SaveSettings();

    void OkBtnClick();
    void CancelBtnClick();
    void FormKeyDown(uint16_t& key, ShiftState shift);
    void DefActCBChange();
    void ShowHelp();
    void ChooseDefBtnClick();
    // Reads the user's choice for ".pdf" again (the window became active, the
    // user may have chosen in the system's settings meanwhile) and shows it.
    // True when the window changed and needs laying out again.
    bool RefreshDefaultHandler();

    // The right-click box of the default action is shown checked and
    // disabled: saving keeps that verb whatever the box says. Called after
    // loading and on every change of the default action.
    void LockDefaultActionBox();

    // The PDF reader row: which reader documents go to, and the choice of
    // another one, written on OK after the other settings. Its errors show in
    // this window's box.
    ReaderRowLogic ReaderRow{[this](const std::string& text) { shell_.ShowError(text); }};

protected:
    // The row whose box LockDefaultActionBox locked, and that box's own state.
    int lockedRow_ = -1;
    bool lockedWasChecked_ = false;

    // Points the rows of PdfActs at this window's check boxes.
    void BindActionCheckBoxes();
    // Stacks the visible panels from the top; hidden ones take no room.
    void AlignPanels();
    // Shows whether Veltrum is the default handler: status text, label of the
    // action list, right-click panel, default-apps button; sets IsDefHandler.
    void ShowHandlerState(bool isDefault);
    // "CompactOutput" from and to reg's open settings key, into and from CompactCB.
    void LoadCompactOutput(Registry& reg);
    void SaveCompactOutput(Registry& reg);

    FormShell& shell_;
};
