// The run's questions asked through the platform's message boxes; on Yes the
// original goes to the reader untouched, and the run does not wait for it.
#include "run/RunQuestions.h"

#include <memory>

#include "common/Pdf_util.h"
#include "common/ReaderPrint.h"
#include "common/Settings.h"
#include "io/Fileaccess.h"
#include "platform/InputFile.h"
#include "platform/Platform.h"
#include "run/RunOptions.h"

namespace run_questions {

namespace {

constexpr const char* TargetExistsText = "Target output file already exists";

// True when path names a file too large for the buffer. Any error (a file
// that cannot be opened) counts as no: that error is the one to show.
bool TooLarge(const std::string& path) {
    try {
        platform::InputFile file(path, platform::InputFile::DefaultViewSize);
        return file.Size() > FullyBufferedFileAccess::MaxSize;
    } catch (...) {
        return false;
    }
}

}  // namespace

View ViewOf(const RunOptions& run) {
    if (!run.OutputPath.empty()) return View::None;
    if (!run.TempExec) return View::None;
    return run.Print.Wanted ? View::Print : View::Open;
}

std::string WithFileName(const std::string& text, const std::string& path) {
    if (path.empty() || text.find(path) != std::string::npos) return text;
    return text + "\n\n" + path;
}

void ShowRefusal(const RunOptions& run, const std::string& text) {
    View view = ViewOf(run);
    if (view == View::None) {
        platform::MessageBox(text, settings::AppCaption, platform::MbIconError);
        return;
    }
    const char* question = view == View::Print ? PrintOriginalQuestion : OpenOriginalQuestion;
    std::string box = WithFileName(text, run.InputPath) + "\n\n" + question;
    if (!platform::AskYesNo(box, settings::AppCaption, platform::MbIconWarning)) return;
    // As /redirect and the plain print verb do: the reader gets the untouched
    // document, no waiting.
    if (view == View::Print)
        PrintInReader(run.InputPath, run.Print, false);
    else
        OpenInReader(run.InputPath, false);
}

bool OfferWithoutPictures(const RunOptions& run, const std::string& text) {
    const View view = ViewOf(run);
    if (view != View::None) {
        const char* question = view == View::Print ? PrintWithoutPicturesQuestion : OpenWithoutPicturesQuestion;
        const std::string box = WithFileName(text, run.InputPath) + "\n\n" + question;
        if (platform::AskYesNo(box, settings::AppCaption, platform::MbIconWarning)) return true;
    }
    ShowRefusal(run, text);
    return false;
}

bool OfferForUnloadable(const RunOptions& run, const std::string& message) {
    if (ViewOf(run) == View::None || !TooLarge(run.InputPath)) return false;
    ShowRefusal(run, message);
    return true;
}

bool ReplaceExistingTarget(const RunOptions& run, const std::string& output) {
    if (!run.OutputPath.empty() || run.TempExec || run.Print.Wanted) {
        platform::MessageBox(TargetExistsText, settings::AppCaption, platform::MbIconError);
        return false;
    }
    std::string box = WithFileName(TargetExistsText, output) + "\n\n" + ReplaceQuestion;
    return platform::AskYesNo(box, settings::AppCaption, platform::MbIconWarning);
}

}  // namespace run_questions
