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
//   content::Changes c;
//   c.inlinePlaceholder = content::BoxOperators(true, "");  // inline pictures -> gray boxes
//   content::Redraw(data, c);
#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace content {

// A transformation as cm writes it, [a b c d e f]: a point (x, y) goes to
// (a x + c y + e, b x + d y + f).
using Matrix = std::array<double, 6>;
inline constexpr Matrix Identity = {1, 0, 0, 1, 0, 0};
// The transformation that applies first, then then (cm's order: a new cm
// operand comes first, the current matrix after it).
Matrix Multiply(const Matrix& first, const Matrix& then);
// How the matrix scales areas: its determinant's size.
double Area(const Matrix& m);

// An inline picture (BI ... ID ... EI) as the stream draws it.
struct InlinePicture {
    bool textBefore = false;      // text was shown before it
    std::size_t drawnBefore = 0;  // the Do operators before it
    Matrix matrix = Identity;     // the current matrix there: its unit square is the picture's place
};

struct Result {
    bool text = false;                   // some text was shown (Tj, TJ, ' or ")
    bool invisibleText = false;          // some of it in render mode 3
    int changedModes = 0;                // the "3 Tr" operators turned into "0 Tr"
    std::vector<std::string> drawn;      // the operands of Do, without their slash, in order
    std::vector<bool> textBefore;        // for each of drawn: whether text was shown before it
    std::vector<double> drawnArea;       // for each of drawn: the area the unit square covers there
                                         // (the current matrix's determinant, in the stream's own space)
    std::vector<Matrix> drawnMatrix;     // for each of drawn: the current matrix there
    std::vector<InlinePicture> inlines;  // the inline pictures, in order
};

// What Redraw changes besides "3 Tr": Do operators (places in drawn) that
// go, and what each inline picture becomes.
struct Changes {
    std::vector<std::size_t> dropped;
    bool replaceInline = false;  // inline pictures become inlinePlaceholder...
    std::string inlinePlaceholder;
    std::vector<std::size_t> droppedInline;  // ...or, these places in inlines, nothing
};

// Where the last "Do" or "Tr" ends (0 when neither occurs), bytes inside
// strings and inline images included: past it nothing is drawn with Do and
// the render mode no longer changes.
std::size_t EndOfLastDoOrTr(std::string_view data);

// Whether data may hold an inline picture: "ID" (which ends every inline
// picture's keys) stands alone somewhere (also inside a string, which only
// the lexer tells). A stream without it need not be read as tokens for its
// inline pictures.
bool MayHoldInlinePicture(std::string_view data);

// The operators that stand for a replaced picture in its unit square: a
// gray box as the gray box object paints it, see-through through the
// graphics state named state when it is not empty; without colour (an
// uncoloured tiling pattern's cell) in the colour the pattern is painted with.
std::string BoxOperators(bool colour, std::string_view state);
// The graphics state that makes the box see-through as the transparent gray
// box object is (its soft mask's gray).
inline constexpr const char* SeeThroughState = "<</Type/ExtGState/ca 0.502>>";
// The name it is given among a stream's graphics states (a number after it
// where that name is taken).
inline constexpr const char* SeeThroughStateName = "VeltrumSeeThrough";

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
// The same, with the inline pictures changed as changes say.
Result Redraw(std::string& data, const Changes& changes);

}  // namespace content
