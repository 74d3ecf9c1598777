// The PDF reader row's Win32 controls, the Change button's menu and the
// dialog for a program of the user's own.
#include "config_tool/ReaderRowWindow.h"

#include <commdlg.h>

#include <vector>

#include "common/ReaderChoice.h"
#include "platform/win32/WinString.h"

using platform::ToWStr;

namespace {

// Owns the wrappers of the row's controls and connects them to a ReaderRowLogic that it refers to
// but does not own. The constructor creates the controls and lends the logic the name label; the
// destructor takes the label back. A click on the button brings up the menu, and the pick goes to
// the logic, which shows the new name through the lent label and holds the choice until it is
// saved.
constexpr int ReaderPanelHeight = 64;
constexpr UINT BrowseItem = 1;
constexpr UINT WindowsChoiceItem = 2;
constexpr UINT FirstReaderItem = 100;

}  // namespace

ReaderRowWindow::ReaderRowWindow(HWND form, int width, ReaderRowLogic& logic) : form_(form), logic_(logic) {
    panel_ = std::make_unique<WinPanel>(form, width, ReaderPanelHeight, true);
    // Alt+P moves on from this label to the Change button, because the name label created between
    // them is no tab stop.
    ReaderLbl = std::make_unique<WinLabel>(panel_->Handle(), "PDF reader:", 32, 13, 'p');
    // The name in the column of values, the button below it.
    ReaderNameLbl = std::make_unique<WinLabel>(panel_->Handle(), "", 144, 13);
    ReaderNameLbl->LimitWidth(217);
    ChangeReaderBtn = std::make_unique<WinButton>(panel_->Handle(), "Chan&ge…", 144, 32, 75, 25, ChangeReaderBtnId);
    // Done last: if creating a control throws, the destructor does not run, and the logic must not
    // be left with a dangling label.
    logic_.ReaderNameLbl = ReaderNameLbl.get();
}

// The comparison spares a label that another row has lent to the same logic in the meantime.
ReaderRowWindow::~ReaderRowWindow() {
    // The logic outlives the row's controls.
    if (logic_.ReaderNameLbl == ReaderNameLbl.get()) logic_.ReaderNameLbl = nullptr;
}

// The children are positioned relative to the panel, so they follow when the panel is later moved
// with SetTop.
void ReaderRowWindow::Place(const Placement& p) {
    panel_->Place(p);
    ReaderLbl->Place(p);
    ReaderNameLbl->Place(p);
    ChangeReaderBtn->Place(p);
}

std::string ReaderRowWindow::BrowseForReader() {
    wchar_t file[MAX_PATH * 4] = L"";
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = form_;
    ofn.lpstrFilter = L"Programs (*.exe)\0*.exe\0";
    ofn.lpstrFile = file;
    // Counted in characters, not bytes: 260 * 4 = 1040.
    ofn.nMaxFile = sizeof file / sizeof file[0];
    ofn.lpstrTitle = L"Choose your PDF reader";
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    if (!GetOpenFileNameW(&ofn)) return std::string();
    return platform::ToUtf8(file);
}

void ReaderRowWindow::ChangeReaderBtnClick() {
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
    // With TPM_RETURNCMD the pick is the return value and no WM_COMMAND is sent for it; 0 matches
    // none of the branches below.
    UINT item = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON,
                                                 button.left, button.bottom, 0, form_, nullptr));
    DestroyMenu(menu);
    if (item == BrowseItem) {
        std::string program = BrowseForReader();
        if (!program.empty()) logic_.ChooseReader(reader_choice::CommandForProgram(program));
    } else if (item == WindowsChoiceItem) {
        logic_.UseWindowsChoice();
    } else if (item >= FirstReaderItem && item - FirstReaderItem < readers.size()) {
        logic_.ChooseReader(readers[item - FirstReaderItem].command);
    }
}
