// The content stream's tokens read as a reader reads them, and the one edit
// the run makes: invisible text drawn in fill mode.
#include "ContentEdit.h"

#include <utility>

#include "Scanner.h"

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

bool Shows(std::string_view op) { return op == "Tj" || op == "TJ" || op == "'" || op == "\""; }

// Walks the operators of data; each "3 Tr" operand found is noted in edits.
Result Interpret(std::string_view data, std::vector<std::pair<std::size_t, std::size_t>>* edits) {
    Result result;
    Lexer lexer(data);
    Token token;
    std::vector<Token> operands;
    int mode = 0;
    std::vector<int> saved;  // render modes of the graphics states q saved
    while (lexer.Next(token)) {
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
                if (edits) edits->emplace_back(last->from, last->to);
            }
        } else if (op == "q") {
            saved.push_back(mode);
        } else if (op == "Q") {
            if (!saved.empty()) {
                mode = saved.back();
                saved.pop_back();
            }
        } else if (Shows(op)) {
            result.text = true;
            if (mode == 3) result.invisibleText = true;
        } else if (op == "Do" && last && last->kind == Token::Name) {
            result.drawn.emplace_back(lexer.Text(*last).substr(1));
        }
        operands.clear();
    }
    return result;
}

}  // namespace

void Lexer::SkipSpaceAndComments() {
    while (at_ < data_.size()) {
        if (White(data_[at_])) {
            ++at_;
        } else if (data_[at_] == '%') {
            while (at_ < data_.size() && data_[at_] != '\r' && data_[at_] != '\n') ++at_;
        } else {
            return;
        }
    }
}

// Literal strings nest their parentheses; a backslash escapes the next byte.
std::size_t Lexer::StringEnd(std::size_t at) const {
    int depth = 0;
    for (; at < data_.size(); ++at) {
        const char c = data_[at];
        if (c == '\\') {
            ++at;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0) return at + 1;
        }
    }
    return data_.size();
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
            ++at_;
            while (at_ < data_.size() && !White(data_[at_]) && !Delimiter(data_[at_])) ++at_;
            raw.kind = Token::Name;
        } else if (Delimiter(c)) {
            ++at_;  // a stray ")", ">", "{" or "}": an operator of its own that nothing knows
            raw.kind = Token::Operator;
        } else {
            while (at_ < data_.size() && !White(data_[at_]) && !Delimiter(data_[at_])) ++at_;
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

Result Inspect(std::string_view data) { return Interpret(data, nullptr); }

Result MakeTextVisible(std::string& data) {
    std::vector<std::pair<std::size_t, std::size_t>> edits;
    Result result = Interpret(data, &edits);
    if (edits.empty()) return result;
    std::string edited;
    edited.reserve(data.size());
    std::size_t copied = 0;
    for (const auto& [from, to] : edits) {
        edited.append(data, copied, from - copied);
        edited += '0';
        copied = to;
    }
    edited.append(data, copied, std::string::npos);
    data.swap(edited);
    return result;
}

}  // namespace content
