// The PDF reader row of the configuration window, as Win32 controls: the
// reader's name, and a Change button whose menu offers the programs
// registered for ".pdf", a program of the user's own and the Windows choice.
#include <windows.h>

#include <commdlg.h>

#include "common/ReaderChoice.h"
#include "platform/win32/WinString.h"
#include "config_tool/ConfigMain.h"

using platform::ToWStr;

namespace {

// Builds the reader row on its panel and turns a pick from the button's menu into a pending
// choice. ShowReaderMenu lists the registered readers above two fixed items and passes the result
// to ChooseReader or UseWindowsChoice, going through BrowseForReader first when the user wants a
// program of their own. CreateReaderControls has to run before it, since the menu is placed by the
// button's window.
constexpr int ReaderPanelHeight = 64;
constexpr UINT BrowseItem = 1;
constexpr UINT WindowsChoiceItem = 2;
// Reader i gets id 100 + i, clear of the two fixed ids; 0 is no item's id because TrackPopupMenu
// returns it when the menu is dismissed.
constexpr UINT FirstReaderItem = 100;

}  // namespace

void TConfigForm::CreateReaderControls() {
    auto* panel = Own<WinPanel>(hwnd_, 387, ReaderPanelHeight, true);
    ReaderPanel = panel;
    ReaderLbl = Own<WinLabel>(panel->Handle(), "PDF reader:", 32, 13, 'p');
    // The name in the column of values, the button below it.
    auto* name = Own<WinLabel>(panel->Handle(), "", 144, 13);
    // Starting at 144, a name of 217 pixels ends at 361, inside the panel's 387.
    name->LimitWidth(217);
    ReaderNameLbl = name;
    ChangeReaderBtn = Own<WinButton>(panel->Handle(), "Chan&ge…", 144, 32, 75, 25, ChangeReaderBtnId);
}

std::string TConfigForm::BrowseForReader() {
    wchar_t file[MAX_PATH * 4] = L"";
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = hwnd_;
    ofn.lpstrFilter = L"Programs (*.exe)\0*.exe\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file / sizeof file[0];
    ofn.lpstrTitle = L"Choose your PDF reader";
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    // Cancelling and a failed dialog both come back as an empty string, which ShowReaderMenu takes
    // as no choice.
    if (!GetOpenFileNameW(&ofn)) return std::string();
    return platform::ToUtf8(file);
}

void TConfigForm::ShowReaderMenu() {
    std::vector<reader_choice::Candidate> readers = reader_choice::RegisteredReaders();
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    for (std::size_t i = 0; i < readers.size(); ++i)
        AppendMenuW(menu, MF_STRING, FirstReaderItem + i, ToWStr(readers[i].name).c_str());
    if (!readers.empty()) AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, BrowseItem, L"&Browse…");
    AppendMenuW(menu, MF_STRING, WindowsChoiceItem, L"Use the &Windows choice");
    RECT button;
    GetWindowRect(ChangeReaderBtn->Handle(), &button);
    UINT item = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON,
                                                 button.left, button.bottom, 0, hwnd_, nullptr));
    DestroyMenu(menu);
    if (item == BrowseItem) {
        std::string program = BrowseForReader();
        if (!program.empty()) ChooseReader(reader_choice::CommandForProgram(program));
    } else if (item == WindowsChoiceItem) {
        UseWindowsChoice();
    } else if (item >= FirstReaderItem && item - FirstReaderItem < readers.size()) {
        // Id 102 leads to readers[2]; the list must stay unchanged since the menu was filled.
        ChooseReader(readers[item - FirstReaderItem].command);
    }
}
