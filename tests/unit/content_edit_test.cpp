// The content stream editor: only a Tr operator's operand 3 changes, and
// never bytes that merely look like one inside strings, comments or inline
// image data.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "edit/ContentEdit.h"

namespace {

TEST(ContentEdit, RewritesOnlyTheOperandOfTr) {
    struct Case {
        std::string in, out;
        bool text, invisible;
        int changed;
    } cases[] = {
        // Tesseract's layer: mode 3 set inside BT.
        {"BT\n3 Tr /f-0-0 8 Tf (word) Tj ET", "BT\n0 Tr /f-0-0 8 Tf (word) Tj ET", true, true, 1},
        // Other spellings of three; a later mode 0 stays.
        {"BT 3.0 Tr (a) Tj +3 Tr (b)' 03 Tr 0 Tr ET", "BT 0 Tr (a) Tj 0 Tr (b)' 0 Tr 0 Tr ET", true, true, 3},
        {"BT 3 Tr ET", "BT 0 Tr ET", false, false, 1},   // mode set, nothing shown
        {"BT 33 Tr 3.5 Tr 1 Tr (x) Tj ET", "BT 33 Tr 3.5 Tr 1 Tr (x) Tj ET", true, false, 0},
        // Look-alikes that are not operators.
        {"BT (3 Tr) Tj ET", "BT (3 Tr) Tj ET", true, false, 0},
        {"BT (a\\) 3 Tr (b) 3 Tr) Tj ET", "BT (a\\) 3 Tr (b) 3 Tr) Tj ET", true, false, 0},
        {"BT ((3 Tr)) Tj ET", "BT ((3 Tr)) Tj ET", true, false, 0},
        {"% 3 Tr\nBT <3320547220> Tj ET", "% 3 Tr\nBT <3320547220> Tj ET", true, false, 0},
        {"BI /W 4 /H 1 /BPC 8 /CS /G ID \n3 Tr EI\nBT 3 Tr (t) Tj ET",
         "BI /W 4 /H 1 /BPC 8 /CS /G ID \n3 Tr EI\nBT 0 Tr (t) Tj ET", true, true, 1},
        // "EI" inside the data does not end it unless it stands alone.
        {"BI /W 9 /H 1 ID xEI 3 Tr EIx EI 3 Tr", "BI /W 9 /H 1 ID xEI 3 Tr EIx EI 0 Tr", false, false, 1},
        // An inline image without EI: the rest is its data.
        {"BI /W 1 ID 3 Tr", "BI /W 1 ID 3 Tr", false, false, 0},
        // A property list between the operand and nothing else: only the
        // operand right before Tr counts.
        {"/OC <</X 3>> BDC 3 Tr EMC", "/OC <</X 3>> BDC 0 Tr EMC", false, false, 1},
        {"[3] Tr", "[3] Tr", false, false, 0},
        // q/Q restore the mode: text after Q is visible again.
        {"BT 0 Tr q 3 Tr Q (v) Tj ET", "BT 0 Tr q 0 Tr Q (v) Tj ET", true, false, 1},
        {"BT q 3 Tr [(a) 5 (b)] TJ Q ET", "BT q 0 Tr [(a) 5 (b)] TJ Q ET", true, true, 1},
        // Text after the last Do and Tr: still seen, and seen as invisible
        // where the mode set before stays 3.
        {"q /Im0 Do Q BT (a) Tj ET BT (b) Tj ET", "q /Im0 Do Q BT (a) Tj ET BT (b) Tj ET", true, false, 0},
        {"BT 3 Tr ET q /Im0 Do Q BT (a) Tj (b) Tj ET", "BT 0 Tr ET q /Im0 Do Q BT (a) Tj (b) Tj ET", true, true, 1},
        {"", "", false, false, 0},
    };
    for (const Case& c : cases) {
        std::string data = c.in;
        const content::Result r = content::MakeTextVisible(data);
        EXPECT_EQ(data, c.out) << c.in;
        EXPECT_EQ(r.text, c.text) << c.in;
        EXPECT_EQ(r.invisibleText, c.invisible) << c.in;
        EXPECT_EQ(r.changedModes, c.changed) << c.in;
        // Reading alone tells the same and changes nothing.
        const content::Result seen = content::Inspect(c.in);
        EXPECT_EQ(seen.text, c.text) << c.in;
        EXPECT_EQ(seen.invisibleText, c.invisible) << c.in;
        EXPECT_EQ(seen.changedModes, c.changed) << c.in;
    }
}

TEST(ContentEdit, BinaryBytesOutsideTheEditStayAsTheyAre) {
    static const char bytes[] = "q 10 0 0 10 0 0 cm BI /W 2 /H 2 /BPC 8 /CS /G ID \0\xff(\x03Tr EI Q\nBT 3 Tr (\xe9\0) Tj ET";
    std::string data(bytes, sizeof bytes - 1);
    std::string expected = data;
    expected[data.find("BT 3") + 3] = '0';
    content::MakeTextVisible(data);
    EXPECT_EQ(data, expected);
}

TEST(ContentEdit, NamesTheXObjectsItDraws) {
    const content::Result r = content::Inspect("q /Im0 Do Q /fx Do (/NotMe Do) Tj BI /W 1 ID /X Do EI /F#201 Do");
    EXPECT_EQ(r.drawn, (std::vector<std::string>{"Im0", "fx", "F#201"}));
    EXPECT_EQ(r.textBefore, (std::vector<bool>{false, false, true}));
    // Where each is drawn: the area the current matrix gives the unit square.
    const content::Result scaled = content::Inspect("q 612 0 0 792 0 0 cm /Im0 Do Q q 0 2 -3 0 5 5 cm q 2 0 0 2 0 0 cm /A Do Q /B Do Q /C Do");
    EXPECT_EQ(scaled.drawnArea, (std::vector<double>{612.0 * 792, 24, 6, 1}));
    EXPECT_TRUE(r.text);
}

TEST(ContentEdit, DropsTheDrawingsItIsAskedTo) {
    // Text under a picture: the picture's Do goes, the first one stays.
    std::string data = "q /Im0 Do Q BT 3 Tr (t) Tj ET q 9 0 0 9 0 0 cm /Im0 Do Q (/Im0 Do) Tj";
    const content::Result r = content::MakeTextVisible(data, {1});
    EXPECT_EQ(data, "q /Im0 Do Q BT 0 Tr (t) Tj ET q 9 0 0 9 0 0 cm  Q (/Im0 Do) Tj");
    EXPECT_EQ(r.drawn.size(), 2u);
}

TEST(ContentEdit, TellsTheStringsShownByTheFontTheyAreShownWith) {
    struct Case {
        const char* what;
        std::string data;
        std::map<std::string, std::string> shown;
    } cases[] = {
        {"Tesseract's layer: hex strings in TJ arrays",
         "BT 3 Tr /f-0-0 8 Tf [ <00410042> ] TJ 5 0 Td [<0043> -20 <0044>] TJ ET",
         {{"f-0-0", std::string("\0A\0B\0C\0D", 8)}}},
        {"a font chosen in q is the caller's again after Q",
         "/F1 9 Tf (a) Tj q /F2 9 Tf (b) Tj Q (c) ' 1 2 (d) \" q Q (e) Tj",
         {{"F1", "acde"}, {"F2", "b"}}},
        {"before any Tf: the caller's font",
         R"(BT (x\\\101) Tj <7 9 1> Tj /F1 5 Tf (z) Tj ET)",
         {{"", "x\\A\x79\x10"}, {"F1", "z"}}},
        {"escaped names, and a Q without q", "Q /F#31 7 Tf (1) Tj", {{"F1", "1"}}},
        {"strings that are not shown, and operators in inline images",
         "/F1 5 Tf (no) 3 Tr BI /W 1 /H 1 ID (in) Tj EI /F2 1 Tf % (c) Tj\n(yes) Tj",
         {{"F2", "yes"}}},
        {"no text", "q 1 0 0 1 0 0 cm /Im0 Do Q", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(content::TextShown(c.data), c.shown) << c.what;
}

TEST(ContentEdit, ReplacesInlinePicturesAndNothingElse) {
    // Binary data, "EI" and operators inside it, a mask, one cut short: each
    // picture token goes whole, every other byte stays.
    static const char bytes[] =
        "q 4 0 0 2 1 1 cm BI /W 2 /H 1 /BPC 8 /CS /G ID \0E\nEI Q (BI x EI) Tj\n"
        "BT 3 Tr (t) Tj ET q 2 0 0 2 0 0 cm BI /IM true /W 8 /H 2 ID Do3 Tr\nEI Q /Im0 Do "
        "BI /W 1 /H 1 /CS /G /BPC 8 ID z";
    const std::string in(bytes, sizeof bytes - 1);
    const content::Result seen = content::Inspect(in);
    ASSERT_EQ(seen.inlines.size(), 3u);
    EXPECT_FALSE(seen.inlines[0].textBefore);
    EXPECT_TRUE(seen.inlines[1].textBefore);
    EXPECT_EQ(seen.inlines[0].matrix, (content::Matrix{4, 0, 0, 2, 1, 1}));
    EXPECT_EQ(seen.inlines[1].matrix, (content::Matrix{2, 0, 0, 2, 0, 0}));
    EXPECT_EQ(seen.inlines[2].drawnBefore, 1u);
    EXPECT_EQ(seen.drawn, std::vector<std::string>{"Im0"});

    content::Changes changes;
    changes.replaceInline = true;
    changes.inlinePlaceholder = content::BoxOperators(true, "");
    changes.droppedInline = {1};
    std::string data = in;
    const content::Result r = content::Redraw(data, changes);
    EXPECT_EQ(r.changedModes, 1);
    EXPECT_EQ(data,
              "q 4 0 0 2 1 1 cm q 0.502 g 0 0 1 1 re f Q Q (BI x EI) Tj\n"
              "BT 0 Tr (t) Tj ET q 2 0 0 2 0 0 cm  Q /Im0 Do q 0.502 g 0 0 1 1 re f Q");
    // Without replaceInline they stay, as in the edit of the text alone.
    std::string kept = in;
    content::MakeTextVisible(kept);
    EXPECT_EQ(kept.find("BI /IM true"), in.find("BI /IM true"));
    EXPECT_EQ(content::BoxOperators(false, "S1"), "q /S1 gs 0 0 1 1 re f Q");
    // Past the last Do, with the text known, the reading still goes on to a
    // picture that comes later.
    const std::string late = "BT (a) Tj ET /Im0 Do BT (long text) Tj ET BI /W 1 /H 1 /CS /G /BPC 8 ID x EI (t) Tj";
    EXPECT_EQ(content::Inspect(late).inlines.size(), 1u);
}

TEST(ContentEdit, TheCheapTestForInlinePicturesMissesNone) {
    for (const char* yes : {"BI /W 1 ID x EI", "q\nBI\n/W 1/H 1 ID\n", "Q BI/W 1/ID x", "x(ID)", "ID"})
        EXPECT_TRUE(content::MayHoldInlinePicture(yes)) << yes;
    for (const char* no : {"", "BI /W 1", "IDX", "/OID", "AID x", "(IDx) Tj", "I D", "BT <BBBB> Tj ET"})
        EXPECT_FALSE(content::MayHoldInlinePicture(no)) << no;
}

TEST(ContentEdit, MatricesChainAsCmDoes) {
    // Scaled, then turned a quarter and moved: the unit square's corner (1, 0) lands at (0, 2) + (10, 0).
    const content::Matrix m = content::Multiply({2, 0, 0, 2, 0, 0}, {0, 1, -1, 0, 10, 0});
    EXPECT_EQ(m, (content::Matrix{0, 2, -2, 0, 10, 0}));
    EXPECT_EQ(content::Area(m), 4);
    const content::Result r = content::Inspect("q 0 1 -1 0 792 0 cm /Tx Do Q 2 0 0 3 0 0 cm 1 0 0 1 5 5 cm /B Do");
    EXPECT_EQ(r.drawnMatrix, (std::vector<content::Matrix>{{0, 1, -1, 0, 792, 0}, {2, 0, 0, 3, 10, 15}}));
}

}  // namespace

// The search for the last Do or Tr looks at 16 places at a time: every
// place, block edge and stream length must give what a plain search gives.
TEST(ContentEdit, FindsTheEndOfTheLastDoOrTrAnywhere) {
    auto plain = [](const std::string& data) {
        std::size_t end = 0;
        for (const char* op : {"Do", "Tr"}) {
            const std::size_t at = data.rfind(op);
            if (at != std::string::npos) end = std::max(end, at + 2);
        }
        return end;
    };
    for (std::size_t length = 0; length <= 70; ++length) {
        const std::string filler(length, 'T');  // 'T' without 'r' after it is no match
        EXPECT_EQ(0u, content::EndOfLastDoOrTr(filler)) << length;
        for (const char* op : {"Do", "Tr"})
            for (std::size_t at = 0; at + 2 <= length; ++at) {
                std::string data = filler;
                data.replace(at, 2, op);
                if (at > 3) data.replace(0, 2, "Do");  // an earlier one does not count
                ASSERT_EQ(plain(data), content::EndOfLastDoOrTr(data)) << length << ' ' << at << ' ' << op;
            }
    }
    EXPECT_EQ(2u, content::EndOfLastDoOrTr("Do"));
    EXPECT_EQ(0u, content::EndOfLastDoOrTr("D"));
}
