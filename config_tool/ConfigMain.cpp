#include "ConfigMain.h"

#include "../common/Settings.h"
#include "../platform/Exception.h"
#include "../platform/Platform.h"

TConfigForm* ConfigForm = nullptr;

namespace {

const char* const FormClass = "TConfigForm";
constexpr int FormClientWidth = 387;
constexpr DWORD FormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD FormExStyle = WS_EX_CONTROLPARENT;

// Control ids. CancelBtn is the window's cancel button: Esc sends IDCANCEL.
// OkBtn is not IDOK, since the window has no default button.
constexpr int OkBtnId = 10;
constexpr int CancelBtnId = IDCANCEL;
constexpr int DefActCBId = 11;
constexpr int ReplaceCBId = 12;
constexpr int OpenNoImgCBId = 13;
constexpr int OpenOriCBId = 14;
constexpr int CreateNoImgCBId = 15;

ShiftState CurrentShiftState() {
    ShiftState shift = 0;
    if (GetKeyState(VK_SHIFT) < 0) shift |= ssShift;
    if (GetKeyState(VK_MENU) < 0) shift |= ssAlt;
    if (GetKeyState(VK_CONTROL) < 0) shift |= ssCtrl;
    return shift;
}

}  // namespace

TConfigForm::TConfigForm() {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hIcon = LoadIconA(wc.hInstance, "MAINICON");
    if (!wc.hIcon) wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = FormClass;
    RegisterClassA(&wc);  // fails harmlessly when already registered

    // Tahoma, 8 points at 96 dots per inch.
    font_ = CreateFontA(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "Tahoma");

    RECT r = {0, 0, FormClientWidth, 311};
    AdjustWindowRectEx(&r, FormStyle, FALSE, FormExStyle);
    hwnd_ = CreateWindowExA(FormExStyle, FormClass, settings::ConfigCaption, FormStyle, 0, 0, r.right - r.left,
                            r.bottom - r.top, nullptr, nullptr, GetModuleHandleA(nullptr), this);
    if (!hwnd_) throw Exception("Cannot create the configuration window");
    CreateControls();
    BindActionCheckBoxes();
    LoadSettings();
}

TConfigForm::~TConfigForm() {
    for (PdfAct& act : PdfActs) act.CheckBox = nullptr;
    if (hwnd_) {
        SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
    components_.clear();
    if (font_) DeleteObject(font_);
}

void TConfigForm::CreateControls() {
    // Panels are created in tab order (OkPanel, DefPanel, OptPanel, ActPanel)
    // and stacked on screen by AlignPanels.
    OkPanel = Own<WinPanel>(hwnd_, FormClientWidth, 64, true);
    DefPanel = Own<WinPanel>(hwnd_, FormClientWidth, 95, false);
    OptPanel = Own<WinPanel>(hwnd_, FormClientWidth, 56, true);
    ActPanel = Own<WinPanel>(hwnd_, FormClientWidth, 47, true);
    IsDefPanel = Own<WinPanel>(hwnd_, FormClientWidth, 49, true);
    auto handle = [](PanelControl* panel) { return static_cast<WinPanel*>(panel)->Handle(); };

    OkBtn = Own<WinButton>(handle(OkPanel), "OK", 144, 23, 75, 25, OkBtnId, font_);
    CancelBtn = Own<WinButton>(handle(OkPanel), "Cancel", 238, 23, 75, 25, CancelBtnId, font_);

    Label1 = Own<WinLabel>(handle(DefPanel), "Right-click menu:", 32, 17, font_);
    OpenNoImgCB = Own<WinCheckBox>(handle(DefPanel), PdfActs[0].Caption, 144, 17, 217, 17, OpenNoImgCBId, font_);
    OpenOriCB = Own<WinCheckBox>(handle(DefPanel), PdfActs[1].Caption, 144, 40, 217, 17, OpenOriCBId, font_);
    CreateNoImgCB = Own<WinCheckBox>(handle(DefPanel), PdfActs[2].Caption, 144, 63, 217, 17, CreateNoImgCBId, font_);

    const char* replaceItems[ReplaceChoiceCount];
    for (int i = 0; i < ReplaceChoiceCount; ++i) replaceItems[i] = ReplaceChoices[i].Caption;
    Label3 = Own<WinLabel>(handle(OptPanel), "Replacement object:", 32, 21, font_);
    ReplaceCB = Own<WinList>(handle(OptPanel), replaceItems, ReplaceChoiceCount, 144, 18, 177, 21, ReplaceCBId, font_);

    const char* actionItems[PdfActCount];
    for (int i = 0; i < PdfActCount; ++i) actionItems[i] = PdfActs[i].Caption.c_str();
    ActLabel = Own<WinLabel>(handle(ActPanel), "", 32, 16, font_);
    DefActCB = Own<WinList>(handle(ActPanel), actionItems, PdfActCount, 144, 13, 177, 21, DefActCBId, font_);

    IsDefLbl = Own<WinLabel>(handle(IsDefPanel), "", 32, 18, font_);
    AlignPanels();
}

void TConfigForm::Show(int showCommand) {
    ShowWindow(hwnd_, showCommand);
    UpdateWindow(hwnd_);
    // The first control in tab order has the focus.
    lastFocus_ = OkBtn->Handle();
    SetFocus(lastFocus_);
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

void TConfigForm::SetClientHeight(int height) {
    RECT r = {0, 0, FormClientWidth, height};
    AdjustWindowRectEx(&r, FormStyle, FALSE, FormExStyle);
    SetWindowPos(hwnd_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TConfigForm::Close() { PostMessageA(hwnd_, WM_CLOSE, 0, 0); }

void TConfigForm::ShowError(const std::string& text) {
    MessageBoxA(hwnd_, text.c_str(), settings::ConfigCaption, MB_OK | MB_ICONERROR);
}

void TConfigForm::OpenWithShell(const std::string& path) {
    platform::ShellOpen(path, reinterpret_cast<intptr_t>(hwnd_));
}

void TConfigForm::OnCommand(int id, int code) {
    switch (id) {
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
            bool usable = lastFocus_ && IsWindow(lastFocus_) && IsWindowVisible(lastFocus_);
            SetFocus(usable ? lastFocus_ : OkBtn->Handle());
        }
        return 0;
    case WM_CLOSE:
        DestroyWindow(hwnd_);
        return 0;
    case WM_DESTROY:
        hwnd_ = nullptr;
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(hwnd_, message, wParam, lParam);
    }
}

LRESULT CALLBACK TConfigForm::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* form = reinterpret_cast<TConfigForm*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (!form || !form->hwnd_) return DefWindowProcA(hwnd, message, wParam, lParam);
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
