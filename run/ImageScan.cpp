// Decides on what the walk through the objects found: each image mark of a
// current object names an image to replace (or, in the nothing mode, a name
// to rename in place), unless a Type 3 font draws its glyphs with it.
#include "run/PdfText.h"

#include "platform/Convert.h"
#include "document/Type3Glyphs.h"

void TPdfText::ScanForImages() {
    int32_t countedHeader = -1;  // the object last counted as not replaced
    for (const ImageMark& mark : Found.imageMarks) {
        if (mark.place == InCurrentObject && GlyphImages.count(mark.key / 100000) != 0) {
            Log("glyph image kept: " + conv::IntToStr(mark.key));
        } else if (ReplaceMode == ReplaceNone) {
            // Renaming is harmless in an older revision's object too: readers
            // that ignore the cross-reference then see no image either.
            if (mark.place == InCurrentObject || mark.place == InOlderObject)
                Buffer->Overwrite(mark.image, ObjectWalk::Renamed(mark.length));
        } else if (mark.place == InCurrentObject) {
            Log("object: " + conv::IntToStr(mark.key));
            ImageObjects.push_back(mark.key);
        } else if (mark.place == Undecided && mark.header != countedHeader) {
            // One object, however many marks it holds.
            countedHeader = mark.header;
            ++UnreplacedImages;
        }
    }
}

void TPdfText::FindGlyphImages() {
    // A font dictionary is no stream: it stands in an object's own bytes,
    // never in stream data (object streams are read by the finder itself).
    GlyphImages = type3::GlyphObjects(Xref, *Buffer, &Found.fontMarks);
    for (int64_t number : GlyphImages) Log("glyph object: " + conv::IntToStr(number));
}

void TPdfText::WalkObjects(bool checkHeaders) {
    ObjectWalk walk(*Buffer, ReplaceMode == ReplaceNone, OnLog);
    Found = walk.Walk(Xref, checkHeaders);
    if (Found.entriesMiss) Xref.damage |= EntriesMiss;
}
