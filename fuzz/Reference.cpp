// The plain model's steps, each reading one checked byte at a time through
// ByteAt with byte classes of its own: nothing of the engine's lexer is
// shared, only the checked number conversion and the object keys.
#include "fuzz/Reference.h"

#include "document/ObjectKey.h"
#include "platform/Convert.h"
#include "platform/Exception.h"

namespace fuzz {

namespace {

bool White(char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

bool Delimiter(char c) {
    // Iterating a std::string leaves out the literal's closing NUL. Looping over the bare literal
    // would include it and make byte 0 a delimiter as well as white space.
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

// Skips to the first digit, takes the run of digits and leaves offset on the byte that ended it.
// Signs and points are no digits: "-12.5" gives 12 with offset on the point. With no digit left,
// offset reaches the end and an empty text goes to the conversion.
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
            // A delimiter in first place ends the token before offset moves, so the result is
            // empty and the caller must step over that byte itself. On "/Size 5", offset 0 gives
            // "" and stays at 0, while offset 1 gives "Size" and ends at 5.
            if (Delimiter(c)) break;
        } else if (start >= 0 && (White(c) || Delimiter(c))) {
            break;
        }
        ++offset;
    }
    return start < 0 ? "" : doc.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start));
}

void Reference::FindDictNumber(const std::string& key, int32_t& value, int32_t& offset) {
    // Starts at one because the caller's offset is already inside the dictionary. Its own closing
    // ">>" brings the count to zero and leaves offset on the first ">"; value then keeps what the
    // caller put there.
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

// Reads backwards: phase 1 seeks "obj", 2 crosses the blanks before it, 3 collects the generation,
// 4 the number, until a line break ends it. For "\n12 0 obj" from offset 8 it logs obj@6, takes
// generation 0, then number 12 at the line break. A header at the very start of the document has
// no line break before it, so ByteAt raises at -1.
int64_t Reference::FindObjectKey(int32_t offset) {
    int phase = 1;
    int32_t p = offset;
    // Stays -1 when the line break comes before phase 4, which makes the check below refuse the
    // header.
    int32_t generation = -1;
    std::string collected;
    // The 500 steps cover all phases together. In phase 1 p may run below zero without an error,
    // since the comparison checks its bounds first.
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
            if (number < 0 || generation < 0 || generation > object_key::MaxGeneration) return -1;
            return object_key::Make(number, generation);
        }
        if (phase == 2 && !White(c)) {
            collected.clear();
            phase = 3;
        } else if (phase == 3 && White(c)) {
            generation = conv::StrToIntDef(conv::Trim(collected), -1);
            collected.clear();
            phase = 4;
        }
        // Bytes arrive last to first, so each goes in front to keep the text in reading order.
        collected = std::string(1, c) + collected;
        if (collected.size() > 50) return -1;
    }
    return -1;
}

// The cast to unsigned char keeps byte 0xFF at 255, distinct from the -1 that means outside.
int Reference::At(int32_t p) const { return p < 0 || p >= Size() ? -1 : static_cast<unsigned char>(doc[static_cast<std::size_t>(p)]); }

bool Reference::Is(int32_t p, const std::string& text) const {
    return p >= 0 && p + static_cast<int32_t>(text.size()) <= Size() && doc.compare(static_cast<std::size_t>(p), text.size(), text) == 0;
}

// The document's end counts as an end too, so loops that run until Ends stop there without a check
// of their own.
bool Reference::Ends(int32_t p) const { return At(p) < 0 || White(static_cast<char>(At(p))) || Delimiter(static_cast<char>(At(p))); }

// Knows no limit, so p may come out past the caller's range; callers compare it with their limit
// afterwards.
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

// Moves p past one value, or returns false if it does not finish before limit. "[1 2]" goes to
// depth 1, passes both numbers and ends when "]" brings depth back to 0. Of a reference such as "5
// 0 R" it takes just the "5".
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
                // Steps onto the escaped byte and the loop steps past it, so "\)" does not close
                // the string.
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
            // A closing bracket at depth 0 belongs to whatever encloses the value, so there is no
            // value here and p stays on the bracket.
            if (depth == 0) return false;
            p += c == ']' ? 1 : 2;
            --depth;
        } else if (c == '/') {
            // The slash is itself a delimiter, so p must pass it first or the name would end at
            // once.
            for (++p; p < limit && !Ends(p); ++p) {}
        } else if (Delimiter(static_cast<char>(c))) {
            ++p;
        } else {
            while (p < limit && !Ends(p)) ++p;
        }
    } while (depth > 0);
    // A two-byte bracket that straddles limit carries p one past it; such a value is refused.
    return p <= limit;
}

std::string Reference::Name(int32_t& p, int32_t limit) const {
    std::string name;
    for (++p; p < limit && !Ends(p); ++p) {
        int c = At(p);
        auto hex = [&](int32_t q) {
            if (q >= limit || Ends(q)) return -1;
            const std::string digits = "0123456789abcdef";
            std::size_t at = digits.find(static_cast<char>(At(q) >= 'A' && At(q) <= 'F' ? At(q) + 32 : At(q)));
            return at == std::string::npos ? -1 : static_cast<int>(at);
        };
        // Both digits must be there before limit, otherwise "#" stands for itself. In "Im#61ge", 6
        // * 16 + 1 = 97 gives "a" and the name reads "Image".
        if (c == '#' && hex(p + 1) >= 0 && hex(p + 2) >= 0) {
            c = hex(p + 1) * 16 + hex(p + 2);
            p += 2;
        }
        name += static_cast<char>(c);
    }
    return name;
}

