#include "ConfigLogic.h"

#include <exception>
#include <memory>

#include "../common/Pdf_util.h"
#include "../common/Settings.h"
#include "../platform/Exception.h"
#include "../platform/Platform.h"
#include "../platform/Registry.h"

PdfAct PdfActs[PdfActCount] = {
    {settings::OwnMainVerb, "/in \"%1\" /tempexec", "Open no-images version", nullptr},
    {settings::RedirectVerb, "/in \"%1\" /redirect", "Open original", nullptr},
    {settings::CreateVerb, "/in \"%1\" ", "Create no-images version", nullptr},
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
    for (PanelControl* panel : {IsDefPanel, ActPanel, DefPanel, OptPanel, CompactPanel, OkPanel}) {
        if (!panel || !panel->Visible()) continue;
        panel->SetTop(top);
        top += panel->Height();
    }
}

void ConfigFormLogic::LoadSettings() {
    std::string progId = GetPdfProgId();
    // Called for its effect: it records the current reader's command while
    // that reader is still the default.
    if (!progId.empty()) GetPdfReadCmd(progId);

    IsDefHandler = false;
    if (progId == settings::OwnProgId) {
        DefPanel->SetVisible(true);
        IsDefHandler = true;
        IsDefLbl->SetCaption(settings::IsDefHandlerText);
        ActLabel->SetCaption(settings::DefaultActionLabel);
    } else {
        IsDefLbl->SetCaption(settings::NotDefHandlerText);
        ActLabel->SetCaption(settings::ActionLabel);
    }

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
    SetClientHeight(OkPanel->Top() + OkPanel->Height());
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
        if (!reg->OpenKey(settings::ShellKeyPath, false)) throw Exception(std::string());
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
            if (!reg->OpenKey(act.Verb, false)) throw Exception(std::string());
            reg->WriteString("", act.Caption);
            reg->CreateKey(settings::CommandKey);
            if (!reg->OpenKey(settings::CommandKey, false)) throw Exception(std::string());
            reg->WriteString("", VerbCommandLine(i, folder));
            reg->CloseKey();
            if (!reg->OpenKey(settings::ShellKeyPath, false)) throw Exception(std::string());
        }
    } catch (const std::exception& e) {
        result = false;
        const Exception* own = dynamic_cast<const Exception*>(&e);
        std::string message = own ? own->Message() : std::string();
        ShowError(message.empty() ? settings::FailedSavingText : message);
    }
    return result;
}

void ConfigFormLogic::OkBtnClick() {
    if (SaveSettings()) Close();
}

void ConfigFormLogic::CancelBtnClick() { Close(); }

void ConfigFormLogic::FormKeyDown(uint16_t& key, ShiftState) {
    if (key == KeyF1) ShowHelp();
}

// Choices take effect on OK only.
void ConfigFormLogic::DefActCBChange() {}

void ConfigFormLogic::ShowHelp() { OpenWithShell(ProgramFolder() + settings::HelpFileName); }
