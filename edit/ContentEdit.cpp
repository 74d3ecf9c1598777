// The content stream's tokens read as a reader reads them, and the edits
// the run makes: invisible text drawn in fill mode, pictures that would
// cover it left out, inline pictures replaced.
#include "edit/ContentEdit.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <utility>

#include "syntax/Lexer.h"

namespace content {
namespace {

// Whether a number token has the value 3 ("3", "+3", "03", "3.0"...).
bool IsThree(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && text[i] == '+') ++i;
    while (i < text.size() && text[i] == '0') ++i;
    if (i >= text.size() || text[i] != '3') return false;
    ++i;
    if (i == text.size()) return true;
    if (text[i] != '.') return false;
    for (++i; i < text.size(); ++i)
        if (text[i] != '0') return false;
    return true;
}

bool Shows(std::string_view op) { return op == "Tj" || op == "TJ" || op == "'" || op == "\""; }

// Walks the operators of data; each "3 Tr" operand found is noted in edits,
// and so is each Do whose place is in changes' dropped (its operand and
// operator, replaced by nothing) and each inline picture to replace.
struct Edit {
    std::size_t from, to;
    std::string_view text;
};
Result Interpret(std::string_view data, std::vector<Edit>* edits, const Changes& changes = Changes()) {
    Result result;
    syntax::Lexer lexer(data);
    syntax::Token token;
    std::vector<syntax::Token> operands;
    int mode = 0;
    Matrix ctm = Identity;
    std::vector<std::pair<int, Matrix>> saved;  // render mode and matrix of the states q saved
    // Past the last bytes that could be a Do or a Tr, nothing is drawn with
    // Do and the render mode stays: what is left to learn is whether text is
    // shown at all (and shown invisibly), and where inline pictures are. A
    // page of long text after its pictures is then not read to its end.
    std::size_t quiet = EndOfLastDoOrTr(data);
    while (lexer.Next(token)) {
        if (token.from >= quiet && result.text && (mode != 3 || result.invisibleText)) {
            if (!MayHoldInlinePicture(data.substr(token.from))) break;
            quiet = std::string_view::npos;  // an inline picture may follow: read on
        }
        if (token.kind == syntax::Token::InlineImage) {
            const std::size_t place = result.inlines.size();
            result.inlines.push_back({result.text, result.drawn.size(), ctm});
            if (edits && changes.replaceInline) {
                const bool gone = std::find(changes.droppedInline.begin(), changes.droppedInline.end(), place) !=
                                  changes.droppedInline.end();
                edits->push_back({token.from, token.to, gone ? std::string_view() : changes.inlinePlaceholder});
            }
            continue;
        }
        if (token.kind != syntax::Token::Operator) {
            operands.push_back(token);
            continue;
        }
        const std::string_view op = lexer.Text(token);
        const syntax::Token* last = operands.empty() ? nullptr : &operands.back();
        if (op == "Tr" && last && last->kind == syntax::Token::Number) {
            const std::string_view value = lexer.Text(*last);
            mode = IsThree(value) ? 3 : value == "0" ? 0 : 1;
            if (mode == 3) {
                ++result.changedModes;
                if (edits) edits->push_back({last->from, last->to, "0"});
            }
        } else if (op == "q") {
            saved.emplace_back(mode, ctm);
        } else if (op == "Q") {
            if (!saved.empty()) {
                std::tie(mode, ctm) = saved.back();
                saved.pop_back();
            }
        } else if (op == "cm" && operands.size() >= 6) {
            const syntax::Token* m = &operands[operands.size() - 6];
            Matrix given;
            for (std::size_t i = 0; i < 6; ++i) given[i] = syntax::NumberValue(lexer.Text(m[i]));
            ctm = Multiply(given, ctm);
        } else if (Shows(op)) {
            result.text = true;
            if (mode == 3) result.invisibleText = true;
        } else if (op == "Do" && last && last->kind == syntax::Token::Name) {
            const std::size_t place = result.drawn.size();
            result.drawn.emplace_back(lexer.Text(*last).substr(1));
            result.textBefore.push_back(result.text);
            result.drawnArea.push_back(Area(ctm));
            result.drawnMatrix.push_back(ctm);
            if (edits && std::find(changes.dropped.begin(), changes.dropped.end(), place) != changes.dropped.end())
                edits->push_back({last->from, token.to, ""});
        }
        operands.clear();
    }
    return result;
}

}  // namespace

