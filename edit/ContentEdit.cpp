// The content stream's tokens read as a reader reads them, and the one edit
// the run makes: invisible text drawn in fill mode.
#include "edit/ContentEdit.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <utility>

#include "syntax/Scanner.h"

namespace content {
namespace {

bool White(char c) { return scan::IsWhiteSpace(static_cast<unsigned char>(c)); }
bool Delimiter(char c) { return scan::IsDelimiter(static_cast<unsigned char>(c)); }

bool IsNumber(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    bool digits = false, point = false;
    for (; i < text.size(); ++i) {
        if (scan::IsDigit(text[i])) {
            digits = true;
        } else if (text[i] == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digits;
}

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

// The bytes a literal string's end is looked for at: parentheses and the escape.
constexpr std::array<bool, 256> MakeStringSpecial() {
    std::array<bool, 256> special{};
    special['('] = special[')'] = special['\\'] = true;
    return special;
}
constexpr std::array<bool, 256> StringSpecial = MakeStringSpecial();

bool Shows(std::string_view op) { return op == "Tj" || op == "TJ" || op == "'" || op == "\""; }

// Walks the operators of data; each "3 Tr" operand found is noted in edits,
// and so is each Do whose place is in dropped (its operand and operator,
// replaced by nothing).
struct Edit {
    std::size_t from, to;
    const char* text;
};
Result Interpret(std::string_view data, std::vector<Edit>* edits, const std::vector<std::size_t>& dropped = {}) {
    Result result;
    Lexer lexer(data);
    Token token;
    std::vector<Token> operands;
    int mode = 0;
    double scale = 1;  // the determinant of the current matrix: how it scales areas
    std::vector<std::pair<int, double>> saved;  // render mode and scale of the states q saved
    // Past the last bytes that could be a Do or a Tr, nothing is drawn with
    // Do and the render mode stays: what is left to learn is whether text is
    // shown at all (and shown invisibly). A page of long text after its
    // pictures is then not read to its end.
    const std::size_t quiet = EndOfLastDoOrTr(data);
    while (lexer.Next(token)) {
        if (token.from >= quiet && result.text && (mode != 3 || result.invisibleText)) break;
        if (token.kind != Token::Operator) {
            if (token.kind != Token::InlineImage) operands.push_back(token);
            continue;
        }
        const std::string_view op = lexer.Text(token);
        const Token* last = operands.empty() ? nullptr : &operands.back();
        if (op == "Tr" && last && last->kind == Token::Number) {
            const std::string_view value = lexer.Text(*last);
            mode = IsThree(value) ? 3 : value == "0" ? 0 : 1;
            if (mode == 3) {
                ++result.changedModes;
                if (edits) edits->push_back({last->from, last->to, "0"});
            }
        } else if (op == "q") {
            saved.emplace_back(mode, scale);
        } else if (op == "Q") {
            if (!saved.empty()) {
                std::tie(mode, scale) = saved.back();
                saved.pop_back();
            }
        } else if (op == "cm" && operands.size() >= 6) {
            const Token* m = &operands[operands.size() - 6];
            scale *= NumberValue(lexer.Text(m[0])) * NumberValue(lexer.Text(m[3])) -
                     NumberValue(lexer.Text(m[1])) * NumberValue(lexer.Text(m[2]));
        } else if (Shows(op)) {
            result.text = true;
            if (mode == 3) result.invisibleText = true;
        } else if (op == "Do" && last && last->kind == Token::Name) {
            const std::size_t place = result.drawn.size();
            result.drawn.emplace_back(lexer.Text(*last).substr(1));
            result.textBefore.push_back(result.text);
            result.drawnArea.push_back(scale < 0 ? -scale : scale);
            if (edits && std::find(dropped.begin(), dropped.end(), place) != dropped.end())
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

void Lexer::SkipSpaceAndComments() {
    // Locals, not the members: the compiler must assume that every byte read
    // may change a member, and would read them again at each byte.
    const char* const data = data_.data();
    const std::size_t size = data_.size();
    std::size_t at = at_;
    while (at < size) {
        if (White(data[at])) {
            ++at;
        } else if (data[at] == '%') {
            while (at < size && data[at] != '\r' && data[at] != '\n') ++at;
        } else {
            break;
        }
    }
    at_ = at;
}

// Literal strings nest their parentheses; a backslash escapes the next byte.
std::size_t Lexer::StringEnd(std::size_t at) const {
    const char* const data = data_.data();
    const std::size_t size = data_.size();
    int depth = 0;
    for (; at < size; ++at) {
        const unsigned char c = static_cast<unsigned char>(data[at]);
        if (!StringSpecial[c]) continue;
        if (c == '\\') {
            ++at;
        } else if (c == '(') {
            ++depth;
        } else if (--depth == 0) {
            return at + 1;
        }
    }
    return size;
}

// The data runs from the byte after "ID" and its white-space byte up to an
// "EI" that stands alone between white space (or the data's end), as readers
// look for it.
std::size_t Lexer::InlineImageEnd(std::size_t at) const {
    if (at < data_.size() && White(data_[at])) ++at;
    const std::size_t first = at;
    for (std::size_t i = at; i + 1 < data_.size(); ++i) {
        if (data_[i] != 'E' || data_[i + 1] != 'I') continue;
        if (i > first && !White(data_[i - 1])) continue;
        if (i + 2 < data_.size() && !White(data_[i + 2]) && !Delimiter(data_[i + 2])) continue;
        return i + 2;
    }
    return data_.size();
}

std::size_t Lexer::RegularEnd(std::size_t at) const {
    const char* const data = data_.data();
    const std::size_t size = data_.size();
    while (at < size && scan::ByteClasses[static_cast<unsigned char>(data[at])] == scan::Regular) ++at;
    return at;
}

bool Lexer::Next(Token& token) {
    for (;;) {
        SkipSpaceAndComments();
        if (at_ >= data_.size()) {
            if (!inInlineHeader_) return false;
            inInlineHeader_ = false;  // an inline image cut short: the rest is its data
            token = {Token::InlineImage, inlineStart_, data_.size()};
            return true;
        }
        Token raw;
        raw.from = at_;
        const char c = data_[at_];
        if (c == '(') {
            at_ = StringEnd(at_);
            raw.kind = Token::String;
        } else if (c == '<' && at_ + 1 < data_.size() && data_[at_ + 1] == '<') {
            at_ += 2;
            raw.kind = Token::DictOpen;
        } else if (c == '>' && at_ + 1 < data_.size() && data_[at_ + 1] == '>') {
            at_ += 2;
            raw.kind = Token::DictClose;
        } else if (c == '<') {
            const std::size_t end = data_.find('>', at_);
            at_ = end == std::string_view::npos ? data_.size() : end + 1;
            raw.kind = Token::HexString;
        } else if (c == '[' || c == ']') {
            ++at_;
            raw.kind = c == '[' ? Token::ArrayOpen : Token::ArrayClose;
        } else if (c == '/') {
            at_ = RegularEnd(at_ + 1);
            raw.kind = Token::Name;
        } else if (Delimiter(c)) {
            ++at_;  // a stray ")", ">", "{" or "}": an operator of its own that nothing knows
            raw.kind = Token::Operator;
        } else {
            at_ = RegularEnd(at_);
            raw.kind = IsNumber(data_.substr(raw.from, at_ - raw.from)) ? Token::Number : Token::Operator;
        }
        raw.to = at_;
        if (raw.kind == Token::Operator) {
            const std::string_view op = Text(raw);
            if (inInlineHeader_ && op == "ID") {
                at_ = InlineImageEnd(at_);
                inInlineHeader_ = false;
                token = {Token::InlineImage, inlineStart_, at_};
                return true;
            }
            if (!inInlineHeader_ && op == "BI") {
                inInlineHeader_ = true;
                inlineStart_ = raw.from;
                continue;
            }
        }
        if (inInlineHeader_) continue;  // the image's own keys and values
        token = raw;
        return true;
    }
}

double NumberValue(std::string_view text) {
    double v = 0;
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

Result Inspect(std::string_view data) { return Interpret(data, nullptr); }

Result MakeTextVisible(std::string& data, const std::vector<std::size_t>& dropped) {
    std::vector<Edit> edits;
    Result result = Interpret(data, &edits, dropped);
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

}  // namespace content
