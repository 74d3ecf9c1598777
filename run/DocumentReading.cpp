// Reading the document for the run: the cross-reference data first, checked
// by the walk through the objects, which reads each object once for every
// scan; the repair where the chain is damaged; the security handler; the
// refusals.
#include "run/DocumentReading.h"

#include "document/XrefReader.h"
#include "platform/Convert.h"
#include "platform/Exception.h"
#include "run/EngineTexts.h"

namespace {

// Walks the objects xref names into doc.found. With checkHeaders (xref read
// without its header checks) each entry must lead to its object's header,
// or xref gets EntriesMiss.
void WalkObjects(FileAccess& buffer, bool renaming, const std::function<void(const std::string&)>& log,
                 bool checkHeaders, DocumentState& doc) {
    ObjectWalk walk(buffer, renaming, log);
    doc.found = walk.Walk(doc.xref, checkHeaders);
    if (doc.found.entriesMiss) doc.xref.damage |= EntriesMiss;
}

}  // namespace

void ReadDocument(FileAccess& buffer, bool update, const std::string& path,
                  const std::function<void(const std::string&)>& log, DocumentState& doc) {
    using namespace engine_texts;
    auto note = [&](const std::string& line) {
        if (log) log(line);
    };
    const auto fileText = [&path](const char* text) { return FormatMessageText(text, path); };
    // An empty file or one that is no PDF at all has no images to hide in any
    // mode: a "_NoImg" copy of it would only pass for a converted document.
    if (buffer.Size() == 0) throw Refusal{fileText(EmptyFileText)};

    // The headers the entries lead to are checked by the walk through the
    // objects, which reads each object once for every scan.
    XrefReader reader(buffer);
    doc.xref = reader.Read(false);
    if (doc.xref.Sound()) WalkObjects(buffer, !update, log, true, doc);
    note("startxref " + conv::IntToStr(doc.xref.startxref) + ", header base " + conv::IntToStr(doc.xref.headerBase) +
         ", sections " + conv::IntToStr(doc.xref.sections) + ", damage " + conv::IntToStr(doc.xref.damage));
    bool repaired = false;
    if (!doc.xref.Sound()) {
        const XrefDocument chain = doc.xref;
        doc.xref = reader.Repair();
        doc.store = std::make_unique<ObjectStore>(buffer, doc.xref);
        note("lexical reading: objects " + conv::IntToStr(static_cast<int64_t>(doc.xref.entries.size())) + ", damage " +
             conv::IntToStr(doc.xref.damage));
        if (!doc.xref.hasHeader && chain.style == XrefStyle::None && doc.xref.entries.empty())
            throw Refusal{fileText(NotPdfText)};
        if (!update) {
            WalkObjects(buffer, true, log, false, doc);
            return;
        }
        if (chain.trailer.encrypt || doc.xref.trailer.encrypt) throw Refusal{fileText(EncryptedText)};
        if (doc.xref.damage & NoTrailer) throw Refusal{fileText(NoTrailerText)};
        if (doc.xref.damage & CompressedObjects) throw Refusal{fileText(DamagedCompressedText)};
        if (doc.xref.damage & RootMissing) throw Refusal{fileText(DamagedNoRootText)};
        repaired = true;
    } else {
        doc.store = std::make_unique<ObjectStore>(buffer, doc.xref);
        if (doc.xref.trailer.encrypt) {
            // Encryption: a document every reader opens without a password
            // is updated with its new objects encrypted as its own are. The
            // nothing mode only reads through the handler, where it opens.
            const SecurityOutcome outcome = doc.store->OpenSecurity();
            note(std::string("Encrypt present: ") + (doc.store->Security().OpenedAsOwner()
                                                         ? "opened with the empty owner password"
                                                         : SecurityOutcomeText(outcome)));
            if (outcome == SecurityOutcome::NeedsPassword) {
                if (update) throw Refusal{fileText(PasswordText), Refusal::PasswordNeeded};
            } else if (outcome != SecurityOutcome::Opened) {
                if (update) throw Refusal{fileText(EncryptedText)};
            } else if (update) {
                doc.encryptText = doc.xref.trailer.encryptValue;
            }
        }
        // Without a usable Size the numbers the cross-reference names tell
        // which are free (FirstUnusedNumber); without Root the new trailer
        // names no catalogue.
        if (update && doc.xref.trailer.root.empty()) throw Refusal{fileText(NoRootText)};
    }
    if (repaired) WalkObjects(buffer, !update, log, false, doc);
    if (!update) return;
    doc.trailer = FactsOf(doc.xref, repaired);
}
