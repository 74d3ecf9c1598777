// The warning told after a delivered output: pages named as "2, 5–7", one
// text for a single page and one for several, the count of kept inline
// pictures, the document's name filled in last.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/RunWarnings.h"

namespace {

TEST(RunWarnings, PagesAreNamedInRuns) {
    const std::string dash = "\xE2\x80\x93";
    struct Case {
        std::vector<int> pages;
        std::string text;
    } cases[] = {
        {{}, ""},
        {{7}, "7"},
        {{1, 2}, "1" + dash + "2"},
        {{2, 5, 6, 7}, "2, 5" + dash + "7"},
        {{1, 3, 5, 6, 9, 10, 11, 20}, "1, 3, 5" + dash + "6, 9" + dash + "11, 20"},
    };
    for (const Case& c : cases) EXPECT_EQ(PageList(c.pages), c.text);
}

TEST(RunWarnings, EachLineNamesItsPages) {
    RunWarnings w;
    EXPECT_EQ(w.Text("x.pdf"), "");
    w.unreplacedImages = 2;
    w.picturePagesWithoutText = {2};
    w.textOnlyInUpdatePages = {1, 2, 3};
    w.unreadContentPages = {4, 9};
    w.inlinePicturePages = {5};
    w.inlinePicturesKept = 1;
    w.boxOverTextPages = {6, 7};
    // A name that holds the placeholders' characters stays as it is.
    EXPECT_EQ(w.Text("a%p%n.pdf"),
              "2 images could not be replaced\n"
              "Page 2 of \"a%p%n.pdf\" is a picture without text: it is empty in the no-images version\n"
              "Pages 1\xE2\x80\x93"
              "3 of \"a%p%n.pdf\" hold text that only shows in the gray box modes\n"
              "Pages 4, 9 of \"a%p%n.pdf\" may keep their text hidden: Veltrum could not read their content to "
              "show it\n"
              "Page 5 of \"a%p%n.pdf\" keeps 1 picture written inside its content: only the gray box modes replace "
              "such pictures\n"
              "Pages 6\xE2\x80\x93"
              "7 of \"a%p%n.pdf\" keep a gray box over their text: the form that draws the "
              "picture also draws it where no text lies beneath");
    w = RunWarnings();
    w.inlinePicturePages = {1, 3};
    w.inlinePicturesKept = 2156;
    EXPECT_EQ(w.Text("y.pdf"),
              "Pages 1, 3 of \"y.pdf\" keep 2156 pictures written inside their content: only the "
              "gray box modes replace such pictures");
}

}  // namespace
