#pragma once

// The configuration window: one top-level Win32 window with five stacked
// panels. Loading, saving and the handlers are ConfigFormLogic's.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "config_tool/ConfigLogic.h"
#include "config_tool/ReaderRowWindow.h"
#include "config_tool/WinControls.h"
#include "config_tool/WinFormShell.h"

// WinFormShell comes first: the logic is given it as it is built.
class TConfigForm : public WinFormShell, public ConfigFormLogic {
public:
    // Builds the window and its controls, binds the action table's check
    // boxes and loads the settings; the window is not shown yet.
    TConfigForm();
    ~TConfigForm() override;
    TConfigForm(const TConfigForm&) = delete;
    TConfigForm& operator=(const TConfigForm&) = delete;

    HWND Handle() const { return hwnd_; }
    void Show(int showCommand);

    // Key preview: the message loop hands every key press meant for this
    // window or one of its controls here before the control sees it. False
    // when the handler swallowed the key.
    bool PreviewKey(MSG& msg);

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnCommand(int id, int code);
    void OnDpiChanged(int dpi, const RECT& suggested);
    void CreateControls();
    // The Help button beside OK and Cancel; F1 does the same.
    void CreateHelpButton();
    void CenterOnScreen();
    // The default-apps button and its panel.
    void CreateChooseDefaultControls();
    // Shows the user's current choice for ".pdf" when the window becomes active.
    void RefreshOnActivation();
    // The "CompactOutput" check box on its own panel.
    void CreateCompactRow();
    // Lays the controls out for the window's DPI and the labels' widths in its
    // font, stacks the panels and sizes the window around them.
    void ApplyLayout();
    int ClientWidth() const;

    // Creates a control owned by the window and returns it.
    template <class T, class... Args>
    T* Own(Args&&... args) {
        auto control = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = control.get();
        components_.push_back(std::move(control));
        placed_.push_back(raw);
        return raw;
    }

    HWND hwnd_ = nullptr;
    HFONT font_ = nullptr;
    LayoutScale scale_;
    int columnShift_ = 0;
    HWND lastFocus_ = nullptr;  // the focused control while the window is inactive
    std::vector<std::unique_ptr<Control>> components_;
    std::vector<WinControlBase*> placed_;  // the same controls, in creation order
    // The PDF reader row: its own controls, driving ReaderRow.
    std::unique_ptr<ReaderRowWindow> readerRow_;

    // The controls that only the window itself uses.
    WinLabel* Label1 = nullptr;
    WinLabel* Label3 = nullptr;
    WinButton* OkBtn = nullptr;
    WinButton* CancelBtn = nullptr;
    WinButton* HelpBtn = nullptr;
    WinButton* ChooseDefBtn = nullptr;
};

// The process's configuration window.
extern TConfigForm* ConfigForm;
