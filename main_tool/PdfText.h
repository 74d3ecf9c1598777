#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../common/ReaderPrint.h"
#include "CompactPlan.h"
#include "Fileaccess.h"
#include "ObjectWalk.h"
#include "OcrLayer.h"
#include "StandardSecurity.h"
#include "XrefReader.h"

enum : int8_t { ReplaceGrayBox = 0, ReplaceNone = 1, ReplaceTransparentGrayBox = 2 };

// What the update continues from, as the document's cross-reference data
// says it; all zero and empty until ReadLastTrailer reads them, and without
// replacement.
struct TrailerFacts {
    int32_t XrefOffset = 0;     // the last section, relative to XrefBase
    bool XrefIsStream = false;  // the update's section is a cross-reference stream
    int32_t TrailerSize = 0;
    std::string RootRef;
    std::string InfoRef;        // the previous trailer's /Info value, empty when absent
    std::string IdText;         // the previous trailer's /ID array, empty when absent
    bool HasSize = false;       // whether the trailer had a Size key
    int32_t XrefBase = 0;       // where "%PDF-" starts: offsets in the document count from there
    bool XrefRepaired = false;  // the update lists every object (the document's own chain is damaged)
    int64_t HighestNumber = 0;  // the highest object number the document uses
};

// An engine step's refusal of the document: the text Run shows in an error
// box before it ends the run.
struct Refusal {
    std::string text;
};

// The main tool's run object: options, the document of the current run and
// every step from command line to delivered output.
class TPdfText {
public:
    // Options.
    std::string InputPath;
    std::string OutputPath;
    bool OverwriteOutput = false;
    bool TempExec = false;
    int8_t ReplaceMode = ReplaceGrayBox;
    bool Redirect = false;
    // Set by "/print" and "/printto": the document (with "/tempexec" its
    // no-images version) goes to the reader's print command.
    PrintRequest Print;
    // The output is a small copy of the current objects with the pictures'
    // data left out, instead of the input with an update (/compact).
    bool CompactOutput = false;
    std::function<void(const std::string&)> OnLog;
    // What the last Run delivered: its output saved (with /tempexec, and handed
    // to the reader or print command), or for /redirect and /print the reader
    // or print command started. The Linux exit status is read from it.
    bool Delivered = false;
    std::unique_ptr<FileAccess> Buffer;  // the document of the run under way
    std::vector<ObjectKey> ImageObjects;

    // Working state of one run.
    std::string ExeDir;
    std::string RunFolderPath;  // this run's own folder for a /tempexec output, empty when none
    TrailerFacts Trailer;
    // Encryption: the document's security handler, open when the empty user
    // password opens the document; the update's new objects are then
    // encrypted, and its trailer repeats EncryptText (the /Encrypt value).
    StandardSecurity Security;
    std::string EncryptText;
    std::vector<int32_t> ObjectOffsets;
    // Streams of a repaired document whose /Length missed their "endstream",
    // defined again with the right one: the key and the offset of each.
    std::vector<std::pair<ObjectKey, int32_t>> MendedObjects;
    // Numbers of the objects Type 3 fonts draw their glyphs with: never
    // replaced nor renamed, as they are text.
    std::set<int64_t> GlyphImages;
    // What the document's cross-reference data says: where each object's
    // current definition lives, and which headers belong to older revisions.
    XrefDocument Xref;
    int32_t UnreplacedImages = 0;  // image marks of current objects that could not be confirmed
    int32_t PicturePagesWithoutText = 0;  // pages drawing a replaced picture that show no text
    int32_t TextOnlyInUpdatePages = 0;    // nothing mode: pages whose hidden text the update modes show
    int32_t UnreadContentPages = 0;       // update modes: pages drawing a replaced picture whose content
                                          // could not be decoded to show its hidden text

    // Command line and run sequence.
    void ProcessCommandLine();
    void ProcessArguments(const std::vector<std::string>& args);
    void Log(std::string line);
    void ReadSettings();
    void Run();
    void RunDiagnostics();

