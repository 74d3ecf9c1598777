// Reads what the update must continue from, as the document's cross-reference
// data says it: where the last section starts, its style, the trailer's Size,
// Root, Info and ID, every object number in use and where each object's
// headers stand. A damaged chain is replaced by the lexical reading, and the
// update then lists every object. Refuses encrypted documents and documents
// an update cannot be tied to.
#include "PdfText.h"

#include <algorithm>

#include "../common/Settings.h"
#include "../platform/Convert.h"
#include "../platform/Platform.h"
#include "EngineTexts.h"
#include "RunQuestions.h"
#include "Type3Glyphs.h"

bool TPdfText::ReadLastTrailer() {
    using namespace engine_texts;
    XrefOffset = 0;
    XrefIsStream = false;
    TrailerSize = 0;
    RootRef.clear();
    InfoRef.clear();
    IdText.clear();
    HasSize = false;
    XrefBase = 0;
    XrefRepaired = false;
    HighestNumber = 0;
    UnreplacedImages = 0;
    Headers.clear();
    Walk = ObjectWalk();
    const bool update = ReplaceMode != ReplaceNone;

    const auto fileText = [this](const char* text) { return ReplaceAll(text, FilePlaceholder, InputPath); };
    // An empty file or one that is no PDF at all has no images to hide in any
    // mode: a "_NoImg" copy of it would only pass for a converted document.
    if (Buffer->Size() == 0) {
        Xref = XrefDocument();
        return Refuse(fileText(EmptyFileText));
    }

    // The headers the entries lead to are checked by the walk through the
    // objects, which reads each object once for every scan.
    XrefReader reader(*Buffer);
    Xref = reader.Read(false);
    if (Xref.Sound()) CollectHeaders(true);
    Log("startxref " + conv::IntToStr(Xref.startxref) + ", header base " + conv::IntToStr(Xref.headerBase) +
        ", sections " + conv::IntToStr(Xref.sections) + ", damage " + conv::IntToStr(Xref.damage));
    if (!Xref.Sound()) {
        XrefDocument chain = Xref;
        Xref = reader.Repair();
        Log("lexical reading: objects " + conv::IntToStr(static_cast<int64_t>(Xref.entries.size())) + ", damage " +
            conv::IntToStr(Xref.damage));
        if (!Xref.hasHeader && chain.style == XrefStyle::None && Xref.entries.empty())
            return Refuse(fileText(NotPdfText));
        if (!update) {
            CollectHeaders();
            return true;
        }
        if (chain.trailer.encrypt || Xref.trailer.encrypt) return Refuse(EncryptedText);
        if (Xref.damage & NoTrailer) return Refuse(fileText(NoTrailerText));
        if (Xref.damage & CompressedObjects) return Refuse(fileText(DamagedCompressedText));
        if (Xref.damage & RootMissing) return Refuse(fileText(DamagedNoRootText));
        XrefRepaired = true;
    } else if (update) {
        if (Xref.trailer.encrypt) {
            Log("Encrypt present");
            return Refuse(EncryptedText);
        }
        // Without Size no object number is known to be free and readers drop the
        // new entries; without Root the new trailer names no catalogue.
        if (!Xref.trailer.hasSize) return Refuse(NoSizeText);
        if (Xref.trailer.root.empty()) return Refuse(NoRootText);
    }
    if (XrefRepaired) CollectHeaders();
    if (!update) return true;

    XrefBase = Xref.headerBase;
    XrefOffset = static_cast<int32_t>(std::max<int64_t>(Xref.lastSection, 0));
    // A complete section lists objects in object streams only in the stream style.
    XrefIsStream = Xref.style == XrefStyle::Stream && !XrefRepaired;
    if (XrefRepaired)
        for (const auto& [number, entry] : Xref.entries) XrefIsStream = XrefIsStream || entry.kind == XrefEntry::InStream;
    HasSize = Xref.trailer.hasSize;
    // A Size beyond any object number a reader accepts tells nothing: the
    // numbers in use decide then.
    TrailerSize = Xref.trailer.size <= XrefReader::MaxObjectNumber + 1 ? static_cast<int32_t>(Xref.trailer.size) : 0;
    HighestNumber = Xref.highestNumber;
    RootRef = Xref.trailer.root;
    InfoRef = Xref.trailer.info;
    IdText = Xref.trailer.id;
    return true;
}

void TPdfText::CollectHeaders(bool checkHeaders) {
    Headers.clear();
    for (const auto& [number, entry] : Xref.entries) {
        int32_t position = Xref.Position(number);
        if (position < 0) continue;
        ObjectHeader header{position, true};
        if (checkHeaders && Xref.sectionObjects.count(number) == 0) {
            header.number = number;
            header.generation = entry.generation;
        }
        Headers.push_back(header);
    }
    for (int32_t position : Xref.olderHeaders) Headers.push_back({position, false});
    // One header per position; a current definition wins over an older
    // section's entry for the same bytes, a checked one over an unchecked.
    std::sort(Headers.begin(), Headers.end(), [](const ObjectHeader& a, const ObjectHeader& b) {
        if (a.position != b.position) return a.position < b.position;
        if (a.current != b.current) return a.current > b.current;
        return a.number > b.number;
    });
    for (std::size_t i = 1; i < Headers.size(); ++i) {
        // One header cannot be two checked objects.
        if (Headers[i].position == Headers[i - 1].position && Headers[i].number >= 0) Xref.damage |= EntriesMiss;
    }
    Headers.erase(std::unique(Headers.begin(), Headers.end(),
                              [](const ObjectHeader& a, const ObjectHeader& b) { return a.position == b.position; }),
                  Headers.end());
    CollectWindows();
}

void TPdfText::CollectWindows() {
    Walk = ObjectWalk();  // an earlier list's walk ends at another next header
    Windows.clear();
    FontMarks.clear();
    ImageMarks.clear();
    Windows.reserve(Headers.size());
    std::vector<int32_t> positions;
    positions.reserve(Headers.size());
    for (const ObjectHeader& header : Headers) positions.push_back(header.position);
    Buffer->WillRead(positions);
    for (std::size_t i = 0; i < Headers.size(); ++i) {
        WalkObject(i);
        const ObjectHeader& header = Headers[i];
        if (header.number >= 0 && (Walk.number != header.number || Walk.generation != header.generation))
            Xref.damage |= EntriesMiss;
        const ScanWindow window{header.position, Walk.end, Walk.stream, Walk.decided};
        Windows.push_back(window);
        // The object's bytes are at hand now: a font dictionary may stand in
        // any object, an image's mark only in a stream object's dictionary.
        // Where the walk of a dictionary could not finish, everything up to
        // the next header is looked at, so that such marks are counted as not
        // replaced.
        type3::FontMarksIn(*Buffer, window.from, window.to, FontMarks);
        if (window.stream || !window.decided) ScanRange(window.from, window.to);
        // The copy of the document under way may rename the marks found so far.
        if (ReplaceMode == ReplaceNone) Buffer->ExpectFrom(window.to);
    }
    if (ReplaceMode == ReplaceNone) Buffer->ExpectFrom(Buffer->Size());
}

bool TPdfText::Refuse(const std::string& text) {
    // The buffer goes first: a viewing run may wait for the user's answer.
    DestroyBuffer();
    run_questions::ShowRefusal(*this, text);
    return false;
}
