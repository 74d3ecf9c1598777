// The warning a run shows after its output is written.
#include "run/RunWarnings.h"

#include "common/Fstring.h"
#include "platform/Convert.h"
#include "run/EngineTexts.h"

// Words a finished run's warning from the page lists and counts gathered in the struct. Text adds
// a line for each kind of trouble that occurred, and PageList shortens the page numbers in it.
// Pages 1, 2, 4 become two runs, the first joined by the dash and the 4 alone.
std::string PageList(const std::vector<int>& pages) {
    std::string list;
    for (std::size_t i = 0; i < pages.size();) {
        std::size_t last = i;
        while (last + 1 < pages.size() && pages[last + 1] == pages[last] + 1) ++last;
        if (!list.empty()) list += ", ";
        list += conv::IntToStr(pages[i]);
        if (last > i) list += engine_texts::PageRangeDash + conv::IntToStr(pages[last]);
        // The loop header has no step; this moves past the whole run.
        i = last + 1;
    }
    return list;
}

std::string RunWarnings::Text(const std::string& path) const {
    using namespace engine_texts;
    std::string warning;
    auto add = [&](const std::string& line) {
        if (!warning.empty()) warning += "\n";
        warning += line;
    };
    // The pages and the count go in before the path, which may hold the
    // placeholders' characters itself.
    auto pages = [&](const std::vector<int>& list, const PageWarning& text, int32_t count = 0) {
        // An empty list silences its line, whatever count says.
        if (list.empty()) return;
        std::string line = StrReplace(list.size() == 1 ? text.one : text.several, PagesPlaceholder, PageList(list));
        if (count > 0) {
            const char* pictures = count == 1 ? PictureCountText.one : PictureCountText.several;
            // The inner call puts the number into the picture phrase, the outer one puts that
            // phrase into the line.
            line = StrReplace(line, CountPlaceholder, StrReplace(pictures, CountPlaceholder, conv::IntToStr(count)));
        }
        add(StrReplace(line, FilePlaceholder, path));
    };
    if (unreplacedImages > 0) add(conv::IntToStr(unreplacedImages) + ImagesNotReplacedText);
    pages(picturePagesWithoutText, PicturePagesText);
    pages(textOnlyInUpdatePages, HiddenTextPagesText);
    pages(unreadContentPages, UnreadContentPagesText);
    pages(inlinePicturePages, InlinePicturesText, inlinePicturesKept);
    pages(boxOverTextPages, BoxOverTextPagesText);
    return warning;
}
