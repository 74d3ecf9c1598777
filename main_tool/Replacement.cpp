// The first half of the update: a new definition of every image object found,
// with its body from a template file beside the executable, and in the
// transparent mode one extra object the bodies refer to.
#include "PdfText.h"

#include <algorithm>

#include "../platform/Convert.h"
#include "../platform/FileStream.h"
#include "EngineTexts.h"

std::string TPdfText::ReadTemplate(const std::string& path) {
    FileStream stream(path, FileStream::OpenRead);
    std::string bytes(static_cast<std::size_t>(stream.Size()), '\0');
    int64_t got = bytes.empty() ? 0 : stream.Read(bytes.data(), static_cast<int64_t>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(std::max<int64_t>(got, 0)));
    return bytes;
}

std::string TPdfText::ObjectKeyText(ObjectKey key) {
    return conv::IntToStr(key / 100000) + " " + conv::IntToStr(key % 100000);
}

std::string TPdfText::ReplaceAll(const std::string& text, const std::string& pattern,
                                 const std::string& replacement) {
    if (pattern.empty()) return text;
    std::string result;
    std::size_t from = 0;
    for (std::size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, from)) {
        result.append(text, from, at - from);
        result += replacement;
        from = at + pattern.size();
    }
    result.append(text, from, std::string::npos);
    return result;
}

int64_t TPdfText::FirstUnusedNumber() const {
    // Above every number the cross-reference uses, whatever /Size says.
    int64_t first = std::max<int64_t>(Trailer.TrailerSize, Trailer.HighestNumber + 1);
    for (ObjectKey key : ImageObjects) first = std::max<int64_t>(first, key / 100000 + 1);
    return first;
}

void TPdfText::AppendReplacementObjects() {
    using namespace engine_texts;
    const bool transparent = ReplaceMode == ReplaceTransparentGrayBox;
    std::string imageTemplate = ReadTemplate(ExeDir + ImageTemplateFile);
    std::string maskTemplate;
    if (transparent) {
        imageTemplate = ReadTemplate(ExeDir + TransparentImageTemplateFile);
        maskTemplate = ReadTemplate(ExeDir + MaskTemplateFile);
    }

    // The extra object takes a number nothing in the document uses (object 0
    // heads the free list), generation 0.
    const ObjectKey extraKey = std::max<int64_t>(FirstUnusedNumber(), 1) * 100000;
    const std::string extraText = ObjectKeyText(extraKey);
    const std::string body = transparent ? ReplaceAll(imageTemplate, ExtraObjectPlaceholder, extraText) : imageTemplate;

    ObjectOffsets.clear();
    // The first object must begin a line of its own.
    int32_t size = Buffer->Size();
    if (size > 0) {
        char last = Buffer->ByteAt(size - 1);
        if (last != '\n' && last != '\r') Buffer->Append("\n");
    }
    for (ObjectKey key : ImageObjects) {
        std::string text = ObjectKeyText(key) + " obj\n" + body + "endobj\n";
        ObjectOffsets.push_back(Buffer->Size());
        Buffer->Append(text);
    }
    if (transparent) {
        ImageObjects.push_back(extraKey);
        ObjectOffsets.push_back(Buffer->Size());
        Buffer->Append(ReplaceAll(maskTemplate, ExtraObjectPlaceholder, extraText));
    }
}
