// The configuration window's Win32 side: the window class, its controls and
// their layout at the window's DPI, the messages, and what ConfigFormLogic
// asks of the system (message boxes, the shell, the version).
#include "config_tool/ConfigMain.h"

#include <shellapi.h>

#include <algorithm>

#include "common/Settings.h"
#include "platform/Exception.h"
#include "platform/Platform.h"
#include "platform/win32/WinString.h"

using platform::ToWStr;

TConfigForm* ConfigForm = nullptr;

namespace {

const wchar_t* const FormClass = L"TConfigForm";
constexpr int FormClientWidth = 387;
// The right edge of the widest control in the column of values (the check boxes).
constexpr int ValueColumnRight = 361;
// The least room between a label and the column of values.
constexpr int LabelGap = 8;

// Control ids. CancelBtn is the window's cancel button: Esc sends IDCANCEL.
// OkBtn is not IDOK, since the window has no default button.
constexpr int OkBtnId = 10;
constexpr int CancelBtnId = IDCANCEL;
constexpr int DefActCBId = 11;
constexpr int ReplaceCBId = 12;
constexpr int OpenNoImgCBId = 13;
constexpr int OpenOriCBId = 14;
constexpr int CreateNoImgCBId = 15;
constexpr int PrintNoImgCBId = 16;
constexpr int ChooseDefBtnId = 17;
// 18: the reader row's Change button (ReaderRowWindow.h); its clicks arrive here too.
constexpr int CompactCBId = 20;
constexpr int HelpBtnId = 19;

// The small copy's check box (setting "CompactOutput").
constexpr const char* CompactCheckBoxCaption = "Small file: leave picture data out";

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

// Tahoma, 8 points: 11 pixels high at 96 dots per inch.
HFONT CreateFormFont(const LayoutScale& scale) {
    return CreateFontW(-scale(11), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Tahoma");
}

ShiftState CurrentShiftState() {
    ShiftState shift = 0;
    if (GetKeyState(VK_SHIFT) < 0) shift |= ssShift;
    if (GetKeyState(VK_MENU) < 0) shift |= ssAlt;
    if (GetKeyState(VK_CONTROL) < 0) shift |= ssCtrl;
    return shift;
}

}  // namespace

TConfigForm::TConfigForm() : ConfigFormLogic(static_cast<FormShell&>(*this)) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hIcon = LoadIconW(wc.hInstance, L"MAINICON");
    if (!wc.hIcon) wc.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = FormClass;
    RegisterClassW(&wc);  // fails harmlessly when already registered

    // Made at the designed size; ApplyLayout sizes it for its DPI.
    RECT r = {0, 0, FormClientWidth, 311};
    AdjustWindowRectEx(&r, FormStyle, FALSE, FormExStyle);
    hwnd_ = CreateWindowExW(FormExStyle, FormClass, ToWStr(settings::ConfigCaption).c_str(), FormStyle, 0, 0,
                            r.right - r.left, r.bottom - r.top, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!hwnd_) throw Exception("Cannot create the configuration window");
    shellWindow_ = hwnd_;
    scale_.dpi = WindowDpi(hwnd_);
    font_ = CreateFormFont(scale_);
    CreateControls();
    BindActionCheckBoxes();
    LoadSettings();
    ReaderRow.LoadReaderChoice();
    LockDefaultActionBox();
    // The labels have their final texts now.
    ApplyLayout();
}

