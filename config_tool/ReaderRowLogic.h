#pragma once

// The PDF reader row of the configuration window, without the windowing
// system: which reader the main tool hands documents to, and the choice of
// another one, held until OK and then pinned as "PdfReadCmd" with
// "CustomPdfReadCmd" = 1, or the Windows choice again. It knows only its
// name label and whom to tell about an error, so the form owns it and the
// row's window drives it without either needing the other's class.
#include <functional>
#include <string>

#include "config_tool/Controls.h"

class ReaderRowLogic {
public:
    // Shows an error in a modal box; called when saving the choice fails.
    using ErrorReporter = std::function<void(const std::string& text)>;

    explicit ReaderRowLogic(ErrorReporter showError);

    // The reader's name, owned by the window; may stay empty (the tests of
    // the other rows leave it so).
    LabelControl* ReaderNameLbl = nullptr;

    // Shows the reader the main tool would use now; a pending choice is dropped.
    void LoadReaderChoice();
    // Pending until OK: a command to pin, or the Windows choice again.
    void ChooseReader(const std::string& command);
    void UseWindowsChoice();
    // True while a choice made in the window waits for OK.
    bool ChoicePending() const { return readerPick_ != ReaderPick::Unchanged; }
    // Writes the pending reader choice; false after an error has been shown.
    bool SaveReaderChoice();
    // The row's text for a command (or for none).
    static std::string ReaderCaption(const std::string& command, bool pinned);

private:
    enum class ReaderPick { Unchanged, Pin, Unpin };
    ReaderPick readerPick_ = ReaderPick::Unchanged;
    std::string readerCommand_;
    ErrorReporter showError_;

    void ShowName(const std::string& caption);
};
