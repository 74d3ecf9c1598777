// The run object: the command line into options, the settings, and the run
// sequence from the input to the delivered output with every message box of
// a run. The engine's steps are calls into the units of the layers below.
#include "run/PdfText.h"

#include <set>

#include "common/Fstring.h"
#include "common/Pdf_util.h"
#include "common/Settings.h"
#include "platform/Exception.h"
#include "platform/Platform.h"
#include "platform/Registry.h"
#include "platform/TempFolders.h"
#include "run/CompactCopy.h"
#include "run/DataFolder.h"
#include "run/DocumentReading.h"
#include "run/EngineTexts.h"
#include "run/ImageDecisions.h"
#include "run/OutputNaming.h"
#include "run/ReadableScans.h"
#include "run/RunQuestions.h"
#include "run/RunWarnings.h"
#include "run/UpdateWriter.h"

TPdfText PdfText;

struct TPdfText::Members {
    std::string exeDir;                  // where the template files and the text font lie
    std::unique_ptr<DocumentState> doc;  // the document as the engine read it
    std::set<int64_t> glyphs;            // objects Type 3 fonts draw glyphs with: never replaced
    RunWarnings warnings;
    std::unique_ptr<UpdateWriter> update;
    CompactCopy compact;
    CompactLayout layout;

    DocumentState& Doc() {
        if (!doc) doc = std::make_unique<DocumentState>();
        return *doc;
    }
};

TPdfText::TPdfText() : m_(std::make_unique<Members>()) {}
TPdfText::~TPdfText() = default;

void TPdfText::ProcessCommandLine() { ProcessArguments(platform::CommandLineArguments()); }

