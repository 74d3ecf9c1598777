#pragma once

// Win32 controls behind the interfaces of Controls.h: each wraps one child
// window created with the plain (wide) Windows API. Positions are given in the
// design's pixels at 96 dots per inch and scaled to the window's DPI.
#include <windows.h>

#include <string>

#include "config_tool/Controls.h"

// The design's pixels (96 dots per inch) in the window's pixels.
struct LayoutScale {
    int dpi = 96;
    int operator()(int pixels) const { return MulDiv(pixels, dpi, 96); }
};

// Where a control goes: its designed rectangle, and how far the column of
// values (everything designed at ValueColumn or right of it) moves right when
// a label of the current font needs more room than the design gave it.
struct Placement {
    LayoutScale scale;
    int columnShift = 0;  // window pixels
    int clientWidth = 0;  // window pixels; the panels' width
    HFONT font = nullptr;
};
constexpr int ValueColumn = 144;

// Creates a child window; throws when Windows refuses.
HWND CreateChildWindow(HWND parent, const wchar_t* windowClass, const std::string& text, DWORD style, int id);

class WinControlBase {
public:
    virtual ~WinControlBase() = default;
    HWND Handle() const { return hwnd_; }
    // Moves and sizes the control for p and gives it p's font.
    virtual void Place(const Placement& p);

protected:
    WinControlBase(int left, int top, int width, int height) : design_{left, top, left + width, top + height} {}
    HWND hwnd_ = nullptr;
    RECT design_;
};

template <class Interface>
class WinControl : public Interface, public WinControlBase {
public:
    void SetVisible(bool visible) override { ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE); }
    bool Visible() const override { return (GetWindowLongPtrW(hwnd_, GWL_STYLE) & WS_VISIBLE) != 0; }

protected:
    using WinControlBase::WinControlBase;
};

// A label that sizes itself to its text, like an auto-sized label.
class WinLabel : public WinControl<LabelControl> {
public:
    // accessKey, when given, is the letter of the caption (its first
    // occurrence, either case) that Alt+letter moves the focus with: to the
    // next control in tab order, the one the label names.
    WinLabel(HWND parent, const std::string& caption, int left, int top, char accessKey = 0);
    void SetCaption(const std::string& text) override;
    void Place(const Placement& p) override;
    // The right edge of the text in the window's pixels, relative to the panel.
    int Right() const;
    // A label whose text may be longer than its room: at most width design
    // pixels wide, the end of a longer text shown as an ellipsis.
    void LimitWidth(int width);

private:
    void FitText();
    HFONT font_ = nullptr;
    char accessKey_ = 0;
    int maxWidth_ = 0;  // design pixels, 0 for none
    LayoutScale scale_;
};

class WinButton : public WinControl<Control> {
public:
    WinButton(HWND parent, const std::string& caption, int left, int top, int width, int height, int id);
};

class WinCheckBox : public WinControl<CheckBoxControl> {
public:
    WinCheckBox(HWND parent, const std::string& caption, int left, int top, int width, int height, int id);
    bool Checked() const override;
    void SetChecked(bool checked) override;
    void SetEnabled(bool enabled) override { EnableWindow(hwnd_, enabled); }
};

// A drop-down list without free text; the first item is selected at creation.
class WinList : public WinControl<ListControl> {
public:
    WinList(HWND parent, const char* const* items, int count, int left, int top, int width, int height, int id);
    int ItemIndex() const override;
    void SetItemIndex(int index) override;
    void Place(const Placement& p) override;

private:
    int count_;
};

// A borderless panel in the window's colour, as wide as the window; it passes
// its children's notifications on to the window.
class WinPanel : public WinControl<PanelControl> {
public:
    WinPanel(HWND parent, int width, int height, bool visible);
    int Top() const override;
    void SetTop(int top) override;
    // In the window's pixels, as Top is.
    int Height() const override { return scale_(design_.bottom); }
    void Place(const Placement& p) override;

private:
    LayoutScale scale_;
};
