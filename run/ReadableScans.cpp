// The run's step that keeps scanned pages readable: after the replacement
// objects, new definitions of the content streams (and glyphless fonts) of
// the pages that draw a replaced picture over invisible text.
#include "run/PdfText.h"

#include "platform/Convert.h"

std::vector<ocr::NewObject> TPdfText::ReadableScanObjects(const std::set<int64_t>& replaced, bool edit,
                                                          int64_t firstFree) {
    PicturePagesWithoutText = 0;
    TextOnlyInUpdatePages = 0;
    UnreadContentPages = 0;
    // An encrypted document's streams are read through its handler, which
    // opens only without a password (the update modes refuse the others).
    if (Xref.trailer.encrypt && !Security.IsOpen()) return {};
    if (replaced.empty()) return {};

    ocr::Outcome outcome = ocr::MakeScansReadable(Xref, *Buffer, replaced, edit, ReplaceMode == ReplaceGrayBox, ExeDir,
                                                  firstFree);
    PicturePagesWithoutText = outcome.picturePagesWithoutText;
    if (!edit) TextOnlyInUpdatePages = outcome.pagesWithHiddenText;
    // Only the modes that edit pages tell of those they could not edit.
    if (edit) UnreadContentPages = outcome.pagesUnread;
    Log("scanned pages: " + conv::IntToStr(outcome.pagesWithHiddenText) + " with hidden text, " +
        conv::IntToStr(outcome.picturePagesWithoutText) + " without text, " + conv::IntToStr(outcome.streamsLeft) +
        " streams left on " + conv::IntToStr(outcome.pagesUnread) + " pages");
    // Encryption: each object with its own key, its copied strings having
    // been decrypted as they were read.
    for (ocr::NewObject& object : outcome.objects)
        object.body = Security.EncryptObjectBody(object.body, object.number, object.generation);
    return std::move(outcome.objects);
}

void TPdfText::KeepScansReadable() {
    const bool update = ReplaceMode != ReplaceNone;
    std::set<int64_t> replaced;
    if (update) {
        // The transparent mode's extra object is the last entry: no image.
        const std::size_t images = ImageObjects.size() - (ReplaceMode == ReplaceTransparentGrayBox ? 1 : 0);
        for (std::size_t i = 0; i < images && i < ImageObjects.size(); ++i) replaced.insert(ImageObjects[i] / 100000);
    } else {
        for (const ImageMark& mark : Found.imageMarks)
            if (mark.place == InCurrentObject && GlyphImages.count(mark.key / 100000) == 0)
                replaced.insert(mark.key / 100000);
    }
    for (const ocr::NewObject& object : ReadableScanObjects(replaced, update, FirstUnusedNumber())) {
        const ObjectKey key = object.number * 100000 + object.generation;
        ImageObjects.push_back(key);
        ObjectOffsets.push_back(Buffer->Size());
        Buffer->Append(ObjectKeyText(key) + " obj\n" + object.body + "endobj\n");
    }
}
