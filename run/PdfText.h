#pragma once

// The main tool's run object TPdfText: the options of one run, the log hook,
// the document of the run under way and the images found in it, and every
// step from the command line to the delivered output. Its operations are
// short calls into the units that do the work (docs/DEVELOPING.md draws the
// road); the state of a run in progress is its own, private.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/ReaderPrint.h"
#include "document/ObjectKey.h"
#include "io/Fileaccess.h"
#include "run/RunOptions.h"

struct Refusal;

// The options (InputPath, OutputPath, ReplaceMode, ...) are the members of
// its RunOptions part.
class TPdfText : public RunOptions {
public:
    TPdfText();
    ~TPdfText();
    TPdfText(const TPdfText&) = delete;
    TPdfText& operator=(const TPdfText&) = delete;

    std::function<void(const std::string&)> OnLog;
    // What the last Run delivered: its output saved (with /tempexec, and handed
    // to the reader or print command), or for /redirect and /print the reader
    // or print command started. The Linux exit status is read from it.
    bool Delivered = false;
    std::unique_ptr<FileAccess> Buffer;  // the document of the run under way
    std::vector<ObjectKey> ImageObjects;

    // Command line and run sequence.
    void ProcessCommandLine();
    // The same for given arguments (the Windows start rewrites a dropped document's).
    void ProcessArguments(const std::vector<std::string>& args);
    void Log(std::string line);
    void ReadSettings();
    void Run();
    void RunDiagnostics();
    // The options as the run's questions and naming take them.
    const RunOptions& Options() const { return *this; }

    // Scanning primitives, byte by byte through Buffer, read by the lexer.
    static bool IsWhiteSpace(unsigned char c);
    static bool IsDelimiter(unsigned char c);
    int32_t ReadNumber(int32_t& offset);
    std::string ReadToken(int32_t& offset);
    void FindDictNumber(const std::string& key, int32_t& value, int32_t& offset);
    ObjectKey FindObjectKey(int32_t offset);

    // The engine's steps on Buffer, in the order Run takes them. A document
    // the run cannot handle ends ReadLastTrailer with a Refusal
    // (run/EngineTexts.h).
    void ReadLastTrailer();
    // Image detection: fills ImageObjects, or in ReplaceNone renames in place;
    // the objects Type 3 fonts draw their glyphs with are passed over.
    void ScanForImages();
    // The replacement objects and the incremental update's section.
    void AppendReplacementObjects();
    void AppendXrefSection();
    static std::string ObjectKeyText(ObjectKey key);
    static std::string ReplaceAll(const std::string& text, const std::string& pattern, const std::string& replacement);

private:
    // The state of the run under way (qpdf keeps its Members so).
    struct Members;
    std::unique_ptr<Members> m_;

    // One conversion, from the loading of the document to its delivery, in
    // the options' mode. True when it refused a document that only a
    // password opens and the user asked to have it without pictures, as the
    // nothing mode makes it.
    bool Convert();
    // Steps of Run between the engine's own.
    void FindGlyphImages();
    void ListImages(bool rename);
    void KeepScansReadable();
    bool MakeCompactCopy(bool saveAtOnce, const std::string& output);
    void ShowWarnings();
    // Lets the document go and shows the refusal; true as Convert says.
    bool EndRefused(const Refusal& refusal);
    // The walk of FindDictNumber: true with offset on the byte that ended the
    // key's name; trace reports a dictionary end that stops the walk.
    bool FindDictKey(const std::string& key, int32_t& offset, bool trace);
};

// The process's run object.
extern TPdfText PdfText;
