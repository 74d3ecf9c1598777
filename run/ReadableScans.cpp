// Scanned pages' new definitions for the run, and what they tell of the pages.
#include "run/ReadableScans.h"

#include "platform/Convert.h"
#include "run/RunOptions.h"

std::vector<ocr::NewObject> ReadableScanObjects(DocumentState& doc, const std::set<int64_t>& replaced,
                                                const std::set<int64_t>& glyphs, int8_t mode, const std::string& exeDir,
                                                int64_t firstFree, RunWarnings& warnings,
                                                const std::function<void(const std::string&)>& log) {
    warnings.picturePagesWithoutText.clear();
    warnings.textOnlyInUpdatePages.clear();
    warnings.unreadContentPages.clear();
    warnings.inlinePicturePages.clear();
    warnings.inlinePicturesKept = 0;
    warnings.boxOverTextPages.clear();
    // An encrypted document's streams are read through its handler, which
    // opens only without a password (the update modes refuse the others).
    const StandardSecurity& security = doc.Security();
    if (doc.xref.trailer.encrypt && !security.IsOpen()) return {};

    // Every document is read, with or without image objects: inline
    // pictures are in the content itself.
    const bool edit = mode != ReplaceNone;
    ocr::Outcome outcome = ocr::MakeScansReadable(*doc.store, replaced, edit, mode == ReplaceGrayBox, exeDir, firstFree,
                                                  mode == ReplaceTransparentGrayBox, glyphs);
    warnings.picturePagesWithoutText = outcome.picturePagesWithoutText;
    // Only the nothing mode keeps hidden text and inline pictures; only the
    // modes that edit pages tell of those they could not edit.
    if (!edit) {
        warnings.textOnlyInUpdatePages = outcome.pagesWithHiddenText;
        warnings.inlinePicturePages = outcome.pagesKeepingInline;
        warnings.inlinePicturesKept = outcome.inlinePicturesKept;
    } else {
        warnings.unreadContentPages = outcome.pagesUnread;
        warnings.boxOverTextPages = outcome.pagesWithBoxOverText;
    }
    if (log)
        log("scanned pages: " + conv::IntToStr(static_cast<int64_t>(outcome.pagesWithHiddenText.size())) +
            " with hidden text, " + conv::IntToStr(static_cast<int64_t>(outcome.picturePagesWithoutText.size())) +
            " without text, " + conv::IntToStr(outcome.streamsLeft) + " streams left on " +
            conv::IntToStr(static_cast<int64_t>(outcome.pagesUnread.size())) + " pages, " +
            conv::IntToStr(static_cast<int64_t>(outcome.objects.size())) + " new definitions");
    // Encryption: each object with its own key, its copied strings having
    // been decrypted as they were read.
    for (ocr::NewObject& object : outcome.objects)
        object.body = security.EncryptObjectBody(object.body, object.number, object.generation);
    return std::move(outcome.objects);
}
