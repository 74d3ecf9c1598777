// The configuration window's loading and saving without the windowing system:
// the action table, the replacement object, the small copy, the default
// handler's state and the default-apps page; the reader row is ReaderRowLogic.
#include "config_tool/ConfigLogic.h"

#include <exception>
#include <memory>

#include "common/Pdf_util.h"
#include "common/ReaderPrint.h"
#include "common/Settings.h"
#include "platform/Exception.h"
#include "platform/Platform.h"
#include "platform/Registry.h"

PdfAct PdfActs[PdfActCount] = {
    {settings::OwnMainVerb, "/in \"%1\" /tempexec", "Open no-images version", nullptr},
    {settings::RedirectVerb, "/in \"%1\" /redirect", "Open original", nullptr},
    {settings::CreateVerb, "/in \"%1\" ", "Create no-images version", nullptr},
    {settings::PrintNoImgVerb, "/in \"%1\" /tempexec /print", "Print no-images version", nullptr},
};

bool IsDefHandler = false;

const ReplaceChoice ReplaceChoices[ReplaceChoiceCount] = {
    {"Simple gray box", settings::ReplaceGrayBoxText},
    {"Nothing", settings::ReplaceNoneText},
    {"Transparent gray box", settings::ReplaceTransparentGrayBoxText},
};

namespace {

// The folder of this program, ending in its path separator.
std::string ProgramFolder() { return platform::ExtractFilePath(platform::ExecutablePath()); }

// The lists always have a selection; an index outside the rows counts as the
// first item rather than reaching past the tables.
int ValidIndex(int index, int count) { return index >= 0 && index < count ? index : 0; }

// "Failed saving settings" with the system's reason why a key did not open
// below it; the plain text where the registry gives none.
std::string WithReason(Registry& reg) {
    std::string reason = reg.LastOpenFailure();
    if (reason.empty()) return std::string();
    return std::string(settings::FailedSavingText) + "\n\n" + reason + ".";
}

}  // namespace

void WriteStringIfChanged(Registry& reg, const std::string& name, const std::string& text) {
    if (reg.ReadString(name) != text) reg.WriteString(name, text);
}

std::string VerbCommandLine(int row, const std::string& folder) {
    return "\"" + folder + settings::OwnExeName + "\" " + PdfActs[row].Params;
}

void ConfigFormLogic::BindActionCheckBoxes() {
    PdfActs[0].CheckBox = OpenNoImgCB;
    PdfActs[1].CheckBox = OpenOriCB;
    PdfActs[2].CheckBox = CreateNoImgCB;
    PdfActs[3].CheckBox = PrintNoImgCB;
}

void ConfigFormLogic::LoadCompactOutput(Registry& reg) {
    if (CompactCB && reg.ValueExists(settings::CompactOutputValue))
        CompactCB->SetChecked(reg.ReadString(settings::CompactOutputValue) == settings::YesText);
}

void ConfigFormLogic::SaveCompactOutput(Registry& reg) {
    if (CompactCB) reg.WriteString(settings::CompactOutputValue, CompactCB->Checked() ? settings::YesText : settings::NoText);
}

void ConfigFormLogic::AlignPanels() {
    int top = 0;
    for (PanelControl* panel :
         {IsDefPanel, ChooseDefPanel, ReaderPanel, ActPanel, DefPanel, OptPanel, CompactPanel, OkPanel}) {
        if (!panel || !panel->Visible()) continue;
        panel->SetTop(top);
        top += panel->Height();
    }
}

void ConfigFormLogic::ShowHandlerState(bool isDefault) {
    IsDefHandler = isDefault;
    DefPanel->SetVisible(isDefault);
    if (ChooseDefPanel) ChooseDefPanel->SetVisible(!isDefault);
    IsDefLbl->SetCaption(isDefault ? settings::IsDefHandlerText : settings::NotDefHandlerText);
    ActLabel->SetCaption(isDefault ? settings::DefaultActionLabel : settings::ActionLabel);
}

void ConfigFormLogic::LoadSettings() {
    std::string progId = GetPdfProgId();
    // Called for its effect: it records the current reader's command while
    // that reader is still the default.
    if (!progId.empty()) GetPdfReadCmd(progId);
    RefreshPdfPrintCmds(progId);

    ShowHandlerState(progId == settings::OwnProgId);

    std::unique_ptr<Registry> reg = CreateRegistry(RootKey::CurrentUser, KeyAllAccess);
    if (reg->OpenKey(settings::SettingsKey, false)) {
        if (reg->ValueExists(settings::ReplaceObjectValue)) {
            std::string replace = reg->ReadString(settings::ReplaceObjectValue);
            for (int i = 0; i < ReplaceChoiceCount; ++i)
                if (replace == ReplaceChoices[i].Setting) ReplaceCB->SetItemIndex(i);
        }
        LoadCompactOutput(*reg);
    }
    reg->CloseKey();

    reg->SetRootKey(RootKey::LocalMachine);
    if (reg->OpenKeyReadOnly(settings::ShellKeyPath)) {
        std::string defaultVerb = reg->ReadString("");
        for (int i = 0; i < PdfActCount; ++i)
            if (PdfActs[i].Verb == defaultVerb) DefActCB->SetItemIndex(i);
        for (int i = 0; i < PdfActCount; ++i)
            if (reg->KeyExists(PdfActs[i].Verb)) PdfActs[i].CheckBox->SetChecked(true);
    }
    reg.reset();

    AlignPanels();
    shell_.SetClientHeight(OkPanel->Top() + OkPanel->Height());
}

