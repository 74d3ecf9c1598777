#include "PdfText.h"

#include "../common/Pdf_util.h"
#include "../common/Settings.h"
#include "../platform/Convert.h"
#include "../platform/Exception.h"
#include "../platform/Platform.h"
#include "../platform/Registry.h"
#include "../platform/TempFolders.h"
#include "DataFolder.h"
#include "EngineTexts.h"
#include "RunQuestions.h"
#include "ShortName.h"

TPdfText PdfText;

void TPdfText::ProcessCommandLine() { ProcessArguments(platform::CommandLineArguments()); }

void TPdfText::ProcessArguments(const std::vector<std::string>& args) {
    std::string pending;
    int printToValues = 0;  // values of "/printto" still to come
    ReplaceMode = ReplaceGrayBox;
    Redirect = false;
    OverwriteOutput = false;
    TempExec = false;
    Print = PrintRequest();
    CompactOutput = false;
    ReadSettings();
    for (const std::string& a : args) {
        if (printToValues > 0) {
            std::string* values[] = {&Print.Printer, &Print.Driver, &Print.Port};
            *values[3 - printToValues--] = a;
        } else if (!pending.empty()) {
            (pending == "/in" ? InputPath : OutputPath) = a;
            pending.clear();
        } else if (a == "/in" || a == "/out") {
            pending = a;
        } else if (a == "/overwrite") {
            OverwriteOutput = true;
        } else if (a == "/tempexec") {
            TempExec = true;
        } else if (a == "/noother") {
            ReplaceMode = ReplaceNone;
        } else if (a == "/compact") {
            CompactOutput = true;
        } else if (a == "/redirect") {
            Redirect = true;
        } else if (a == "/print" || a == "/printto") {
            Print = PrintRequest();
            Print.Wanted = true;
            Print.ToPrinter = a == "/printto";
            if (Print.ToPrinter) printToValues = 3;
        } else if (a == "/diag") {
            RunDiagnostics();
            return;
        }
    }
    // Outputs of earlier /tempexec runs whose readers are done go now, at the
    // latest: every run tidies up after the ones before it.
    platform::RemoveStaleRunFolders();
    Run();
}

void TPdfText::Log(std::string line) {
    if (OnLog) OnLog(line);
}

void TPdfText::ReadSettings() {
    std::unique_ptr<Registry> reg = CreateRegistry(RootKey::CurrentUser, KeyAllAccess);
    if (!reg->OpenKey(settings::SettingsKey, false)) return;
    // Like the replacement object, "yes" turns the small copy on and nothing
    // turns off what /compact asked for.
    if (reg->ValueExists(settings::CompactOutputValue) &&
        reg->ReadString(settings::CompactOutputValue) == settings::YesText)
        CompactOutput = true;
    if (!reg->ValueExists(settings::ReplaceObjectValue)) return;
    std::string text = reg->ReadString(settings::ReplaceObjectValue);
    if (text == settings::ReplaceNoneText) ReplaceMode = ReplaceNone;
    if (text == settings::ReplaceTransparentGrayBoxText) ReplaceMode = ReplaceTransparentGrayBox;
}

namespace {

// Offset just after the last path delimiter of path, 0 when it has none.
std::size_t FileNameStart(const std::string& path) {
    for (std::size_t i = path.size(); i > 0; --i)
        if (platform::IsPathDelimiter(path[i - 1])) return i;
    return 0;
}

// The extension with its dot, or empty when no dot follows the last delimiter.
std::string ExtractFileExt(const std::string& path) {
    std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < FileNameStart(path)) return std::string();
    return path.substr(dot);
}

}  // namespace

std::string TPdfText::DeriveOutputPath(bool& temporary) const {
    temporary = false;
    if (!OutputPath.empty()) return OutputPath;
    std::string ext = ExtractFileExt(InputPath);
    if (TempExec) {
        std::string name = InputPath.substr(FileNameStart(InputPath));
        temporary = true;
        std::string folder = RunFolderPath.empty() ? platform::TempDirectory() : RunFolderPath;
        // Readers limited to classic paths must still open the copy.
        return folder + ShortenedTempName(folder, name.substr(0, name.size() - ext.size()), "_NoImg" + ext);
    }
    return InputPath.substr(0, InputPath.size() - ext.size()) + "_NoImg" + ext;
}

void TPdfText::EndRefused(const Refusal& refusal) {
    // The buffer goes first: a viewing run may wait for the user's answer.
    Buffer.reset();
    run_questions::ShowRefusal(*this, refusal.text);
}

