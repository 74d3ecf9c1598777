// The PDF reader row's loading and saving: the reader's name as the main tool
// would find it, the choice held until OK, and the writing of that choice
// through common/ReaderChoice.
#include "config_tool/ReaderRowLogic.h"

#include <exception>
#include <utility>

#include "common/Pdf_util.h"
#include "common/ReaderChoice.h"
#include "common/ReaderPrint.h"
#include "common/Settings.h"
#include "platform/Exception.h"

namespace {

constexpr const char* NoReaderText = "None: documents cannot be opened";
constexpr const char* PinnedSuffix = " (chosen here)";
constexpr std::size_t LongestName = 40;

}  // namespace

ReaderRowLogic::ReaderRowLogic(ErrorReporter showError) : showError_(std::move(showError)) {}

std::string ReaderRowLogic::ReaderCaption(const std::string& command, bool pinned) {
    std::string name = reader_choice::ReaderName(command);
    if (name.empty()) return NoReaderText;
    if (name.size() > LongestName) name = name.substr(0, LongestName - 3) + "...";
    return pinned ? name + PinnedSuffix : name;
}

void ReaderRowLogic::ShowName(const std::string& caption) {
    if (ReaderNameLbl) ReaderNameLbl->SetCaption(caption);
}

void ReaderRowLogic::LoadReaderChoice() {
    readerPick_ = ReaderPick::Unchanged;
    readerCommand_.clear();
    ShowName(ReaderCaption(reader_choice::CurrentCommand(), reader_choice::Pinned()));
}

void ReaderRowLogic::ChooseReader(const std::string& command) {
    readerPick_ = ReaderPick::Pin;
    readerCommand_ = command;
    ShowName(ReaderCaption(command, true));
}

void ReaderRowLogic::UseWindowsChoice() {
    readerPick_ = ReaderPick::Unpin;
    readerCommand_.clear();
    // What the Windows choice gives, without writing anything yet.
    std::string progId = GetPdfProgId();
    std::string command;
    if (!progId.empty() && progId != settings::OwnProgId && progId != settings::OwnExeName)
        command = RegisteredReaderCommand(progId);
    ShowName(ReaderCaption(command, false));
}

bool ReaderRowLogic::SaveReaderChoice() {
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
        if (showError_) showError_(message.empty() ? settings::FailedSavingText : message);
        return false;
    }
    readerPick_ = ReaderPick::Unchanged;
    return true;
}