void TPdfText::ProcessArguments(const std::vector<std::string>& args) {
    const OptionRow* pending = nullptr;  // an option waiting for its values
    int values = 0;
    ReplaceMode = ReplaceGrayBox;
    Redirect = false;
    OverwriteOutput = false;
    TempExec = false;
    Print = PrintRequest();
    CompactOutput = false;
    ReadSettings();
    for (const std::string& a : args) {
        if (pending) {
            // The value, whatever it looks like.
            switch (pending->id) {
            case Option::In:
                InputPath = a;
                break;
            case Option::Out:
                OutputPath = a;
                break;
            case Option::PrintTo: {
                std::string* printTo[] = {&Print.Printer, &Print.Driver, &Print.Port};
                *printTo[pending->values - values] = a;
                break;
            }
            default:
                break;
            }
            if (--values == 0) pending = nullptr;
            continue;
        }
        const OptionRow* option = FindOption(a);
        if (!option) continue;  // not an option: ignored, as the shell verbs never pass one
        switch (option->id) {
        case Option::Overwrite:
            OverwriteOutput = true;
            break;
        case Option::TempExec:
            TempExec = true;
            break;
        case Option::NoOther:
            ReplaceMode = ReplaceNone;
            break;
        case Option::Compact:
            CompactOutput = true;
            break;
        case Option::Redirect:
            Redirect = true;
            break;
        case Option::Print:
        case Option::PrintTo:
            Print = PrintRequest();
            Print.Wanted = true;
            Print.ToPrinter = option->id == Option::PrintTo;
            break;
        case Option::Diag:
            RunDiagnostics();
            return;
        default:
            break;
        }
        if (option->values > 0) {
            pending = option;
            values = option->values;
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
    const std::string text = reg->ReadString(settings::ReplaceObjectValue);
    if (text == settings::ReplaceNoneText) ReplaceMode = ReplaceNone;
    if (text == settings::ReplaceTransparentGrayBoxText) ReplaceMode = ReplaceTransparentGrayBox;
}

std::string TPdfText::ObjectKeyText(ObjectKey key) { return object_key::Text(key); }

std::string TPdfText::ReplaceAll(const std::string& text, const std::string& pattern, const std::string& replacement) {
    return StrReplace(text, pattern, replacement);
}

void TPdfText::ReadLastTrailer() {
    m_->doc = std::make_unique<DocumentState>();
    m_->warnings.unreplacedImages = 0;
    ReadDocument(*Buffer, ReplaceMode != ReplaceNone, InputPath, OnLog, *m_->doc);
}

void TPdfText::FindGlyphImages() { m_->glyphs = GlyphImages(*m_->Doc().store, m_->Doc().found, OnLog); }

void TPdfText::ListImages(bool rename) {
    ImageDecisions decisions = DecideImages(m_->Doc().found, m_->glyphs, rename ? Buffer.get() : nullptr, OnLog);
    ImageObjects.insert(ImageObjects.end(), decisions.images.begin(), decisions.images.end());
    m_->warnings.unreplacedImages += decisions.unreplaced;
}

void TPdfText::ScanForImages() { ListImages(ReplaceMode == ReplaceNone); }

void TPdfText::AppendReplacementObjects() {
    m_->update = std::make_unique<UpdateWriter>(*Buffer, m_->Doc());
    m_->update->AppendReplacements(m_->exeDir, ReplaceMode, ImageObjects);
}

void TPdfText::KeepScansReadable() {
    DocumentState& doc = m_->Doc();
    const bool update = ReplaceMode != ReplaceNone;
    std::set<int64_t> replaced;
    if (update) {
        // The transparent mode's extra object is the last entry: no image.
        const std::size_t images = ImageObjects.size() - (ReplaceMode == ReplaceTransparentGrayBox ? 1 : 0);
        for (std::size_t i = 0; i < images && i < ImageObjects.size(); ++i)
            replaced.insert(object_key::Number(ImageObjects[i]));
    } else {
        for (const ImageMark& mark : doc.found.imageMarks)
            if (mark.place == InCurrentObject && m_->glyphs.count(object_key::Number(mark.key)) == 0)
                replaced.insert(object_key::Number(mark.key));
    }
    const std::vector<ocr::NewObject> objects =
        ReadableScanObjects(doc, replaced, m_->glyphs, ReplaceMode, m_->exeDir,
                            FirstUnusedNumber(doc.trailer, ImageObjects), m_->warnings, OnLog);
    if (m_->update) m_->update->AppendObjects(objects, ImageObjects);
}

void TPdfText::AppendXrefSection() {
    m_->update->AppendSection(ImageObjects, m_->update->Offsets(), FirstUnusedNumber(m_->Doc().trailer, ImageObjects));
}

bool TPdfText::MakeCompactCopy(bool saveAtOnce, const std::string& output) {
    // Every mode needs the list of images here: none is renamed in place.
    ListImages(false);
    // Written while the scanned pages are read.
    const bool made = m_->compact.LayOut(
        *m_->doc, ImageObjects, m_->glyphs, ReplaceMode, m_->exeDir, m_->warnings, m_->layout,
        [&](const CompactLayout& early) {
            if (saveAtOnce) Buffer->StartAssembled(output, early.pieces);
        },
        OnLog);
    // The usual output after all: the nothing mode renames in place.
    if (!made && ReplaceMode == ReplaceNone) {
        m_->warnings.unreplacedImages = 0;  // counted for the copy only
        ListImages(true);
    }
    return made;
}

bool TPdfText::EndRefused(const Refusal& refusal) {
    // The buffer goes first: a viewing run may wait for the user's answer.
    m_->doc.reset();
    Buffer.reset();
    if (refusal.kind == Refusal::PasswordNeeded) return run_questions::OfferWithoutPictures(Options(), refusal.text);
    run_questions::ShowRefusal(Options(), refusal.text);
    return false;
}

void TPdfText::ShowWarnings() {
    if (!m_->compact.Fallback().empty())
        platform::MessageBox(m_->compact.FallbackText(ReplaceMode, InputPath), settings::AppCaption,
                             platform::MbIconWarning);
    // What could not be done, in one box.
    const std::string warning = m_->warnings.Text(InputPath);
    if (!warning.empty()) platform::MessageBox(warning, settings::AppCaption, platform::MbIconWarning);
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
    if (!Convert()) return;
    // A document that only a password opens, which the user asked to see
    // without its pictures: converted as the nothing mode converts it, renamed
    // in place even where the small copy is set.
    const int8_t mode = ReplaceMode;
    const bool compact = CompactOutput;
    ReplaceMode = ReplaceNone;
    CompactOutput = false;
    Convert();
    ReplaceMode = mode;
    CompactOutput = compact;
}

bool TPdfText::Convert() {
    *m_ = Members();
    m_->exeDir = DataFolder(platform::ExtractFilePath(platform::ExecutablePath()));

    // A folder of the run's own keeps the output's plain name, which readers
    // show in their title, and apart from any other document of that name.
    platform::RunFolder runFolder;
    std::string runFolderPath;
    if (TempExec && OutputPath.empty() && runFolder.Create()) runFolderPath = runFolder.Path();

    bool temporary = false;
    const std::string output = DeriveOutputPath(Options(), runFolderPath, temporary);

    // The buffer and what reads it go with the run, however the run ends.
    struct Release {
        TPdfText& run;
        void Now() {
            run.m_->compact.Release();
            run.m_->update.reset();
            run.m_->doc.reset();
            run.Buffer.reset();
        }
        ~Release() { Now(); }
    } release{*this};
    Buffer = std::make_unique<FullyBufferedFileAccess>();
    try {
        Buffer->Load(InputPath);
    } catch (const Exception& e) {
        // A document too large to convert can still be looked at.
        Buffer.reset();
        if (!run_questions::OfferForUnloadable(Options(), e.Message())) throw;
        return false;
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
    bool compact = false;
    // A step that refuses the document ends the run here, its text shown.
    try {
        ReadLastTrailer();
        compact = CompactOutput && m_->compact.Plan(*m_->doc, OnLog);
        FindGlyphImages();
        if (compact)
            compact = MakeCompactCopy(saveAtOnce, output);
        else
            ScanForImages();
        if (!compact) {
            if (ReplaceMode != ReplaceNone) AppendReplacementObjects();
            KeepScansReadable();
            if (ReplaceMode != ReplaceNone) AppendXrefSection();
        }
    } catch (const Refusal& refusal) {
        return EndRefused(refusal);
    }
    Log("output: " + output);

    bool saved = false;
    const auto save = [&] {
        if (compact)
            Buffer->SaveAssembled(output, m_->layout.pieces);
        else
            Buffer->Save(output);
        saved = true;
    };
    if (!platform::FileExists(output) || OverwriteOutput || temporary)
        save();
    else if (run_questions::ReplaceExistingTarget(Options(), output))
        save();
    release.Now();
    if (saved) ShowWarnings();

    Delivered = saved;
    if (saved && TempExec) {
        // A reader may hand the document to a copy of itself that already
        // runs and end at once: the output stays while any process uses it.
        const bool handed = Print.Wanted ? PrintInReader(output, Print, true) : OpenInReader(output, true);
        Delivered = handed;
        if (handed) WaitUntilReleased(output, HandOverGraceMs);
        platform::DeleteFile(output);
    }
    return false;
}