void TPdfText::Run() {
    Delivered = false;
    if (InputPath.empty()) return;
    // Explorer's "print" and "printto" on the document itself.
    if (Print.Wanted && !TempExec) {
        Delivered = PrintInReader(InputPath, Print, false);
        return;
    }
    if (Redirect) {
        Delivered = OpenInReader(InputPath, false);
        return;
    }
    ReadSettings();
    ExeDir = DataFolder(platform::ExtractFilePath(platform::ExecutablePath()));

    // A folder of the run's own keeps the output's plain name, which readers
    // show in their title, and apart from any other document of that name.
    platform::RunFolder runFolder;
    RunFolderPath.clear();
    if (TempExec && OutputPath.empty() && runFolder.Create()) RunFolderPath = runFolder.Path();

    bool temporary = false;
    std::string output = DeriveOutputPath(temporary);

    // The buffer goes with the run, however the run ends.
    struct Release {
        std::unique_ptr<FileAccess>& buffer;
        ~Release() { buffer.reset(); }
    } release{Buffer};
    Buffer = std::make_unique<FullyBufferedFileAccess>();
    try {
        Buffer->Load(InputPath);
    } catch (const Exception& e) {
        // A document too large to convert can still be looked at.
        Buffer.reset();
        if (!run_questions::OfferForUnloadable(*this, e.Message())) throw;
        return;
    }
    // The output's copy of the input's bytes needs nothing the scan finds;
    // the nothing mode's renames follow the walk through the objects. The
    // small copy copies only ranges of the input, once they are known.
    // Where the output will be written without a question, it is written
    // while the engine reads: the usual output's copy of the input from now
    // on, the small copy once its layout is known.
    const bool saveAtOnce = !platform::FileExists(output) || OverwriteOutput || temporary;
    if (ReplaceMode == ReplaceNone && !CompactOutput) Buffer->ExpectFrom(0);
    if (!CompactOutput && saveAtOnce) Buffer->StartSave(output);
    ImageObjects.clear();
    ImageObjects.shrink_to_fit();
    CompactFallback.clear();
    bool compact = false;
    CompactLayout layout;
    // A step that refuses the document ends the run here, its text shown.
    try {
        ReadLastTrailer();
        compact = CompactOutput && PlanCompact();
        FindGlyphImages();
        if (compact) {
            ScanForCompact();
            // Written while the scanned pages are read.
            compact = LayOutCompactCopy(layout, [&](const CompactLayout& early) {
                if (saveAtOnce) Buffer->StartAssembled(output, early.pieces);
            });
            // The usual output after all: the nothing mode renames in place.
            if (!compact && ReplaceMode == ReplaceNone) {
                UnreplacedImages = 0;  // counted for the copy only
                ScanForImages();
            }
        } else {
            ScanForImages();
        }
        if (!compact) {
            if (ReplaceMode != ReplaceNone) AppendReplacementObjects();
            KeepScansReadable();
            if (ReplaceMode != ReplaceNone) AppendXrefSection();
        }
    } catch (const Refusal& refusal) {
        EndRefused(refusal);
        return;
    }
    Log("output: " + output);

    bool saved = false;
    const auto save = [&] {
        if (compact) Buffer->SaveAssembled(output, layout.pieces);
        else Buffer->Save(output);
        saved = true;
    };
    if (!platform::FileExists(output) || OverwriteOutput || temporary) save();
    else if (run_questions::ReplaceExistingTarget(*this, output)) save();
    Buffer.reset();
    Compact.reset();
    if (saved && !CompactFallback.empty())
        platform::MessageBox(CompactFallbackText(), settings::AppCaption, platform::MbIconWarning);
    if (saved) {
        // What could not be done, in one box.
        using namespace engine_texts;
        std::string warning;
        auto add = [&](int32_t count, std::string text) {
            if (count <= 0) return;
            if (!warning.empty()) warning += "\n";
            warning += conv::IntToStr(count) + ReplaceAll(text, FilePlaceholder, InputPath);
        };
        add(UnreplacedImages, ImagesNotReplacedText);
        add(PicturePagesWithoutText, PicturePagesText);
        add(TextOnlyInUpdatePages, HiddenTextPagesText);
        add(UnreadContentPages, UnreadContentPagesText);
        if (!warning.empty()) platform::MessageBox(warning, settings::AppCaption, platform::MbIconWarning);
    }

    Delivered = saved;
    if (saved && TempExec) {
        // A reader may hand the document to a copy of itself that already
        // runs and end at once: the output stays while any process uses it.
        bool handed = Print.Wanted ? PrintInReader(output, Print, true) : OpenInReader(output, true);
        Delivered = handed;
        if (handed) WaitUntilReleased(output, HandOverGraceMs);
        platform::DeleteFile(output);
    }
}
