#pragma once

// The PDF reader row of the configuration window, as Win32 controls: its
// panel, the "PDF reader:" label, the reader's name and the Change button,
// whose menu offers the programs registered for ".pdf", a program of the
// user's own and the Windows choice. What is chosen goes to the row's logic;
// the form stacks the panel, lays the row out and passes the button's click on.
#include <windows.h>

#include <memory>
#include <string>

#include "config_tool/ReaderRowLogic.h"
#include "config_tool/WinControls.h"

class ReaderRowWindow {
public:
    // The Change button's control id; its notifications reach the form.
    static constexpr int ChangeReaderBtnId = 18;

    // Creates the row's panel in form, width design pixels wide, and points
    // logic at the name label. Where the form creates the row decides its
    // place in the tab order.
    ReaderRowWindow(HWND form, int width, ReaderRowLogic& logic);
    ReaderRowWindow(const ReaderRowWindow&) = delete;
    ReaderRowWindow& operator=(const ReaderRowWindow&) = delete;
    ~ReaderRowWindow();

    PanelControl* ReaderPanel() const { return panel_.get(); }
    // Moves and sizes the row's controls for p, as the form does its own.
    void Place(const Placement& p);
    // The right edge of the "PDF reader:" label (the form's column of values
    // moves right of the widest label).
    int LabelRight() const { return ReaderLbl->Right(); }

    // The menu under the Change button, and what the user picks in it.
    void ChangeReaderBtnClick();

private:
    std::string BrowseForReader();

    HWND form_;
    ReaderRowLogic& logic_;
    std::unique_ptr<WinPanel> panel_;
    std::unique_ptr<WinLabel> ReaderLbl;
    std::unique_ptr<WinLabel> ReaderNameLbl;
    std::unique_ptr<WinButton> ChangeReaderBtn;
};
