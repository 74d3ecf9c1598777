// Reads what the update must continue from, as the document's cross-reference
// data says it: where the last section starts, its style, the trailer's Size,
// Root, Info and ID, every object number in use and where each object's
// headers stand. A damaged chain is replaced by the lexical reading, and the
// update then lists every object. Refuses encrypted documents that need a
// password (or are damaged) and documents an update cannot be tied to.
#include "run/PdfText.h"

#include <algorithm>

#include "platform/Convert.h"
#include "platform/Exception.h"
#include "run/EngineTexts.h"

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
    Security = StandardSecurity();
    EncryptText.clear();
    UnreplacedImages = 0;
    Found = ObjectFindings();
    const bool update = ReplaceMode != ReplaceNone;

    const auto fileText = [this](const char* text) { return FormatMessageText(text, InputPath); };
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
        if (chain.trailer.encrypt || Xref.trailer.encrypt) throw Refusal{fileText(EncryptedText)};
        if (Xref.damage & NoTrailer) throw Refusal{fileText(NoTrailerText)};
        if (Xref.damage & CompressedObjects) throw Refusal{fileText(DamagedCompressedText)};
        if (Xref.damage & RootMissing) throw Refusal{fileText(DamagedNoRootText)};
        repaired = true;
    } else {
        if (Xref.trailer.encrypt) {
            // Encryption: a document every reader opens without a password
            // is updated with its new objects encrypted as its own are. The
            // nothing mode only reads through the handler, where it opens.
            const SecurityOutcome outcome = OpenDocumentSecurity(*Buffer, Xref, Security);
            Log(std::string("Encrypt present: ") + SecurityOutcomeText(outcome));
            if (outcome != SecurityOutcome::Opened) {
                if (update) throw Refusal{fileText(EncryptedText)};
            } else {
                if (update) EncryptText = Xref.trailer.encryptValue;
                Xref.decryptStream = [this](int64_t number, int64_t generation, std::string& data) {
                    std::string plain;
                    if (!Security.DecryptStream(data, number, generation, plain)) return false;
                    data.swap(plain);
                    return true;
                };
                Xref.decryptStrings = [this](int64_t number, int64_t generation, const std::string& text) {
                    return Security.DecryptStrings(text, number, generation);
                };
            }
        }
        // Without a usable Size the numbers the cross-reference names tell
        // which are free (FirstUnusedNumber); without Root the new trailer
        // names no catalogue.
        if (update && Xref.trailer.root.empty()) throw Refusal{fileText(NoRootText)};
    }
    if (repaired) WalkObjects(false);
    if (!update) return;
    Trailer = FactsOf(Xref, repaired);
}
