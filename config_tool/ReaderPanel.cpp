// The PDF reader row of the configuration window: the name of the reader the
// main tool hands documents to, and the choice of another one, pinned as
// "PdfReadCmd" with "CustomPdfReadCmd" = 1, or the Windows choice again.
#include <exception>

#include "common/Pdf_util.h"
#include "common/ReaderChoice.h"
#include "common/ReaderPrint.h"
#include "common/Settings.h"
#include "platform/Exception.h"
#include "config_tool/ConfigLogic.h"

namespace {

constexpr const char* NoReaderText = "None: documents cannot be opened";
constexpr const char* PinnedSuffix = " (chosen here)";
constexpr std::size_t LongestName = 40;

}  // namespace

std::string ConfigFormLogic::ReaderCaption(const std::string& command, bool pinned) {
    std::string name = reader_choice::ReaderName(command);
    if (name.empty()) return NoReaderText;
    if (name.size() > LongestName) name = name.substr(0, LongestName - 3) + "...";
    return pinned ? name + PinnedSuffix : name;
}

void ConfigFormLogic::LoadReaderChoice() {
    readerPick_ = ReaderPick::Unchanged;
    readerCommand_.clear();
    if (ReaderNameLbl) ReaderNameLbl->SetCaption(ReaderCaption(reader_choice::CurrentCommand(), reader_choice::Pinned()));
}

void ConfigFormLogic::ChooseReader(const std::string& command) {
    readerPick_ = ReaderPick::Pin;
    readerCommand_ = command;
    if (ReaderNameLbl) ReaderNameLbl->SetCaption(ReaderCaption(command, true));
}

void ConfigFormLogic::UseWindowsChoice() {
    readerPick_ = ReaderPick::Unpin;
    readerCommand_.clear();
    // What the Windows choice gives, without writing anything yet.
    std::string progId = GetPdfProgId();
    std::string command;
    if (!progId.empty() && progId != settings::OwnProgId && progId != settings::OwnExeName)
        command = RegisteredReaderCommand(progId);
    if (ReaderNameLbl) ReaderNameLbl->SetCaption(ReaderCaption(command, false));
}

bool ConfigFormLogic::SaveReaderChoice() {
    try {
        if (readerPick_ == ReaderPick::Pin) reader_choice::Pin(readerCommand_);
        if (readerPick_ == ReaderPick::Unpin) {
            reader_choice::Unpin();
            // The stored command follows the Windows choice again at once.
            std::string progId = GetPdfProgId();
            if (!progId.empty()) GetPdfReadCmd(progId);
            RefreshPdfPrintCmds(progId);
        }
    } catch (const std::exception& e) {
        const Exception* own = dynamic_cast<const Exception*>(&e);
        std::string message = own ? own->Message() : std::string();
        ShowError(message.empty() ? settings::FailedSavingText : message);
        return false;
    }
    readerPick_ = ReaderPick::Unchanged;
    return true;
}
