#pragma once

// Win32 controls behind the interfaces of ConfigLogic.h: each wraps one child
// window created with the plain Windows API.
#include <windows.h>

#include <string>

#include "ConfigLogic.h"

// Creates a child window with the given font; throws when Windows refuses.
HWND CreateChildWindow(HWND parent, const char* windowClass, const std::string& text, DWORD style,
                       int left, int top, int width, int height, int id, HFONT font);

template <class Interface>
class WinControl : public Interface {
public:
    HWND Handle() const { return hwnd_; }
    void SetVisible(bool visible) override { ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE); }
    bool Visible() const override { return (GetWindowLongPtrA(hwnd_, GWL_STYLE) & WS_VISIBLE) != 0; }

protected:
    HWND hwnd_ = nullptr;
};

// A label that sizes itself to its text, like an auto-sized label.
class WinLabel : public WinControl<LabelControl> {
public:
    WinLabel(HWND parent, const std::string& caption, int left, int top, HFONT font);
    void SetCaption(const std::string& text) override;

private:
    HFONT font_;
};

class WinButton : public WinControl<Control> {
public:
    WinButton(HWND parent, const std::string& caption, int left, int top, int width, int height, int id,
              HFONT font);
};

class WinCheckBox : public WinControl<CheckBoxControl> {
public:
    WinCheckBox(HWND parent, const std::string& caption, int left, int top, int width, int height, int id,
                HFONT font);
    bool Checked() const override;
    void SetChecked(bool checked) override;
};

// A drop-down list without free text; the first item is selected at creation.
class WinList : public WinControl<ListControl> {
public:
    WinList(HWND parent, const char* const* items, int count, int left, int top, int width, int height, int id,
            HFONT font);
    int ItemIndex() const override;
    void SetItemIndex(int index) override;
};

// A borderless panel in the window's colour; it passes its children's
// notifications on to the window.
class WinPanel : public WinControl<PanelControl> {
public:
    WinPanel(HWND parent, int width, int height, bool visible);
    int Top() const override;
    void SetTop(int top) override;
    int Height() const override { return height_; }

private:
    int height_;
};
