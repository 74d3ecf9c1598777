// The Win32 controls of the configuration window: creation, placing at the
// window's DPI, and the panel class that passes notifications to the window.
#include "config_tool/WinControls.h"

#include <algorithm>
#include <cctype>
#include <cwchar>

#include "platform/Exception.h"
#include "platform/win32/WinString.h"

using platform::ToWStr;

namespace {

// Wraps child windows so that the form can lay them out from design coordinates. Apart from
// panels, controls are created without a size through CreateChildWindow and get their real
// rectangle and font from Place, which has to be called again when the DPI or font changes. Labels
// measure their own text instead of using a designed size. Panels sit between the window and its
// controls and forward the controls' messages upwards. The wrappers do not destroy their windows;
// Windows does that along with the parent.
const wchar_t* const PanelClass = L"VeltrumPanel";

// Notifications and colour requests of the controls go to the window itself.
LRESULT CALLBACK PanelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX:
        // Sent rather than posted, because the WM_CTLCOLOR messages need the window's answer, a
        // brush, as the return value.
        return SendMessageW(GetParent(hwnd), message, wParam, lParam);
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

void RegisterPanelClass() {
    static bool registered = false;
    // The class name can be registered once per process, so a second attempt would fail and throw.
    // The flag is set after success, which lets a later panel try again after a failure.
    if (registered) return;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = PanelProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // Windows expects a system colour index plus one here, so that index 0 is not mistaken for no
    // brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = PanelClass;
    if (!RegisterClassW(&wc)) throw Exception("Cannot register the panel window class");
    registered = true;
}

void Move(HWND hwnd, int left, int top, int width, int height) {
    // Keeping the z-order matters beyond drawing: among sibling controls it is also the tab order.
    SetWindowPos(hwnd, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

HWND CreateChildWindow(HWND parent, const wchar_t* windowClass, const std::string& text, DWORD style, int id) {
    // For a child window the menu argument carries the control id, which comes back in its
    // WM_COMMAND messages.
    HWND hwnd = CreateWindowExW(0, windowClass, ToWStr(text).c_str(), WS_CHILD | style, 0, 0, 0, 0, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    if (!hwnd) throw Exception("Cannot create a window of class " + platform::ToUtf8(windowClass));
    return hwnd;
}

void WinControlBase::Place(const Placement& p) {
    // The shift is already in window pixels, so it is added after scaling: at 144 DPI with a shift
    // of 10, left 144 becomes 216 + 10 = 226, while left 32 becomes 48.
    int shift = design_.left >= ValueColumn ? p.columnShift : 0;
    Move(hwnd_, p.scale(design_.left) + shift, p.scale(design_.top), p.scale(design_.right - design_.left),
         p.scale(design_.bottom - design_.top));
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(p.font), FALSE);
}

WinLabel::WinLabel(HWND parent, const std::string& caption, int left, int top, char accessKey)
    : WinControl(left, top, 0, 0), accessKey_(accessKey) {
    // Without an access key SS_NOPREFIX makes an ampersand in the text show as itself. The window
    // starts empty because SetCaption adds the marker and fits the size.
    hwnd_ = CreateChildWindow(parent, L"STATIC", "", WS_VISIBLE | SS_LEFT | (accessKey ? 0 : SS_NOPREFIX), 0);
    SetCaption(caption);
}

void WinLabel::SetCaption(const std::string& text) {
    std::string shown = text;
    if (accessKey_) {
        // The marker goes in here, so the texts themselves stay as they are.
        std::size_t at = shown.find_first_of(std::string{static_cast<char>(std::tolower(accessKey_)),
                                                         static_cast<char>(std::toupper(accessKey_))});
        // With 'p', "PDF reader:" becomes "&PDF reader:"; a text without the letter gets no
        // marker.
        if (at != std::string::npos) shown.insert(at, 1, '&');
    }
    SetWindowTextW(hwnd_, ToWStr(shown).c_str());
    FitText();
}

void WinLabel::LimitWidth(int width) {
    maxWidth_ = width;
    SetWindowLongPtrW(hwnd_, GWL_STYLE, GetWindowLongPtrW(hwnd_, GWL_STYLE) | SS_ENDELLIPSIS);
    FitText();
}

void WinLabel::Place(const Placement& p) {
    // Font and scale are kept because a later SetCaption measures again without a Placement at
    // hand.
    font_ = p.font;
    scale_ = p.scale;
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(p.font), FALSE);
    SetWindowPos(hwnd_, nullptr, p.scale(design_.left), p.scale(design_.top), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    FitText();
}

int WinLabel::Right() const {
    RECT r;
    GetWindowRect(hwnd_, &r);
    // A RECT is passed as its two corner points, hence the 2.
    MapWindowPoints(HWND_DESKTOP, GetParent(hwnd_), reinterpret_cast<POINT*>(&r), 2);
    return r.right;
}

// Sizes the window to its current text, so it has to run after each change of text, font, scale or
// width limit.
void WinLabel::FitText() {
    int length = GetWindowTextLengthW(hwnd_);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(hwnd_, text.data(), length + 1);
    HDC dc = GetDC(hwnd_);
    // GetDC does not hand out the control's own font, so it is selected here for measuring. Before
    // the first Place there is none, and the context's default font is used.
    HGDIOBJ old = font_ ? SelectObject(dc, font_) : nullptr;
    SIZE size = {0, 0};
    // The access key's marker takes no room.
    if (accessKey_) text.erase(std::remove(text.begin(), text.end(), L'&'), text.end());
    // The buffer has one extra element for the terminating null, which wcslen leaves out of the
    // measurement.
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(wcslen(text.c_str())), &size);
    TEXTMETRICW metrics;
    GetTextMetricsW(dc, &metrics);
    if (old) SelectObject(dc, old);
    ReleaseDC(hwnd_, dc);
    // The limit is in design pixels: 217 allows 434 at 192 DPI.
    if (maxWidth_ > 0) size.cx = std::min<LONG>(size.cx, scale_(maxWidth_));
    // The height comes from the font, not the text, so an empty caption still keeps one line's
    // height.
    SetWindowPos(hwnd_, nullptr, 0, 0, size.cx, metrics.tmHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(hwnd_, nullptr, TRUE);
}

WinButton::WinButton(HWND parent, const std::string& caption, int left, int top, int width, int height, int id)
    : WinControl(left, top, width, height) {
    hwnd_ = CreateChildWindow(parent, L"BUTTON", caption, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, id);
}

WinCheckBox::WinCheckBox(HWND parent, const std::string& caption, int left, int top, int width, int height, int id)
    : WinControl(left, top, width, height) {
    hwnd_ = CreateChildWindow(parent, L"BUTTON", caption, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, id);
}

bool WinCheckBox::Checked() const { return SendMessageW(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void WinCheckBox::SetChecked(bool checked) {
    // Setting the state this way sends the window no BN_CLICKED, unlike a click by the user.
    SendMessageW(hwnd_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

WinList::WinList(HWND parent, const char* const* items, int count, int left, int top, int width, int height, int id)
    : WinControl(left, top, width, height), count_(count) {
    hwnd_ = CreateChildWindow(parent, L"COMBOBOX", "", WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, id);
    for (int i = 0; i < count; ++i)
        SendMessageW(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ToWStr(items[i]).c_str()));
    SetItemIndex(0);
}

void WinList::Place(const Placement& p) {
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(p.font), FALSE);
    // A designed height of 21 with three items at 96 DPI gives a window 21 + 16 * 4 = 85 high, and
    // a selection field of 21 - 6 = 15.
    int height = p.scale(design_.bottom - design_.top);
    // The height given to Windows includes the dropped-down list.
    Move(hwnd_, p.scale(design_.left) + p.columnShift, p.scale(design_.top), p.scale(design_.right - design_.left),
         height + p.scale(16) * (count_ + 1));
    // The closed list is as high as designed: the selection field plus its edges.
    SendMessageW(hwnd_, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), height - 6);
}

// Gives -1 (CB_ERR) when nothing is selected.
int WinList::ItemIndex() const { return static_cast<int>(SendMessageW(hwnd_, CB_GETCURSEL, 0, 0)); }

void WinList::SetItemIndex(int index) { SendMessageW(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(index), 0); }

WinPanel::WinPanel(HWND parent, int width, int height, bool visible) : WinControl(0, 0, width, height) {
    RegisterPanelClass();
    // WS_EX_CONTROLPARENT lets Tab and access keys reach the controls inside the panel.
    hwnd_ = CreateWindowExW(WS_EX_CONTROLPARENT, PanelClass, L"",
                            WS_CHILD | WS_CLIPSIBLINGS | (visible ? WS_VISIBLE : 0), 0, 0, width, height, parent,
                            nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!hwnd_) throw Exception("Cannot create a panel window");
}

void WinPanel::Place(const Placement& p) {
    // Must come before Height(), which scales with it: a panel designed 64 high is 96 at 144 DPI.
    // The position is left to SetTop.
    scale_ = p.scale;
    SetWindowPos(hwnd_, nullptr, 0, 0, p.clientWidth, Height(),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int WinPanel::Top() const {
    RECT r;
    GetWindowRect(hwnd_, &r);
    POINT p = {r.left, r.top};
    ScreenToClient(GetParent(hwnd_), &p);
    return p.y;
}

void WinPanel::SetTop(int top) {
    SetWindowPos(hwnd_, nullptr, 0, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
