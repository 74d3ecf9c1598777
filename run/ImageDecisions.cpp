// The decisions on the walk's image marks, and the glyph images kept from them.
#include "run/ImageDecisions.h"

#include "document/Type3Glyphs.h"
#include "platform/Convert.h"

std::set<int64_t> GlyphImages(ObjectStore& store, const ObjectFindings& found,
                              const std::function<void(const std::string&)>& log) {
    // A font dictionary is no stream: it stands in an object's own bytes,
    // never in stream data (object streams are read by the finder itself).
    std::set<int64_t> glyphs = type3::GlyphObjects(store, &found.fontMarks);
    if (log)
        for (int64_t number : glyphs) log("glyph object: " + conv::IntToStr(number));
    return glyphs;
}

ImageDecisions DecideImages(const ObjectFindings& found, const std::set<int64_t>& glyphs, FileAccess* renameIn,
                            const std::function<void(const std::string&)>& log) {
    ImageDecisions decisions;
    auto note = [&](const std::string& line) {
        if (log) log(line);
    };
    int32_t countedHeader = -1;  // the object last counted as not replaced
    for (const ImageMark& mark : found.imageMarks) {
        if (mark.place == InCurrentObject && glyphs.count(object_key::Number(mark.key)) != 0) {
            note("glyph image kept: " + conv::IntToStr(mark.key));
        } else if (renameIn) {
            // Renaming is harmless in an older revision's object too: readers
            // that ignore the cross-reference then see no image either.
            if (mark.place == InCurrentObject || mark.place == InOlderObject)
                renameIn->Overwrite(mark.image, ObjectWalk::Renamed(mark.length));
        } else if (mark.place == InCurrentObject) {
            note("object: " + conv::IntToStr(mark.key));
            decisions.images.push_back(mark.key);
        } else if (mark.place == Undecided && mark.header != countedHeader) {
            // One object, however many marks it holds.
            countedHeader = mark.header;
            ++decisions.unreplaced;
        }
    }
    return decisions;
}
