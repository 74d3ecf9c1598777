// Reads what the update must continue from, as the document's cross-reference
// data says it: where the last section starts, its style, the trailer's Size,
// Root, Info and ID, every object number in use and where each object's
// headers stand. A damaged chain is replaced by the lexical reading, and the
// update then lists every object. Refuses encrypted documents and documents
// an update cannot be tied to.
#include "PdfText.h"

#include <algorithm>

#include "../platform/Convert.h"
#include "EngineTexts.h"

namespace {

// What the update continues from, as the cross-reference data says it.
TrailerFacts FactsOf(const XrefDocument& xref, bool repaired) {
    TrailerFacts facts;
    facts.XrefRepaired = repaired;
    facts.XrefBase = xref.headerBase;
    facts.XrefOffset = static_cast<int32_t>(std::max<int64_t>(xref.lastSection, 0));
    // A complete section lists objects in object streams only in the stream style.
    facts.XrefIsStream = xref.style == XrefStyle::Stream && !repaired;
    if (repaired)
        for (const auto& [number, entry] : xref.entries)
            facts.XrefIsStream = facts.XrefIsStream || entry.kind == XrefEntry::InStream;
    facts.HasSize = xref.trailer.hasSize;
    // A Size beyond any object number a reader accepts tells nothing: the
    // numbers in use decide then.
    facts.TrailerSize =
        xref.trailer.size <= XrefReader::MaxObjectNumber + 1 ? static_cast<int32_t>(xref.trailer.size) : 0;
    facts.HighestNumber = xref.highestNumber;
    facts.RootRef = xref.trailer.root;
    facts.InfoRef = xref.trailer.info;
    facts.IdText = xref.trailer.id;
    return facts;
}

}  // namespace

void TPdfText::ReadLastTrailer() {
    using namespace engine_texts;
    Trailer = TrailerFacts();
    UnreplacedImages = 0;
    Found = ObjectFindings();
    const bool update = ReplaceMode != ReplaceNone;

    const auto fileText = [this](const char* text) { return ReplaceAll(text, FilePlaceholder, InputPath); };
    // An empty file or one that is no PDF at all has no images to hide in any
    // mode: a "_NoImg" copy of it would only pass for a converted document.
    if (Buffer->Size() == 0) {
        Xref = XrefDocument();
        throw Refusal{fileText(EmptyFileText)};
    }

    // The headers the entries lead to are checked by the walk through the
    // objects, which reads each object once for every scan.
    XrefReader reader(*Buffer);
    Xref = reader.Read(false);
    if (Xref.Sound()) WalkObjects(true);
    Log("startxref " + conv::IntToStr(Xref.startxref) + ", header base " + conv::IntToStr(Xref.headerBase) +
        ", sections " + conv::IntToStr(Xref.sections) + ", damage " + conv::IntToStr(Xref.damage));
    bool repaired = false;
    if (!Xref.Sound()) {
        XrefDocument chain = Xref;
        Xref = reader.Repair();
        Log("lexical reading: objects " + conv::IntToStr(static_cast<int64_t>(Xref.entries.size())) + ", damage " +
            conv::IntToStr(Xref.damage));
        if (!Xref.hasHeader && chain.style == XrefStyle::None && Xref.entries.empty())
            throw Refusal{fileText(NotPdfText)};
        if (!update) {
            WalkObjects(false);
            return;
        }
        if (chain.trailer.encrypt || Xref.trailer.encrypt) throw Refusal{EncryptedText};
        if (Xref.damage & NoTrailer) throw Refusal{fileText(NoTrailerText)};
        if (Xref.damage & CompressedObjects) throw Refusal{fileText(DamagedCompressedText)};
        if (Xref.damage & RootMissing) throw Refusal{fileText(DamagedNoRootText)};
        repaired = true;
    } else if (update) {
        if (Xref.trailer.encrypt) {
            Log("Encrypt present");
            throw Refusal{EncryptedText};
        }
        // Without Size no object number is known to be free and readers drop the
        // new entries; without Root the new trailer names no catalogue.
        if (!Xref.trailer.hasSize) throw Refusal{NoSizeText};
        if (Xref.trailer.root.empty()) throw Refusal{NoRootText};
    }
    if (repaired) WalkObjects(false);
    if (!update) return;
    Trailer = FactsOf(Xref, repaired);
}
