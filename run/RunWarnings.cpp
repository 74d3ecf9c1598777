// The warning a run shows after its output is written.
#include "run/RunWarnings.h"

#include "common/Fstring.h"
#include "platform/Convert.h"
#include "run/EngineTexts.h"

std::string RunWarnings::Text(const std::string& path) const {
    using namespace engine_texts;
    std::string warning;
    auto add = [&](int32_t count, const char* text) {
        if (count <= 0) return;
        if (!warning.empty()) warning += "\n";
        warning += conv::IntToStr(count) + StrReplace(text, FilePlaceholder, path);
    };
    add(unreplacedImages, ImagesNotReplacedText);
    add(picturePagesWithoutText, PicturePagesText);
    add(textOnlyInUpdatePages, HiddenTextPagesText);
    add(unreadContentPages, UnreadContentPagesText);
    return warning;
}
