// The small copy: the document's current objects as they are, the images
// written as their replacements (the nothing mode: their own dictionaries
// without data), one new cross-reference section. Where an object's bytes
// cannot be told apart, the usual output is written instead, and a warning
// says so.
#include "run/CompactCopy.h"

#include "common/Fstring.h"
#include "output/ReplacementObjects.h"
#include "platform/Convert.h"
#include "run/EngineTexts.h"
#include "run/ReadableScans.h"
#include "run/RunOptions.h"

bool CompactCopy::Plan(DocumentState& doc, const std::function<void(const std::string&)>& log) {
    fallback_.clear();
    plan_.reset();
    if (doc.xref.trailer.root.empty()) {
        fallback_ = "its trailer names no document catalogue.";
    } else if (doc.xref.repaired && (doc.xref.damage & CompressedObjects)) {
        fallback_ = "objects of its damaged object streams cannot be listed.";
    } else {
        auto plan = std::make_unique<CompactPlan>(*doc.store);
        if (plan->Locate()) {
            plan_ = std::move(plan);
            return true;
        }
        fallback_ = plan->Reason();
    }
    if (log) log("small copy not made: " + fallback_);
    return false;
}

bool CompactCopy::LayOut(DocumentState& doc, const std::vector<ObjectKey>& images, const std::set<int64_t>& glyphs,
                         int8_t mode, const std::string& exeDir, RunWarnings& warnings, CompactLayout& layout,
                         const std::function<void(const CompactLayout&)>& early,
                         const std::function<void(const std::string&)>& log) {
    const StandardSecurity& security = doc.Security();
    std::map<int64_t, std::string> replacements;
    std::vector<std::pair<int64_t, std::string>> extra;
    // One number above the copy's own for the transparent mode's extra object,
    // the scanned pages' new objects after it.
    const int64_t firstFree = plan_->FirstUnusedNumber();
    std::set<int64_t> replaced;
    if (mode == ReplaceNone) {
        for (ObjectKey key : images) {
            std::string text;
            const int64_t number = object_key::Number(key);
            if (!plan_->DictionaryWithoutData(number, text)) {
                fallback_ = "the dictionary of image " + conv::IntToStr(number) + " could not be read.";
                return false;
            }
            replacements[number] = text;
            if (glyphs.count(number) == 0) replaced.insert(number);
        }
    } else if (!images.empty()) {
        ReplacementObjects objects(exeDir, mode == ReplaceTransparentGrayBox);
        objects.SetExtraNumber(firstFree);
        if (objects.Transparent()) extra.emplace_back(firstFree, objects.ExtraObject(security));
        // An encrypted document's replacements are encrypted with each object's own key.
        for (ObjectKey key : images) {
            replacements[object_key::Number(key)] = objects.ImageObject(key, security);
            replaced.insert(object_key::Number(key));
        }
    }
    // A kept object must be copied whole; a replaced one needs only its start.
    const int64_t unlocated = plan_->Unlocated(replacements);
    if (unlocated >= 0) {
        fallback_ =
            engine_texts::CompactUnlocatedPrefix + conv::IntToStr(unlocated) + engine_texts::CompactUnlocatedText;
        if (log) log("small copy not made: " + fallback_);
        return false;
    }
    if (early) {
        layout = LayOutCompact(plan_->Document(replacements, extra));
        early(layout);
    }
    // Scanned pages: their content streams and fonts redefined in place,
    // new objects (a font program, maps) after the others.
    const std::vector<ocr::NewObject> scans =
        ReadableScanObjects(doc, replaced, glyphs, mode, exeDir, firstFree + 1, warnings, log);
    for (const ocr::NewObject& object : scans) {
        std::string text =
            object_key::Text(object_key::Make(object.number, object.generation)) + " obj\n" + object.body + "endobj\n";
        if (object.number > firstFree)
            extra.emplace_back(object.number, std::move(text));
        else
            replacements[object.number] = std::move(text);
    }
    if (!early || !scans.empty()) layout = LayOutCompact(plan_->Document(replacements, extra));
    if (log)
        log("small copy: " + conv::IntToStr(layout.size) + " bytes, " +
            conv::IntToStr(static_cast<int64_t>(layout.pieces.size())) + " pieces, kept " +
            conv::IntToStr(plan_->KeptBytes()) + " bytes of the input");
    return true;
}

std::string CompactCopy::FallbackText(int8_t mode, const std::string& path) const {
    using namespace engine_texts;
    const char* text = mode == ReplaceNone ? CompactRenamedText : CompactAsUpdateText;
    return StrReplace(text, FilePlaceholder, path) + CompactReasonPrefix + fallback_;
}