bool ConfigFormLogic::SaveSettings() {
    const int d = ValidIndex(DefActCB->ItemIndex(), PdfActCount);
    bool result = true;
    std::unique_ptr<Registry> reg = CreateRegistry(RootKey::CurrentUser, KeyAllAccess);
    try {
        if (reg->OpenKey(settings::SettingsKey, true)) {
            reg->WriteString(settings::ReplaceObjectValue,
                             ReplaceChoices[ValidIndex(ReplaceCB->ItemIndex(), ReplaceChoiceCount)].Setting);
            SaveCompactOutput(*reg);
        }
        reg->CloseKey();
        reg->SetRootKey(RootKey::LocalMachine);

        // Neither program creates the file type: the installation does.
        if (!reg->OpenKey(settings::ShellKeyPath, false)) throw Exception(WithReason(*reg));
        WriteStringIfChanged(*reg, "", PdfActs[d].Verb);

        const std::string folder = ProgramFolder();
        for (int i = 0; i < PdfActCount; ++i) {
            const PdfAct& act = PdfActs[i];
            // Without the right-click panel only the default action is touched.
            if (!IsDefHandler && i != d) continue;
            bool wanted = i == d || act.CheckBox->Checked();
            if (!wanted) {
                reg->DeleteKey(act.Verb);
                continue;
            }
            // An existing verb keeps its caption and command line.
            if (reg->KeyExists(act.Verb)) continue;
            reg->CreateKey(act.Verb);
            if (!reg->OpenKey(act.Verb, false)) throw Exception(WithReason(*reg));
            reg->WriteString("", act.Caption);
            WriteVerbSelectionModel(*reg);
            reg->CreateKey(settings::CommandKey);
            if (!reg->OpenKey(settings::CommandKey, false)) throw Exception(WithReason(*reg));
            reg->WriteString("", VerbCommandLine(i, folder));
            reg->CloseKey();
            if (!reg->OpenKey(settings::ShellKeyPath, false)) throw Exception(WithReason(*reg));
        }
    } catch (const std::exception& e) {
        result = false;
        const Exception* own = dynamic_cast<const Exception*>(&e);
        std::string message = own ? own->Message() : std::string();
        shell_.ShowError(message.empty() ? settings::FailedSavingText : message);
    }
    return result;
}

void ConfigFormLogic::OkBtnClick() {
    if (SaveSettings() && ReaderRow.SaveReaderChoice()) shell_.Close();
}

void ConfigFormLogic::CancelBtnClick() { shell_.Close(); }

void ConfigFormLogic::FormKeyDown(uint16_t& key, ShiftState) {
    if (key == KeyF1) ShowHelp();
}

// Choices take effect on OK only; the box of the new default action shows
// that its verb stays.
void ConfigFormLogic::DefActCBChange() { LockDefaultActionBox(); }

void ConfigFormLogic::LockDefaultActionBox() {
    const int d = ValidIndex(DefActCB->ItemIndex(), PdfActCount);
    if (lockedRow_ == d) return;
    if (lockedRow_ >= 0 && PdfActs[lockedRow_].CheckBox) {
        PdfActs[lockedRow_].CheckBox->SetChecked(lockedWasChecked_);
        PdfActs[lockedRow_].CheckBox->SetEnabled(true);
    }
    lockedRow_ = d;
    CheckBoxControl* box = PdfActs[d].CheckBox;
    if (!box) return;
    lockedWasChecked_ = box->Checked();
    box->SetChecked(true);
    box->SetEnabled(false);
}

void ConfigFormLogic::ShowHelp() { shell_.OpenWithShell(ProgramFolder() + settings::HelpFileName); }

void WriteVerbSelectionModel(Registry& reg) {
    WriteStringIfChanged(reg, settings::MultiSelectModelValue, settings::MultiSelectPlayer);
}

DefaultAppsCommand DefaultAppsCommandFor(unsigned major, unsigned build) {
    // Windows 11 opens Veltrum's own page, by its name under
    // RegisteredApplications; Windows 10 only the general page.
    if (major > 10 || (major == 10 && build >= 22000))
        return {std::string(settings::DefaultAppsUri) + "?registeredAppMachine=" + settings::RegisteredAppName, ""};
    if (major == 10) return {settings::DefaultAppsUri, ""};
    return {settings::ControlPanelProgram, settings::SetAssociationsParameters};
}

void ConfigFormLogic::ChooseDefBtnClick() {
    unsigned major = 0, minor = 0, build = 0;
    shell_.SystemVersion(major, minor, build);
    DefaultAppsCommand command = DefaultAppsCommandFor(major, build);
    shell_.RunWithShell(command.File, command.Parameters);
}

bool ConfigFormLogic::RefreshDefaultHandler() {
    std::string progId = GetPdfProgId();
    // As when the window opened: the reader that is the choice now is noted.
    if (!progId.empty()) GetPdfReadCmd(progId);
    RefreshPdfPrintCmds(progId);
    // A reader chosen meanwhile shows in the reader row, unless a choice made
    // in this window waits for OK.
    if (!ReaderRow.ChoicePending()) ReaderRow.LoadReaderChoice();
    bool isDefault = progId == settings::OwnProgId;
    if (isDefault == IsDefHandler) return false;
    ShowHandlerState(isDefault);
    AlignPanels();
    shell_.SetClientHeight(OkPanel->Top() + OkPanel->Height());
    return true;
}
