#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CompactPlan.h"
#include "Fileaccess.h"
#include "XrefReader.h"

// Names an indirect object: object number * 100000 + generation; -1 for none.
// 64 bits wide so that object numbers above 21474 fit.
using ObjectKey = int64_t;

enum : int8_t { ReplaceGrayBox = 0, ReplaceNone = 1, ReplaceTransparentGrayBox = 2 };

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
    // The output is a small copy of the current objects with the pictures'
    // data left out, instead of the input with an update (/compact).
    bool CompactOutput = false;
    std::function<void(const std::string&)> OnLog;
    FileAccess* Buffer = nullptr;
    std::vector<ObjectKey> ImageObjects;

    // Working state of one run.
    std::string ExeDir;
    std::string RunFolderPath;  // this run's own folder for a /tempexec output, empty when none
    int32_t XrefOffset = 0;
    bool XrefIsStream = false;
    int32_t TrailerSize = 0;
    std::string RootRef;
    std::string InfoRef;  // the previous trailer's /Info value, empty when absent
    std::string IdText;   // the previous trailer's /ID array, empty when absent
    bool HasSize = false; // whether the trailer had a Size key
    std::vector<int32_t> ObjectOffsets;
    // Numbers of the objects Type 3 fonts draw their glyphs with: never
    // replaced nor renamed, as they are text.
    std::set<int64_t> GlyphImages;
    // What the document's cross-reference data says: where each object's
    // current definition lives, and which headers belong to older revisions.
    XrefDocument Xref;
    int32_t XrefBase = 0;        // where "%PDF-" starts: offsets in the document count from there
    bool XrefRepaired = false;   // the update lists every object (the document's own chain is damaged)
    int64_t HighestNumber = 0;   // the highest object number the document uses
    int32_t UnreplacedImages = 0;  // image marks of current objects that could not be confirmed
    // Every object header the cross-reference names, by position.
    struct ObjectHeader {
        int32_t position;
        bool current;  // the current definition of its number
        // What the cross-reference expects to read there, -1 when unchecked.
        int64_t number = -1;
        int64_t generation = -1;
    };
    std::vector<ObjectHeader> Headers;
    // The bytes of each object the scans look at: a stream object's header and
    // dictionary (its data holds no keys of the object), any other object up
    // to the next header. The scans skip the stream data, which is nearly all
    // of a document with pictures.
    struct ScanWindow {
        int32_t from;
        int32_t to;
        bool stream;   // a stream object whose dictionary closed: [from, to) ends after "stream"
        bool decided;  // the walk of its dictionary came to an end
    };
    std::vector<ScanWindow> Windows;
    // What the walk through the windows found, decided on later: where
    // "/Type3" stands, and every image mark with the place of its object.
    std::vector<int32_t> FontMarks;
    struct ImageMark {
        int32_t image;  // the first byte of the Image name
        int32_t header; // the position of the object's header
        ObjectKey key;
        int place;      // a MarkPlace
    };
    std::vector<ImageMark> ImageMarks;

    // Command line and run sequence.
    void ProcessCommandLine();
    void ProcessArguments(const std::vector<std::string>& args);
    void Log(std::string line);
    void ReadSettings();
    void Run();
    void RunDiagnostics();

    // Scanning primitives.
    static bool IsWhiteSpace(unsigned char c);
    static bool IsDelimiter(unsigned char c);
    int32_t ReadNumber(int32_t& offset);
    std::string ReadToken(int32_t& offset);
    void FindDictNumber(const std::string& key, int32_t& value, int32_t& offset);
    ObjectKey FindObjectKey(int32_t offset);

    // Cross-reference and trailer. False when the run has ended (document
    // refused, message shown, Buffer destroyed). Without replacement it only
    // learns where the object headers are, and refuses nothing.
    bool ReadLastTrailer();

    // Where a "/Subtype" name at position stands: in the dictionary of a
    // current or an older object header, outside any (stream data, strings,
    // nested dictionaries, between objects), or somewhere the walk of its
    // object could not decide.
    enum MarkPlace { InCurrentObject, InOlderObject, OutsideObjects, Undecided };
    MarkPlace PlaceOfMark(int32_t subtypePosition, ObjectKey& key);

    // Fills GlyphImages from the document's cross-reference data.
    void FindGlyphImages();
    // Image detection: fills ImageObjects, or in ReplaceNone renames in place;
    // the objects in GlyphImages are passed over.
    void ScanForImages();

    // The small copy (CompactOutput). PlanCompact finds every kept object's
    // bytes, or tells in CompactFallback why the usual output is written
    // instead; ScanForCompact lists the images in every mode;
    // LayOutCompactCopy lays the copy out with its replacements (false, with
    // CompactFallback, when an image's dictionary cannot be read).
    bool PlanCompact();
    void ScanForCompact();
    bool LayOutCompactCopy(CompactLayout& layout);
    // The warning line of a run that wrote the usual output instead.
    std::string CompactFallbackText() const;
    std::unique_ptr<CompactPlan> Compact;
    std::string CompactFallback;

    // Replacement objects and the incremental update.
    void AppendReplacementObjects();
    void AppendXrefSection();
    static std::string ObjectKeyText(ObjectKey key);
    // The bytes of a template file.
    static std::string ReadTemplate(const std::string& path);
    static std::string ReplaceAll(const std::string& text, const std::string& pattern,
                                  const std::string& replacement);

    // Output naming (in the run's own path rules).
    std::string DeriveOutputPath(bool& temporary) const;

private:
    void DestroyBuffer();
    // The walk of FindDictNumber: true with offset on the byte that ended the
    // key's name; trace reports a dictionary end that stops the walk.
    bool FindDictKey(const std::string& key, int32_t& offset, bool trace);
    // Shows text in an error box, destroys Buffer and returns false.
    bool Refuse(const std::string& text);
    // Fills Headers from Xref, and Windows from Headers. With checkHeaders
    // (Xref read without its header checks) the walk checks that each entry
    // leads to its object's header, and sets EntriesMiss where one does not.
    void CollectHeaders(bool checkHeaders = false);
    // Fills Windows, FontMarks and ImageMarks in one walk through the
    // objects, each object's bytes read once.
    void CollectWindows();
    // Walks the dictionary of Headers[index] into Walk, unless Walk holds it.
    void WalkObject(std::size_t index);
    // The scan of the bytes [from, to) for image marks, into ImageMarks.
    void ScanRange(int32_t from, int32_t to);
    // The walk of one object's dictionary that PlaceOfMark keeps for the
    // next mark: the positions of its direct /Subtype keys.
    struct ObjectWalk {
        int32_t header = -1;
        int32_t end = 0;  // the first byte after the dictionary's "stream", or the next header
        bool decided = false;
        bool stream = false;
        ObjectKey key = -1;
        int64_t number = -1, generation = -1;  // as the header reads
        std::vector<int32_t> subtypes;
    } Walk;
    // The lowest object number above every number in use: the trailer's
    // Size, the highest number the cross-reference names + 1, and the
    // highest number in ImageObjects + 1.
    int64_t FirstUnusedNumber() const;
};

// The process's run object.
extern TPdfText PdfText;