TConfigForm::~TConfigForm() {
    for (PdfAct& act : PdfActs) act.CheckBox = nullptr;
    if (hwnd_) {
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
    readerRow_.reset();
    components_.clear();
    if (font_) DeleteObject(font_);
}

void TConfigForm::CreateControls() {
    // Controls are created in the order the eye reads them, top to bottom,
    // then OK, Cancel and Help: creation order is tab order. Each label comes
    // right before the control it names, which its access key reaches.
    IsDefPanel = Own<WinPanel>(hwnd_, FormClientWidth, 49, true);
    auto handle = [](PanelControl* panel) { return static_cast<WinPanel*>(panel)->Handle(); };
    IsDefLbl = Own<WinLabel>(handle(IsDefPanel), "", 32, 18);
    CreateChooseDefaultControls();
    readerRow_ = std::make_unique<ReaderRowWindow>(hwnd_, FormClientWidth, ReaderRow);
    ReaderPanel = readerRow_->ReaderPanel();

    ActPanel = Own<WinPanel>(hwnd_, FormClientWidth, 47, true);
    const char* actionItems[PdfActCount];
    for (int i = 0; i < PdfActCount; ++i) actionItems[i] = PdfActs[i].Caption.c_str();
    ActLabel = Own<WinLabel>(handle(ActPanel), "", 32, 16, 'a');
    DefActCB = Own<WinList>(handle(ActPanel), actionItems, PdfActCount, 144, 13, 177, 21, DefActCBId);

    DefPanel = Own<WinPanel>(hwnd_, FormClientWidth, 118, false);
    Label1 = Own<WinLabel>(handle(DefPanel), "Right-click menu:", 32, 17, 'r');
    OpenNoImgCB = Own<WinCheckBox>(handle(DefPanel), PdfActs[0].Caption, 144, 17, 217, 17, OpenNoImgCBId);
    OpenOriCB = Own<WinCheckBox>(handle(DefPanel), PdfActs[1].Caption, 144, 40, 217, 17, OpenOriCBId);
    CreateNoImgCB = Own<WinCheckBox>(handle(DefPanel), PdfActs[2].Caption, 144, 63, 217, 17, CreateNoImgCBId);
    PrintNoImgCB = Own<WinCheckBox>(handle(DefPanel), PdfActs[3].Caption, 144, 86, 217, 17, PrintNoImgCBId);

    OptPanel = Own<WinPanel>(hwnd_, FormClientWidth, 56, true);
    const char* replaceItems[ReplaceChoiceCount];
    for (int i = 0; i < ReplaceChoiceCount; ++i) replaceItems[i] = ReplaceChoices[i].Caption;
    Label3 = Own<WinLabel>(handle(OptPanel), "Replacement object:", 32, 21, 'o');
    ReplaceCB = Own<WinList>(handle(OptPanel), replaceItems, ReplaceChoiceCount, 144, 18, 177, 21, ReplaceCBId);
    CreateCompactRow();

    OkPanel = Own<WinPanel>(hwnd_, FormClientWidth, 64, true);
    OkBtn = Own<WinButton>(handle(OkPanel), "OK", 144, 23, 75, 25, OkBtnId);
    CancelBtn = Own<WinButton>(handle(OkPanel), "Cancel", 238, 23, 75, 25, CancelBtnId);
    CreateHelpButton();
    ApplyLayout();
}

void TConfigForm::CreateChooseDefaultControls() {
    ChooseDefPanel = Own<WinPanel>(hwnd_, FormClientWidth, 30, false);
    HWND panel = static_cast<WinPanel*>(ChooseDefPanel)->Handle();
    ChooseDefBtn = Own<WinButton>(panel, settings::ChooseDefaultCaption, 32, 0, 121, 25, ChooseDefBtnId);
}

void TConfigForm::CreateCompactRow() {
    // A panel of its own under the replacement object, in the column of values.
    CompactPanel = Own<WinPanel>(hwnd_, FormClientWidth, 27, true);
    CompactCB = Own<WinCheckBox>(static_cast<WinPanel*>(CompactPanel)->Handle(), CompactCheckBoxCaption, 144, 0, 217,
                                 17, CompactCBId);
}

int TConfigForm::ClientWidth() const {
    // The window grows only when the moved column would no longer fit.
    return std::max(scale_(FormClientWidth), scale_(ValueColumnRight + LabelGap) + columnShift_);
}

void TConfigForm::ApplyLayout() {
    columnShift_ = 0;
    Placement placement{scale_, 0, ClientWidth(), font_};
    for (WinControlBase* control : placed_) control->Place(placement);
    readerRow_->Place(placement);
    // A label that the font makes wider than designed (a larger system font,
    // a substitute for Tahoma) moves the column of values right instead of
    // running into it.
    int right = readerRow_->LabelRight();
    for (LabelControl* label : {static_cast<LabelControl*>(Label1), static_cast<LabelControl*>(Label3), ActLabel})
        right = std::max(right, static_cast<WinLabel*>(label)->Right());
    columnShift_ = std::max(0, right + scale_(LabelGap) - scale_(ValueColumn));
    placement.columnShift = columnShift_;
    placement.clientWidth = ClientWidth();
    if (columnShift_ > 0) {
        for (WinControlBase* control : placed_) control->Place(placement);
        readerRow_->Place(placement);
    }
    // The window is sized for its DPI and the column that moved.
    shellClientWidth_ = ClientWidth();
    shellDpi_ = scale_.dpi;
    AlignPanels();
    SetClientHeight(OkPanel->Top() + OkPanel->Height());
    InvalidateRect(hwnd_, nullptr, TRUE);
}

void TConfigForm::OnDpiChanged(int dpi, const RECT& suggested) {
    scale_.dpi = dpi;
    HFONT old = font_;
    font_ = CreateFormFont(scale_);
    ApplyLayout();
    if (old) DeleteObject(old);
    SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TConfigForm::Show(int showCommand) {
    CenterOnScreen();
    ShowWindow(hwnd_, showCommand);
    UpdateWindow(hwnd_);
    // OK has the focus, as before the order of the controls followed the eye.
    lastFocus_ = OkBtn->Handle();
    SetFocus(lastFocus_);
}

void TConfigForm::CenterOnScreen() {
    RECT window;
    GetWindowRect(hwnd_, &window);
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &monitor)) return;
    const RECT& work = monitor.rcWork;
    int left = work.left + ((work.right - work.left) - (window.right - window.left)) / 2;
    int top = work.top + ((work.bottom - work.top) - (window.bottom - window.top)) / 2;
    SetWindowPos(hwnd_, nullptr, std::max<int>(left, work.left), std::max<int>(top, work.top), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TConfigForm::CreateHelpButton() {
    HelpBtn = Own<WinButton>(static_cast<WinPanel*>(OkPanel)->Handle(), "&Help", 32, 23, 75, 25, HelpBtnId);
}

bool TConfigForm::PreviewKey(MSG& msg) {
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return true;
    if (msg.hwnd != hwnd_ && !IsChild(hwnd_, msg.hwnd)) return true;
    uint16_t key = static_cast<uint16_t>(msg.wParam);
    FormKeyDown(key, CurrentShiftState());
    if (key == 0) return false;
    msg.wParam = key;
    return true;
}

void TConfigForm::RefreshOnActivation() {
    try {
        if (RefreshDefaultHandler()) ApplyLayout();
    } catch (const Exception&) {
        // A registry value gone bad meanwhile: the window keeps what it shows.
        // An error box here would take the activation and bring it back, box
        // after box; the next start of the program reports the value.
    }
}

void TConfigForm::OnCommand(int id, int code) {
    switch (id) {
    case ChooseDefBtnId:
        if (code == BN_CLICKED) ChooseDefBtnClick();
        break;
    case OkBtnId:
        if (code == BN_CLICKED) OkBtnClick();
        break;
    case CancelBtnId:
        // A click, or Esc anywhere in the window.
        CancelBtnClick();
        break;
    case IDOK: {
        // Return: with no default button it presses only a focused button.
        HWND focus = GetFocus();
        if (focus == OkBtn->Handle()) OkBtnClick();
        else if (focus == CancelBtn->Handle()) CancelBtnClick();
        break;
    }
    case HelpBtnId:
        if (code == BN_CLICKED) ShowHelp();
        break;
    case ReaderRowWindow::ChangeReaderBtnId:
        if (code == BN_CLICKED) readerRow_->ChangeReaderBtnClick();
        break;
    case DefActCBId:
        if (code == CBN_SELCHANGE) DefActCBChange();
        break;
    default:
        break;
    }
}

LRESULT TConfigForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_ACTIVATE:
        // As a dialog box does: the control that had the focus gets it back
        // when the window becomes active again.
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus && IsChild(hwnd_, focus)) lastFocus_ = focus;
        } else {
            // The user may have chosen a PDF program in the system's settings.
            RefreshOnActivation();
            bool usable = lastFocus_ && IsWindow(lastFocus_) && IsWindowVisible(lastFocus_);
            SetFocus(usable ? lastFocus_ : OkBtn->Handle());
        }
        return 0;
    case WM_DPICHANGED:
        OnDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_CLOSE:
        DestroyWindow(hwnd_);
        return 0;
    case WM_DESTROY:
        hwnd_ = nullptr;
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(hwnd_, message, wParam, lParam);
    }
}

LRESULT CALLBACK TConfigForm::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* form = reinterpret_cast<TConfigForm*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!form || !form->hwnd_) return DefWindowProcW(hwnd, message, wParam, lParam);
    // An exception must not unwind through Windows: show it, as the
    // application's exception box does, and go on.
    try {
        return form->HandleMessage(message, wParam, lParam);
    } catch (const Exception& e) {
        platform::ShowException(e.Message(), settings::ConfigCaption);
    } catch (...) {
        platform::ShowException(std::string(), settings::ConfigCaption);
    }
    return 0;
}
