// The run's step that keeps scanned pages readable: after the replacement
// objects, new definitions of the content streams (and glyphless fonts) of
// the pages that draw a replaced picture over invisible text.
#include "PdfText.h"

#include "../platform/Convert.h"
#include "OcrLayer.h"

void TPdfText::KeepScansReadable() {
    PicturePagesWithoutText = 0;
    TextOnlyInUpdatePages = 0;
    if (Xref.trailer.encrypt) return;  // the nothing mode reads no encrypted stream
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
    if (replaced.empty()) return;

    ocr::Outcome outcome = ocr::MakeScansReadable(Xref, *Buffer, replaced, update,
                                                      ReplaceMode == ReplaceGrayBox, ExeDir, FirstUnusedNumber());
    PicturePagesWithoutText = outcome.picturePagesWithoutText;
    if (!update) TextOnlyInUpdatePages = outcome.pagesWithHiddenText;
    Log("scanned pages: " + conv::IntToStr(outcome.pagesWithHiddenText) + " with hidden text, " +
        conv::IntToStr(outcome.picturePagesWithoutText) + " without text, " + conv::IntToStr(outcome.streamsLeft) +
        " streams left");
    for (const ocr::NewObject& object : outcome.objects) {
        const ObjectKey key = object.number * 100000 + object.generation;
        ImageObjects.push_back(key);
        ObjectOffsets.push_back(Buffer->Size());
        Buffer->Append(ObjectKeyText(key) + " obj\n" + object.body + "endobj\n");
    }
}
