#include "Reference.h"

#include "platform/Convert.h"
#include "platform/Exception.h"

namespace fuzz {

namespace {

bool White(char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

bool Delimiter(char c) {
    for (char d : std::string("%()/<>[]{}"))
        if (c == d) return true;
    return false;
}

bool Digit(char c) { return c >= '0' && c <= '9'; }

std::string Str(int64_t n) { return std::to_string(n); }

}  // namespace

char Reference::ByteAt(int32_t position) const {
    if (position < 0 || position >= Size()) throw Exception("IndexOutOfBounds");
    return doc[static_cast<std::size_t>(position)];
}

int32_t Reference::ReadNumber(int32_t& offset) {
    int32_t start = -1;
    while (offset < Size()) {
        bool digit = Digit(ByteAt(offset));
        if (start < 0 && digit) start = offset;
        else if (start >= 0 && !digit) break;
        ++offset;
    }
    std::string text = start < 0 ? "" : doc.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start));
    return conv::StrToInt(text);
}

std::string Reference::ReadToken(int32_t& offset) {
    int32_t start = -1;
    while (offset < Size()) {
        char c = ByteAt(offset);
        if (start < 0 && !White(c)) {
            start = offset;
            if (Delimiter(c)) break;
        } else if (start >= 0 && (White(c) || Delimiter(c))) {
            break;
        }
        ++offset;
    }
    return start < 0 ? "" : doc.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start));
}

void Reference::FindDictNumber(const std::string& key, int32_t& value, int32_t& offset) {
    int count = 1;
    while (offset < Size()) {
        char c = ByteAt(offset);
        bool hasNext = offset + 1 < Size();
        char next = hasNext ? doc[static_cast<std::size_t>(offset + 1)] : 0;
        if (c == '<' && hasNext && next == '<') {
            ++count;
            offset += 2;
        } else if (c == '>' && hasNext && next == '>') {
            --count;
            if (count == 0) {
                log.push_back("reached dict end @ " + Str(offset));
                return;
            }
            offset += 2;
        } else if (c == '/') {
            ++offset;
            if (ReadToken(offset) == key) {
                value = ReadNumber(offset);
                return;
            }
            // A slash that ended the name begins the next one.
            if (offset < Size() && doc[static_cast<std::size_t>(offset)] != '/') ++offset;
        } else {
            ++offset;
        }
    }
}

int64_t Reference::FindObjectKey(int32_t offset) {
    int phase = 1;
    int32_t p = offset;
    int32_t generation = -1;
    std::string collected;
    for (int step = 0; step < 500; ++step, --p) {
        if (phase == 1) {
            if (p - 2 >= 0 && p < Size() && doc[static_cast<std::size_t>(p - 2)] == 'o' &&
                doc[static_cast<std::size_t>(p - 1)] == 'b' && doc[static_cast<std::size_t>(p)] == 'j') {
                p -= 2;
                log.push_back("obj@" + Str(p));
                phase = 2;
            }
            continue;
        }
        char c = ByteAt(p);
        if (c == 13 || c == 10) {
            int32_t number = conv::StrToIntDef(conv::Trim(collected), -1);
            log.push_back("Number: " + Str(number) + "#" + Str(generation));
            // Negative numbers and generations that do not fit the key are no object.
            if (number < 0 || generation < 0 || generation > 99999) return -1;
            return int64_t{number} * 100000 + generation;
        }
        if (phase == 2 && !White(c)) {
            collected.clear();
            phase = 3;
        } else if (phase == 3 && White(c)) {
            generation = conv::StrToIntDef(conv::Trim(collected), -1);
            collected.clear();
            phase = 4;
        }
        collected = std::string(1, c) + collected;
        if (collected.size() > 50) return -1;
    }
    return -1;
}

int Reference::At(int32_t p) const { return p < 0 || p >= Size() ? -1 : static_cast<unsigned char>(doc[static_cast<std::size_t>(p)]); }

bool Reference::Is(int32_t p, const std::string& text) const {
    return p >= 0 && p + static_cast<int32_t>(text.size()) <= Size() && doc.compare(static_cast<std::size_t>(p), text.size(), text) == 0;
}

bool Reference::Ends(int32_t p) const { return At(p) < 0 || White(static_cast<char>(At(p))) || Delimiter(static_cast<char>(At(p))); }

void Reference::SkipBlanks(int32_t& p) const {
    while (At(p) >= 0) {
        if (White(static_cast<char>(At(p)))) {
            ++p;
        } else if (At(p) == '%') {
            while (At(p) >= 0 && At(p) != 13 && At(p) != 10) ++p;
        } else {
            break;
        }
    }
}