    // Scanning primitives, byte by byte through Buffer. Only tests and
    // fuzzers call them (ScanPrimitives.cpp); the steps read through the lexer.
    static bool IsWhiteSpace(unsigned char c);
    static bool IsDelimiter(unsigned char c);
    int32_t ReadNumber(int32_t& offset);
    std::string ReadToken(int32_t& offset);
    void FindDictNumber(const std::string& key, int32_t& value, int32_t& offset);
    ObjectKey FindObjectKey(int32_t offset);

    // Cross-reference and trailer; throws a Refusal for a document the run
    // cannot handle. Without replacement it only learns where the object
    // headers are, and refuses nothing but a file that is no PDF.
    void ReadLastTrailer();
    // Ends the run on a refusal: lets the buffer go and shows its text, in an
    // error box or, for a run that only views the document, with the offer of
    // the original (RunQuestions).
    void EndRefused(const Refusal& refusal);

    // Fills GlyphImages from the document's cross-reference data.
    void FindGlyphImages();
    // Image detection: fills ImageObjects, or in ReplaceNone renames in place;
    // the objects in GlyphImages are passed over.
    void ScanForImages();

    // The small copy (CompactOutput). PlanCompact finds every kept object's
    // bytes, or tells in CompactFallback why the usual output is written
    // instead; ScanForCompact lists the images in every mode;
    // LayOutCompactCopy lays the copy out with its replacements (false, with
    // CompactFallback, when an image's dictionary cannot be read); before it
    // reads the scanned pages it hands early the layout the copy has when
    // they need no new objects (most documents), to be written meanwhile.
    bool PlanCompact();
    void ScanForCompact();
    bool LayOutCompactCopy(CompactLayout& layout, const std::function<void(const CompactLayout&)>& early = {});
    // The warning line of a run that wrote the usual output instead.
    std::string CompactFallbackText() const;
    std::unique_ptr<CompactPlan> Compact;
    std::string CompactFallback;

    // Replacement objects and the incremental update.
    void AppendReplacementObjects();
    // Scanned pages: the invisible text of pages that draw a replaced picture
    // is drawn (content streams and glyphless fonts redefined, appended after
    // the replacement objects); in the nothing mode only counted.
    void KeepScansReadable();
    // The new definitions themselves, for the numbers of the pictures replaced
    // (counts only, without edit); new objects take numbers from firstFree.
    std::vector<ocr::NewObject> ReadableScanObjects(const std::set<int64_t>& replaced, bool edit, int64_t firstFree);
    // In a repaired document: a new definition of each stream whose /Length
    // missed its "endstream", the same bytes with the right /Length.
    void AppendMendedStreams();
    void AppendXrefSection();
    static std::string ObjectKeyText(ObjectKey key);
    // The bytes of a template file.
    static std::string ReadTemplate(const std::string& path);
    static std::string ReplaceAll(const std::string& text, const std::string& pattern,
                                  const std::string& replacement);

    // Output naming (in the run's own path rules).
    std::string DeriveOutputPath(bool& temporary) const;

    // What the last walk through the objects found.
    const ObjectFindings& Objects() const { return Found; }
    // For tests and fuzzers (ScanPrimitives.cpp): walks the given headers in
    // place of those the cross-reference names.
    void WalkHeaders(std::vector<ObjectHeader> headers);

private:
    // The walk of FindDictNumber: true with offset on the byte that ended the
    // key's name; trace reports a dictionary end that stops the walk.
    bool FindDictKey(const std::string& key, int32_t& offset, bool trace);
    // Walks the objects Xref names into Found. With checkHeaders (Xref read
    // without its header checks) each entry must lead to its object's header,
    // or Xref gets EntriesMiss.
    void WalkObjects(bool checkHeaders);
    ObjectFindings Found;
    // The lowest object number above every number in use: the trailer's
    // Size, the highest number the cross-reference names + 1, and the
    // highest number in ImageObjects + 1.
    int64_t FirstUnusedNumber() const;
};

// The process's run object.
extern TPdfText PdfText;
