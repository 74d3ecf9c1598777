#include "WinControls.h"

#include "../platform/Exception.h"

namespace {

const char* const PanelClass = "VeltrumPanel";

// Notifications and colour requests of the controls go to the window itself.
LRESULT CALLBACK PanelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX:
        return SendMessageA(GetParent(hwnd), message, wParam, lParam);
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

void RegisterPanelClass() {
    static bool registered = false;
    if (registered) return;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = PanelProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = PanelClass;
    if (!RegisterClassA(&wc)) throw Exception("Cannot register the panel window class");
    registered = true;
}

}  // namespace

HWND CreateChildWindow(HWND parent, const char* windowClass, const std::string& text, DWORD style, int left,
                       int top, int width, int height, int id, HFONT font) {
    HWND hwnd = CreateWindowExA(0, windowClass, text.c_str(), WS_CHILD | style, left, top, width, height, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr), nullptr);
    if (!hwnd) throw Exception("Cannot create a window of class " + std::string(windowClass));
    if (font) SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return hwnd;
}

WinLabel::WinLabel(HWND parent, const std::string& caption, int left, int top, HFONT font) : font_(font) {
    hwnd_ = CreateChildWindow(parent, "STATIC", "", WS_VISIBLE | SS_LEFT | SS_NOPREFIX, left, top, 0, 0, 0, font);
    SetCaption(caption);
}

void WinLabel::SetCaption(const std::string& text) {
    SetWindowTextA(hwnd_, text.c_str());
    HDC dc = GetDC(hwnd_);
    HGDIOBJ old = SelectObject(dc, font_);
    SIZE size = {0, 0};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
    TEXTMETRICA metrics;
    GetTextMetricsA(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(hwnd_, dc);
    SetWindowPos(hwnd_, nullptr, 0, 0, size.cx, metrics.tmHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(hwnd_, nullptr, TRUE);
}

WinButton::WinButton(HWND parent, const std::string& caption, int left, int top, int width, int height, int id,
                     HFONT font) {
    hwnd_ = CreateChildWindow(parent, "BUTTON", caption, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, left, top, width,
                              height, id, font);
}

WinCheckBox::WinCheckBox(HWND parent, const std::string& caption, int left, int top, int width, int height, int id,
                         HFONT font) {
    hwnd_ = CreateChildWindow(parent, "BUTTON", caption, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, left, top,
                              width, height, id, font);
}

bool WinCheckBox::Checked() const { return SendMessageA(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void WinCheckBox::SetChecked(bool checked) {
    SendMessageA(hwnd_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

WinList::WinList(HWND parent, const char* const* items, int count, int left, int top, int width, int height, int id,
                 HFONT font) {
    // The height given to Windows includes the dropped-down list.
    hwnd_ = CreateChildWindow(parent, "COMBOBOX", "", WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, left,
                              top, width, height + 16 * (count + 1), id, font);
    for (int i = 0; i < count; ++i) SendMessageA(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(items[i]));
    // The closed list is as high as designed: the selection field plus its edges.
    SendMessageA(hwnd_, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), height - 6);
    SetItemIndex(0);
}

int WinList::ItemIndex() const { return static_cast<int>(SendMessageA(hwnd_, CB_GETCURSEL, 0, 0)); }

void WinList::SetItemIndex(int index) { SendMessageA(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(index), 0); }

WinPanel::WinPanel(HWND parent, int width, int height, bool visible) : height_(height) {
    RegisterPanelClass();
    hwnd_ = CreateWindowExA(WS_EX_CONTROLPARENT, PanelClass, "",
                            WS_CHILD | WS_CLIPSIBLINGS | (visible ? WS_VISIBLE : 0), 0, 0, width, height, parent,
                            nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!hwnd_) throw Exception("Cannot create a panel window");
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