bool Reference::SkipValue(int32_t& p, int32_t limit) const {
    // Brackets of either kind nest by one count; any closing one ends a level.
    int depth = 0;
    do {
        SkipBlanks(p);
        if (p >= limit || At(p) < 0) return false;
        int c = At(p);
        if (c == '(') {
            int open = 0;
            for (;; ++p) {
                if (p >= limit || At(p) < 0) return false;
                if (At(p) == '\\') {
                    ++p;
                } else if (At(p) == '(') {
                    ++open;
                } else if (At(p) == ')' && --open == 0) {
                    ++p;
                    break;
                }
            }
        } else if (Is(p, "<<") || c == '[') {
            p += c == '[' ? 1 : 2;
            ++depth;
            continue;
        } else if (c == '<') {
            while (p < limit && At(p) >= 0 && At(p) != '>') ++p;
            if (p >= limit || At(p) < 0) return false;
            ++p;
        } else if (Is(p, ">>") || c == ']') {
            if (depth == 0) return false;
            p += c == ']' ? 1 : 2;
            --depth;
        } else if (c == '/') {
            for (++p; p < limit && !Ends(p); ++p) {}
        } else if (Delimiter(static_cast<char>(c))) {
            ++p;
        } else {
            while (p < limit && !Ends(p)) ++p;
        }
    } while (depth > 0);
    return p <= limit;
}

int Reference::Place(int32_t subtype, int64_t& key) {
    key = -1;
    std::size_t i = 0;
    while (i < headers.size() && headers[i].first <= subtype) ++i;
    if (i == 0) return Outside;
    const int32_t position = headers[i - 1].first;
    const bool current = headers[i - 1].second;
    const int32_t limit = i < headers.size() ? headers[i].first : Size();
    if (walked != position) {
        walked = position;
        walkKey = -1;
        decided = true;
        stream = false;
        subtypes.clear();
        // "n g obj": up to ten digits each, white space after each.
        int32_t p = position;
        int64_t number = 0, generation = 0;
        auto digits = [&](int64_t& value) {
            int32_t start = p;
            value = 0;
            while (At(p) >= '0' && At(p) <= '9') {
                if (p - start >= 10) return false;
                value = value * 10 + (At(p++) - '0');
            }
            return p > start && At(p) >= 0 && White(static_cast<char>(At(p)));
        };
        bool header = digits(number);
        if (header) {
            while (At(p) >= 0 && White(static_cast<char>(At(p)))) ++p;
            header = digits(generation);
        }
        if (header) {
            while (At(p) >= 0 && White(static_cast<char>(At(p)))) ++p;
            header = Is(p, "obj") && Ends(p + 3) && generation <= 65535;
            p += 3;
        }
        if (header) {
            walkKey = number * 100000 + generation;
            SkipBlanks(p);
            if (Is(p, "<<")) {
                decided = false;
                for (p += 2;;) {
                    SkipBlanks(p);
                    if (p >= limit || At(p) < 0) break;
                    if (Is(p, ">>")) {
                        p += 2;
                        SkipBlanks(p);
                        stream = Is(p, "stream");
                        decided = true;
                        break;
                    }
                    if (Is(p, "/Subtype") && Ends(p + 8)) subtypes.push_back(p);
                    if (!SkipValue(p, limit)) break;
                }
            }
        }
    }
    if (!decided) return current ? Undecided : Outside;
    bool direct = false;
    for (int32_t s : subtypes) direct = direct || s == subtype;
    if (!direct || !stream) return Outside;
    key = walkKey;
    return current ? Current : Older;
}

void Reference::Mark(int32_t p, int32_t nameStart, int32_t subtype, bool nothing) {
    log.push_back("Found image @ " + Str(p));
    int64_t key = -1;
    int place = Place(subtype, key);
    if (nothing) {
        if (place == Current || place == Older) doc.replace(static_cast<std::size_t>(nameStart), 5, "NoImg");
        return;
    }
    if (place == Undecided && counted != walked) {
        counted = walked;  // one object, however many marks it holds
        ++unreplaced;
    }
    if (place != Current) return;
    log.push_back("object: " + Str(key));
    images.push_back(key);
}

void Reference::ScanForImages(bool nothing) {
    bool inName = false;
    int role = 0;
    int32_t start[2] = {0, 0};
    std::size_t next = 0;  // the next header: each object's bytes are read afresh
    for (int32_t p = 0; p < Size(); ++p) {
        while (next < headers.size() && headers[next].first <= p) {
            if (headers[next].first == p) inName = false, role = 0;
            ++next;
        }
        char c = doc[static_cast<std::size_t>(p)];
        if (!inName) {
            if (c == '/') {
                inName = true;
                start[role] = p + 1;
            }
        } else if (role == 0) {
            if (White(c) || c == '/') {
                inName = false;
                if (p - start[0] == 7 && doc.compare(static_cast<std::size_t>(start[0]), 7, "Subtype") == 0) role = 1;
                if (c == '/') --p;  // read the slash again: it starts the next name
            } else if (Delimiter(c)) {
                inName = false;
                role = 0;
            }
        } else if (White(c) || Delimiter(c)) {
            if (p - start[1] < 10 && p - start[1] == 5 && doc.compare(static_cast<std::size_t>(start[1]), 5, "Image") == 0)
                Mark(p, start[1], start[0] - 1, nothing);
            inName = false;
            role = 0;
        }
    }
}

}  // namespace fuzz
