// The small copy: the document's current objects as they are, the images
// written as their replacements (the nothing mode: their own dictionaries
// without data), one new cross-reference section. Where an object's bytes
// cannot be told apart, the usual output is written instead, and a warning
// says so.
#include "run/PdfText.h"

#include "platform/Convert.h"
#include "run/EngineTexts.h"

bool TPdfText::PlanCompact() {
    using namespace engine_texts;
    CompactFallback.clear();
    Compact.reset();
    if (Xref.trailer.root.empty()) {
        CompactFallback = "its trailer names no document catalogue.";
    } else if (Xref.repaired && (Xref.damage & CompressedObjects)) {
        CompactFallback = "objects of its damaged object streams cannot be listed.";
    } else {
        auto plan = std::make_unique<CompactPlan>(*Buffer, Xref);
        if (plan->Locate()) {
            Compact = std::move(plan);
            return true;
        }
        CompactFallback = plan->Reason();
    }
    Log("small copy not made: " + CompactFallback);
    return false;
}

void TPdfText::ScanForCompact() {
    // Every mode needs the list of images here: none is renamed in place.
    const int8_t mode = ReplaceMode;
    ReplaceMode = ReplaceGrayBox;
    ScanForImages();
    ReplaceMode = mode;
}

bool TPdfText::LayOutCompactCopy(CompactLayout& layout, const std::function<void(const CompactLayout&)>& early) {
    using namespace engine_texts;
    std::map<int64_t, std::string> replacements;
    std::vector<std::pair<int64_t, std::string>> extra;
    // One number above the copy's own for the transparent mode's extra object,
    // the scanned pages' new objects after it.
    const int64_t firstFree = Compact->FirstUnusedNumber();
    std::set<int64_t> replaced;
    if (ReplaceMode == ReplaceNone) {
        for (ObjectKey key : ImageObjects) {
            std::string text;
            const int64_t number = key / 100000;
            if (!Compact->DictionaryWithoutData(number, text)) {
                CompactFallback = "the dictionary of image " + conv::IntToStr(number) + " could not be read.";
                return false;
            }
            replacements[number] = text;
            if (GlyphImages.count(number) == 0) replaced.insert(number);
        }
    } else if (!ImageObjects.empty()) {
        const bool transparent = ReplaceMode == ReplaceTransparentGrayBox;
        std::string body = ReadTemplate(ExeDir + (transparent ? TransparentImageTemplateFile : ImageTemplateFile));
        const ObjectKey extraKey = firstFree * 100000;
        const std::string extraText = ObjectKeyText(extraKey);
        if (transparent) {
            body = ReplaceAll(body, ExtraObjectPlaceholder, extraText);
            extra.emplace_back(extraKey / 100000, Security.EncryptObjectText(ReplaceAll(
                                                      ReadTemplate(ExeDir + MaskTemplateFile), ExtraObjectPlaceholder,
                                                      extraText)));
        }
        // An encrypted document's replacements are encrypted with each object's own key.
        for (ObjectKey key : ImageObjects) {
            replacements[key / 100000] = ObjectKeyText(key) + " obj\n" +
                                         Security.EncryptObjectBody(body, key / 100000, key % 100000) + "endobj\n";
            replaced.insert(key / 100000);
        }
    }
    if (early) {
        layout = LayOutCompact(Compact->Document(replacements, extra));
        early(layout);
    }
    // Scanned pages: their content streams and fonts redefined in place,
    // new objects (a font program, maps) after the others.
    const std::vector<ocr::NewObject> scans = ReadableScanObjects(replaced, ReplaceMode != ReplaceNone, firstFree + 1);
    for (const ocr::NewObject& object : scans) {
        const ObjectKey key = object.number * 100000 + object.generation;
        std::string text = ObjectKeyText(key) + " obj\n" + object.body + "endobj\n";
        if (object.number > firstFree) extra.emplace_back(object.number, std::move(text));
        else replacements[object.number] = std::move(text);
    }
    if (!early || !scans.empty()) layout = LayOutCompact(Compact->Document(replacements, extra));
    Log("small copy: " + conv::IntToStr(layout.size) + " bytes, " +
        conv::IntToStr(static_cast<int64_t>(layout.pieces.size())) + " pieces, kept " +
        conv::IntToStr(Compact->KeptBytes()) + " bytes of the input");
    return true;
}

std::string TPdfText::CompactFallbackText() const {
    using namespace engine_texts;
    const char* text = ReplaceMode == ReplaceNone ? CompactRenamedText : CompactAsUpdateText;
    return ReplaceAll(text, FilePlaceholder, InputPath) + CompactReasonPrefix + CompactFallback;
}
