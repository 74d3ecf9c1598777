// Replacement objects from the template files: the placeholder of the extra
// object replaced by its "number generation", then each object encrypted
// where the document is.
#include "output/ReplacementObjects.h"

#include <algorithm>

#include "common/Fstring.h"
#include "platform/FileStream.h"

std::string ReplacementObjects::ReadTemplate(const std::string& path) {
    FileStream stream(path, FileStream::OpenRead);
    std::string bytes(static_cast<std::size_t>(stream.Size()), '\0');
    const int64_t got = bytes.empty() ? 0 : stream.Read(bytes.data(), static_cast<int64_t>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(std::max<int64_t>(got, 0)));
    return bytes;
}

ReplacementObjects::ReplacementObjects(const std::string& folder, bool transparent) : transparent_(transparent) {
    imageTemplate_ = ReadTemplate(folder + ImageTemplateFile);
    if (transparent_) {
        imageTemplate_ = ReadTemplate(folder + TransparentImageTemplateFile);
        maskTemplate_ = ReadTemplate(folder + MaskTemplateFile);
    }
    body_ = imageTemplate_;
}

void ReplacementObjects::SetExtraNumber(int64_t number) {
    extraKey_ = object_key::Make(number, 0);
    // The gray box's body is copied without placeholder processing.
    if (transparent_) body_ = StrReplace(imageTemplate_, ExtraObjectPlaceholder, object_key::Text(extraKey_));
}

std::string ReplacementObjects::ImageObject(ObjectKey key, const StandardSecurity& security) const {
    const int64_t number = object_key::Number(key), generation = object_key::Generation(key);
    // Encryption: each object's stream with its own key (unchanged when the document is not encrypted).
    return object_key::Text(key) + " obj\n" + security.EncryptObjectBody(body_, number, generation) + "endobj\n";
}

std::string ReplacementObjects::ExtraObject(const StandardSecurity& security) const {
    if (!transparent_) return std::string();
    return security.EncryptObjectText(StrReplace(maskTemplate_, ExtraObjectPlaceholder, object_key::Text(extraKey_)));
}
