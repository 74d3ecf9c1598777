// The first half of the update: a new definition of every image object found,
// with its body from a template file beside the executable, and in the
// transparent mode one extra object the bodies refer to.
#include "run/PdfText.h"

#include <algorithm>
#include <set>

#include "common/Fstring.h"
#include "platform/Convert.h"
#include "platform/FileStream.h"
#include "run/EngineTexts.h"
#include "syntax/Scanner.h"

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
    return StrReplace(text, pattern, replacement);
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
        // Encryption: each object's stream with its own key (unchanged when the document is not encrypted).
        std::string text =
            ObjectKeyText(key) + " obj\n" + Security.EncryptObjectBody(body, key / 100000, key % 100000) + "endobj\n";
        ObjectOffsets.push_back(Buffer->Size());
        Buffer->Append(text);
    }
    if (transparent) {
        ImageObjects.push_back(extraKey);
        ObjectOffsets.push_back(Buffer->Size());
        Buffer->Append(Security.EncryptObjectText(ReplaceAll(maskTemplate, ExtraObjectPlaceholder, extraText)));
    }
    AppendMendedStreams();
}

void TPdfText::AppendMendedStreams() {
    MendedObjects.clear();
    if (!Trailer.XrefRepaired) return;
    std::set<int64_t> replaced;
    for (ObjectKey key : ImageObjects) replaced.insert(key / 100000);
    scan::Bytes bytes(*Buffer);
    for (const MisfitStream& stream : Xref.misfitStreams) {
        auto entry = Xref.entries.find(stream.number);
        if (replaced.count(stream.number) || entry == Xref.entries.end() || entry->second.kind != XrefEntry::InFile)
            continue;
        // The value of /Length gives way to the data's length; a stream
        // without one gets it as its first key.
        const std::string length = conv::IntToStr(stream.dataEnd - stream.dataStart);
        int32_t valueStart = scan::FindKey(bytes, stream.dictStart, "Length", stream.dictEnd);
        int32_t valueEnd = valueStart;
        std::string lengthText;
        if (valueStart < 0) {
            valueStart = valueEnd = stream.dictStart + 2;
            lengthText = "/Length " + length + " ";
        } else {
            scan::SkipWhiteSpace(bytes, valueStart, true);
            valueEnd = valueStart;
            if (scan::ReadReference(bytes, valueEnd).empty()) {
                valueEnd = valueStart;
                if (!scan::SkipObject(bytes, valueEnd, stream.dictEnd)) valueEnd = valueStart;
            }
            lengthText = length;
        }
        std::string text = Buffer->Substring(stream.header, valueStart) + lengthText +
                           Buffer->Substring(valueEnd, stream.dataStart) +
                           Buffer->Substring(stream.dataStart, stream.dataEnd) + "\nendstream\nendobj\n";
        MendedObjects.push_back({stream.number * 100000 + entry->second.generation, Buffer->Size()});
        Buffer->Append(text);
    }
}
