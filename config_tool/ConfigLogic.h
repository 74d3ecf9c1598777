#pragma once

// The configuration window as its loading and saving see it: the action table,
// the default-handler flag, and the controls reached through small interfaces.
// The Windows window (TConfigForm) supplies real controls; tests supply plain
// objects and run the same code against the in-memory registry.
#include <cstdint>
#include <string>

class Registry;

class Control {
public:
    virtual ~Control() = default;
    virtual void SetVisible(bool visible) = 0;
    virtual bool Visible() const = 0;
};

class LabelControl : public Control {
public:
    virtual void SetCaption(const std::string& text) = 0;
};

class CheckBoxControl : public Control {
public:
    virtual bool Checked() const = 0;
    virtual void SetChecked(bool checked) = 0;
};

// A drop-down list without free text; the item index is 0-based.
class ListControl : public Control {
public:
    virtual int ItemIndex() const = 0;
    virtual void SetItemIndex(int index) = 0;
};

// A panel as wide as the window; panels are stacked from the top.
class PanelControl : public Control {
public:
    virtual int Top() const = 0;
    virtual void SetTop(int top) = 0;
    virtual int Height() const = 0;
};

// One action of the main tool that the file type can offer.
struct PdfAct {
    std::string Verb;     // verb key under the shell key
    std::string Params;   // arguments after the quoted path of veltrum.exe
    std::string Caption;  // menu text, list item and check box caption
    CheckBoxControl* CheckBox = nullptr;  // not owned
};

// Rows in the item order of DefActCB.
constexpr int PdfActCount = 3;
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

// Shift state of a key press.
enum ShiftFlag : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4 };
using ShiftState = unsigned;
constexpr uint16_t KeyF1 = 112;

// Everything of TConfigForm that does not depend on the windowing system.
class ConfigFormLogic {
public:
    virtual ~ConfigFormLogic() = default;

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

protected:
    // Points the rows of PdfActs at this window's check boxes.
    void BindActionCheckBoxes();
    // Stacks the visible panels from the top; hidden ones take no room.
    void AlignPanels();
    // "CompactOutput" from and to reg's open settings key, into and from CompactCB.
    void LoadCompactOutput(Registry& reg);
    void SaveCompactOutput(Registry& reg);

    virtual void SetClientHeight(int height) = 0;
    virtual void Close() = 0;
    // Modal message box: the application title, error icon, OK button.
    virtual void ShowError(const std::string& text) = 0;
    // Asks the desktop to perform the file's default action.
    virtual void OpenWithShell(const std::string& path) = 0;
};
