#pragma once

// Reads and edits the operators of a decoded content stream (a page's or a
// form XObject's). The stream is read as tokens, as a reader reads it, so an
// operator is only ever what the lexer says it is: never bytes inside a
// string, a hex string, a comment or the data of an inline image.
//
//   content::Result r = content::MakeTextVisible(data);  // "3 Tr" -> "0 Tr"
//   r.invisibleText   // text was shown in render mode 3 before the edit
//   r.drawn           // the names the stream draws with Do
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace content {

struct Token {
    enum Kind { Number, Name, String, HexString, ArrayOpen, ArrayClose, DictOpen, DictClose, Operator, InlineImage };
    Kind kind = Operator;
    std::size_t from = 0, to = 0;  // the token's bytes [from, to); an inline image spans "BI" to "EI"
};

// The tokens of a content stream one after the other; comments are passed
// over, an inline image (BI ... ID data EI) is one token.
class Lexer {
public:
    explicit Lexer(std::string_view data) : data_(data) {}
    // False at the end of the data.
    bool Next(Token& token);
    std::string_view Text(const Token& token) const { return data_.substr(token.from, token.to - token.from); }

private:
    void SkipSpaceAndComments();
    std::size_t StringEnd(std::size_t at) const;
    // The end of the regular bytes (a name's, a number's, an operator's) from at.
    std::size_t RegularEnd(std::size_t at) const;
    // The end of the inline image whose "ID" ends just before at.
    std::size_t InlineImageEnd(std::size_t at) const;

    std::string_view data_;
    std::size_t at_ = 0;
    bool inInlineHeader_ = false;
    std::size_t inlineStart_ = 0;
};

struct Result {
    bool text = false;           // some text was shown (Tj, TJ, ' or ")
    bool invisibleText = false;  // some of it in render mode 3
    int changedModes = 0;        // the "3 Tr" operators turned into "0 Tr"
    std::vector<std::string> drawn;  // the operands of Do, without their slash, in order
    std::vector<bool> textBefore;    // for each of drawn: whether text was shown before it
    std::vector<double> drawnArea;   // for each of drawn: the area the unit square covers there
                                     // (the current matrix's determinant, in the stream's own space)
};

// The value of a number token ("612", "-3.5", "+.5"); 0 for anything else.
double NumberValue(std::string_view text);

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

}  // namespace content