// Leaves its result in walkKey, decided, stream and values, which ScanForImages and Mark read
// before the next walk resets them. The next header's position bounds the walk, so an unclosed
// dictionary cannot take in the following object.
void Reference::Walk(std::size_t index) {
    const int32_t position = headers[index].first;
    const int32_t limit = index + 1 < headers.size() ? headers[index + 1].first : Size();
    walked = position;
    walkKey = -1;
    decided = true;
    stream = false;
    values.clear();
    // "n g obj": up to ten digits each, white space after each.
    int32_t p = position;
    int64_t number = 0, generation = 0;
    auto digits = [&](int64_t& value) {
        int32_t start = p;
        value = 0;
        while (At(p) >= '0' && At(p) <= '9') {
            // Refuses an eleventh digit; ten digits fit an int64_t without overflow.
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
    // With no valid header, or no dictionary after it, decided stays true and stream false, so the
    // object gives no marks and no plain scan.
    if (!header) return;
    walkKey = object_key::Make(number, generation);
    SkipBlanks(p);
    if (!Is(p, "<<")) return;
    // From here each early return means the dictionary did not close; the closing ">>" sets it
    // true again.
    decided = false;
    // The direct entries: a key (a name, as its escapes spell it), then its
    // value; whatever is no name where a key belongs is skipped.
    for (p += 2;;) {
        SkipBlanks(p);
        if (p >= limit || At(p) < 0) return;
        if (Is(p, ">>")) {
            p += 2;
            SkipBlanks(p);
            stream = Is(p, "stream");
            decided = true;
            return;
        }
        // This also passes the "0" and "R" that SkipValue leaves behind from a reference.
        if (At(p) != '/') {
            if (!SkipValue(p, limit)) return;
            continue;
        }
        const std::string key = Name(p, limit);
        SkipBlanks(p);
        // A key without a value: the loop's next round must see this ">>" to close the dictionary,
        // while SkipValue would fail on it.
        if (Is(p, ">>")) continue;
        if (key == "Subtype" && At(p) == '/') {
            const int32_t start = p + 1;
            // Keeps the span as spelled in the document, which escapes make longer than five
            // bytes. Subtypes in nested dictionaries never get here, since SkipValue passes those
            // whole.
            if (Name(p, limit) == "Image") values.push_back({start, p});
            continue;
        }
        if (!SkipValue(p, limit)) return;
    }
}

// Logs every mark, then acts by place. The nothing mode overwrites the name at equal length, so
// "Im#61ge" becomes "NoImg" and two blanks and all header positions stay valid; it leaves images
// and unreplaced alone. Otherwise a current mark adds walkKey to images, and an undecided one is
// only counted.
void Reference::Mark(int32_t start, int32_t end, int place, bool nothing) {
    log.push_back("Found image @ " + Str(end));
    if (nothing) {
        if (place == Current || place == Older)
            doc.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start),
                        "NoImg" + std::string(static_cast<std::size_t>(end - start - 5), ' '));
        return;
    }
    if (place == Undecided && counted != walked) {
        counted = walked;  // one object, however many marks it holds
        ++unreplaced;
    }
    if (place != Current) return;
    log.push_back("object: " + Str(walkKey));
    images.push_back(walkKey);
}

// Role 0 reads a key and role 1 the name after "Subtype". In "/Subtype/Image>>" from 0, the slash
// at 8 ends a 7-byte key, and the ">" at 14 ends the 5 bytes from 9, giving Mark(9, 14). Escapes
// are not decoded, and a name still open at the end of the range gives no mark.
void Reference::ScanRange(int32_t from, int32_t to, int place, bool nothing) {
    bool inName = false;
    int role = 0;
    int32_t start[2] = {0, 0};
    for (int32_t p = from; p < to; ++p) {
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
            if (p - start[1] == 5 && doc.compare(static_cast<std::size_t>(start[1]), 5, "Image") == 0)
                Mark(start[1], p, place, nothing);
            inName = false;
            role = 0;
        }
    }
}

void Reference::ScanForImages(bool nothing) {
    // Each object's dictionary is read as tokens; the marks of a stream
    // object's dictionary are its Image values. Where the dictionary does
    // not close, the object's bytes up to the next header are scanned for
    // the plain pattern, and such marks of a current object are counted.
    for (std::size_t i = 0; i < headers.size(); ++i) {
        // Must come before any Mark for this header, which takes the key and position from the
        // walk.
        Walk(i);
        const bool current = headers[i].second;
        if (decided && stream)
            for (const auto& [start, end] : values) Mark(start, end, current ? Current : Older, nothing);
        if (!decided) {
            const int32_t limit = i + 1 < headers.size() ? headers[i + 1].first : Size();
            // Neither place lets Mark change bytes or add a key: marks in an object that is not
            // current leave just their log line.
            ScanRange(headers[i].first, limit, current ? Undecided : Outside, nothing);
        }
    }
}

}  // namespace fuzz
