#pragma once

// Reads and edits the operators of a decoded content stream (a page's or a
// form XObject's). The stream is read as tokens by the one lexer
// (syntax/Lexer.h), so an operator is only ever what the lexer says it is:
// never bytes inside a string, a hex string, a comment or the data of an
// inline image.
//
//   content::Result r = content::MakeTextVisible(data);  // "3 Tr" -> "0 Tr"
//   r.invisibleText   // text was shown in render mode 3 before the edit
//   r.drawn           // the names the stream draws with Do
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace content {

struct Result {
    bool text = false;           // some text was shown (Tj, TJ, ' or ")
    bool invisibleText = false;  // some of it in render mode 3
    int changedModes = 0;        // the "3 Tr" operators turned into "0 Tr"
    std::vector<std::string> drawn;  // the operands of Do, without their slash, in order
    std::vector<bool> textBefore;    // for each of drawn: whether text was shown before it
    std::vector<double> drawnArea;   // for each of drawn: the area the unit square covers there
                                     // (the current matrix's determinant, in the stream's own space)
};

// Where the last "Do" or "Tr" in data ends (0 when neither occurs), bytes
// inside strings and inline images included: past it nothing is drawn with
// Do and the render mode no longer changes.
std::size_t EndOfLastDoOrTr(std::string_view data);

// Reads the stream without changing it.
Result Inspect(std::string_view data);

// Turns the operand of every Tr whose value is 3 (invisible) into 0 (fill),
// and removes the Do operators (with their operand) whose place in drawn is
// listed in dropped: a picture that would cover the text. Nothing else of
// data changes.
Result MakeTextVisible(std::string& data, const std::vector<std::size_t>& dropped = {});

// The bytes of the strings the stream shows (Tj, TJ, ' and "), one after
// another, by the resource name of the font Tf chose for them (without its
// slash, "#xx" escapes resolved); strings shown before the stream chooses a
// font, with one its caller chose, under "".
std::map<std::string, std::string> TextShown(std::string_view data);

}  // namespace content