std::size_t EndOfLastDoOrTr(std::string_view data) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data.data());
    auto starts = [bytes](std::size_t at) {
        return (bytes[at] == 'D' && bytes[at + 1] == 'o') || (bytes[at] == 'T' && bytes[at + 1] == 'r');
    };
    // From the end, 16 places at a time (each place with the byte after it):
    // the text of a long page is looked through at memory speed.
    typedef unsigned char Block __attribute__((vector_size(16)));
    std::size_t place = data.size() < 2 ? 0 : data.size() - 1;  // places before it have a next byte
    while (place >= 16) {
        place -= 16;
        Block first, second;
        std::memcpy(&first, bytes + place, 16);
        std::memcpy(&second, bytes + place + 1, 16);
        const auto hits = ((first == 'D') & (second == 'o')) | ((first == 'T') & (second == 'r'));
        uint64_t half[2];
        std::memcpy(half, &hits, 16);
        if (half[0] | half[1])
            for (std::size_t at = place + 16; at-- > place;)
                if (starts(at)) return at + 2;
    }
    while (place-- > 0)
        if (starts(place)) return place + 2;
    return 0;
}

bool MayHoldInlinePicture(std::string_view data) {
    // "ID" rather than "BI": text's hex strings and its "BT" operators are
    // full of "B", which the search would stop at.
    for (std::size_t at = data.find("ID"); at != std::string_view::npos; at = data.find("ID", at + 1))
        if ((at == 0 || !syntax::IsRegular(static_cast<unsigned char>(data[at - 1]))) &&
            (at + 2 == data.size() || !syntax::IsRegular(static_cast<unsigned char>(data[at + 2]))))
            return true;
    return false;
}

Matrix Multiply(const Matrix& first, const Matrix& then) {
    const Matrix& a = first;
    const Matrix& b = then;
    return {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3],        a[2] * b[0] + a[3] * b[2],
            a[2] * b[1] + a[3] * b[3], a[4] * b[0] + a[5] * b[2] + b[4], a[4] * b[1] + a[5] * b[3] + b[5]};
}

double Area(const Matrix& m) {
    const double det = m[0] * m[3] - m[1] * m[2];
    return det < 0 ? -det : det;
}

std::string BoxOperators(bool colour, std::string_view state) {
    // 0.502: the gray of the replacement objects' one sample, 128 of 255.
    std::string text = "q ";
    if (!state.empty()) text += "/" + std::string(state) + " gs ";
    if (colour) text += "0.502 g ";
    return text + "0 0 1 1 re f Q";
}

Result Inspect(std::string_view data) { return Interpret(data, nullptr); }

Result MakeTextVisible(std::string& data, const std::vector<std::size_t>& dropped) {
    Changes changes;
    changes.dropped = dropped;
    return Redraw(data, changes);
}

Result Redraw(std::string& data, const Changes& changes) {
    std::vector<Edit> edits;
    Result result = Interpret(data, &edits, changes);
    if (edits.empty()) return result;
    std::string edited;
    edited.reserve(data.size());
    std::size_t copied = 0;
    for (const Edit& edit : edits) {
        edited.append(data, copied, edit.from - copied);
        edited += edit.text;
        copied = edit.to;
    }
    edited.append(data, copied, std::string::npos);
    data.swap(edited);
    return result;
}

std::map<std::string, std::string> TextShown(std::string_view data) {
    std::map<std::string, std::string> shown;
    syntax::Lexer lexer(data);
    syntax::Token token;
    std::vector<syntax::Token> operands;
    std::string font;
    std::vector<std::string> saved;  // the fonts of the states q saved
    std::string bytes;
    while (lexer.Next(token)) {
        if (token.kind != syntax::Token::Operator) {
            if (token.kind != syntax::Token::InlineImage) operands.push_back(token);
            continue;
        }
        const std::string_view op = lexer.Text(token);
        if (op == "Tf" && operands.size() >= 2 && operands[operands.size() - 2].kind == syntax::Token::Name) {
            font = syntax::DecodeName(lexer.Text(operands[operands.size() - 2]));
        } else if (op == "q") {
            saved.push_back(font);
        } else if (op == "Q") {
            if (!saved.empty()) {
                font = std::move(saved.back());
                saved.pop_back();
            }
        } else if (Shows(op)) {
            // TJ's array holds its strings among numbers; ' and " have one string.
            for (const syntax::Token& operand : operands) {
                bytes.clear();
                if (operand.kind == syntax::Token::String)
                    syntax::DecodeLiteralString(lexer.Text(operand), bytes);
                else if (operand.kind == syntax::Token::HexString)
                    syntax::DecodeHexString(lexer.Text(operand), bytes, syntax::HexMode::Lenient);
                if (!bytes.empty()) shown[font] += bytes;
            }
        }
        operands.clear();
    }
    return shown;
}

}  // namespace content
