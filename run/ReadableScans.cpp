// Scanned pages' new definitions for the run, and what they tell of the pages.
#include "run/ReadableScans.h"

#include "platform/Convert.h"

std::vector<ocr::NewObject> ReadableScanObjects(DocumentState& doc, const std::set<int64_t>& replaced, bool edit,
                                                bool dropCovering, const std::string& exeDir, int64_t firstFree,
                                                RunWarnings& warnings,
                                                const std::function<void(const std::string&)>& log) {
    warnings.picturePagesWithoutText = 0;
    warnings.textOnlyInUpdatePages = 0;
    warnings.unreadContentPages = 0;
    // An encrypted document's streams are read through its handler, which
    // opens only without a password (the update modes refuse the others).
    const StandardSecurity& security = doc.Security();
    if (doc.xref.trailer.encrypt && !security.IsOpen()) return {};
    if (replaced.empty()) return {};

    ocr::Outcome outcome = ocr::MakeScansReadable(*doc.store, replaced, edit, dropCovering, exeDir, firstFree);
    warnings.picturePagesWithoutText = outcome.picturePagesWithoutText;
    if (!edit) warnings.textOnlyInUpdatePages = outcome.pagesWithHiddenText;
    // Only the modes that edit pages tell of those they could not edit.
    if (edit) warnings.unreadContentPages = outcome.pagesUnread;
    if (log)
        log("scanned pages: " + conv::IntToStr(outcome.pagesWithHiddenText) + " with hidden text, " +
            conv::IntToStr(outcome.picturePagesWithoutText) + " without text, " +
            conv::IntToStr(outcome.streamsLeft) + " streams left on " + conv::IntToStr(outcome.pagesUnread) +
            " pages");
    // Encryption: each object with its own key, its copied strings having
    // been decrypted as they were read.
    for (ocr::NewObject& object : outcome.objects)
        object.body = security.EncryptObjectBody(object.body, object.number, object.generation);
    return std::move(outcome.objects);
}
