#pragma once

// The controls of the configuration window as its logic sees them: small
// interfaces that the Win32 controls (WinControls.h) implement and that the
// tests fill with plain objects. The form and its reader row both use them.
#include <string>

class Control {
public:
    virtual ~Control() = default;
    virtual void SetVisible(bool visible) = 0;
    virtual bool Visible() const = 0;
};

class LabelControl : public Control {
public:
    virtual void SetCaption(const std::string& text) = 0;
};

class CheckBoxControl : public Control {
public:
    virtual bool Checked() const = 0;
    virtual void SetChecked(bool checked) = 0;
    virtual void SetEnabled(bool enabled) { (void)enabled; }
};

// A drop-down list without free text; the item index is 0-based.
class ListControl : public Control {
public:
    virtual int ItemIndex() const = 0;
    virtual void SetItemIndex(int index) = 0;
};

// A panel as wide as the window; panels are stacked from the top.
class PanelControl : public Control {
public:
    virtual int Top() const = 0;
    virtual void SetTop(int top) = 0;
    virtual int Height() const = 0;
};
