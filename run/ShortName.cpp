// The stem cut by whole UTF-8 characters, lengths counted as the system counts
// them (platform::PathUnits).
#include "run/ShortName.h"

#include "platform/Platform.h"

namespace {

constexpr const char* CutMark = "~";

// stem without its last character (a whole UTF-8 sequence).
void DropLastCharacter(std::string& stem) {
    while (!stem.empty()) {
        unsigned char c = static_cast<unsigned char>(stem.back());
        stem.pop_back();
        if ((c & 0xC0) != 0x80) return;
    }
}

bool Fits(const std::string& folder, const std::string& name) {
    if (platform::PathUnits(name) > platform::FileNameLimit) return false;
    return platform::ClassicPathLimit == 0 ||
           platform::PathUnits(folder) + platform::PathUnits(name) <= platform::ClassicPathLimit;
}

}  // namespace

std::string ShortenedTempName(const std::string& folder, const std::string& stem, const std::string& suffix) {
    if (Fits(folder, stem + suffix)) return stem + suffix;
    std::string cut = stem;
    while (!cut.empty() && !Fits(folder, cut + CutMark + suffix)) DropLastCharacter(cut);
    // Windows drops blanks and dots at the end of a name; the mark keeps them
    // from ending it.
    return cut + CutMark + suffix;
}
