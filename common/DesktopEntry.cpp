// Desktop entries read line by line, by hand. A stored command is made by
// expanding the Exec line with a control character standing in for the
// document, then putting "%1" in its place.
#include "common/DesktopEntry.h"

#include <cctype>

namespace desktop_entry {

namespace {

// Turns the text of a desktop entry into groups of keys, and an Exec value into a command line
// with a placeholder for the document. Parse stores values raw; Value and List resolve the string
// escapes on each read. That has to happen before SplitExec, which reads the remaining backslashes
// as a second layer of quoting. StoredCommandOf chains SplitExec and ExpandFieldCodes, then joins
// the arguments again with quotes. Failures come back as false or an empty string, and no call
// leaves state behind for the next.
std::string Trim(const std::string& text) {
    std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) return std::string();
    std::size_t end = text.find_last_not_of(" \t\r");
    return text.substr(start, end - start + 1);
}

// Stands for the document while an Exec line is made into a stored command;
// a control character that no usable argument holds.
constexpr char FileMark = '\x01';

// The codes that stand for the documents of a launch.
bool IsFileCode(char code) { return code == 'f' || code == 'u' || code == 'F' || code == 'U'; }

}  // namespace

DesktopFile DesktopFile::Parse(const std::string& text) {
    DesktopFile file;
    std::map<std::string, std::string>* group = nullptr;
    std::size_t pos = 0;
    // "<=" makes the loop handle a last line without a line break; after it pos is text.size() +
    // 1, which ends the loop.
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == '#') continue;
        if (trimmed[0] == '[') {
            std::size_t close = trimmed.find(']');
            // A header seen again returns to its existing group, so the keys of both parts merge.
            // Pointers into a std::map stay valid while other groups are added. A header without
            // "]" sets group to null, and the lines below it are passed over until the next
            // header.
            group = close == std::string::npos ? nullptr : &file.groups_[trimmed.substr(1, close - 1)];
            continue;
        }
        // The first "=" splits the line, so "Exec=env A=b prog %f" keeps "env A=b prog %f" as its
        // value.
        std::size_t equals = line.find('=');
        if (!group || equals == std::string::npos) continue;
        std::string key = Trim(line.substr(0, equals));
        if (key.empty()) continue;
        std::string value = line.substr(equals + 1);
        // For a value of blanks alone the search gives npos, and erase then clears the whole
        // value. Blanks at the end of a value are kept.
        value.erase(0, value.find_first_not_of(" \t"));
        group->emplace(key, value);  // the first of a key written twice counts
    }
    return file;
}

// Tells a key with an empty value from an absent one; Value returns an empty string for both.
bool DesktopFile::Has(const std::string& group, const std::string& key) const {
    auto g = groups_.find(group);
    return g != groups_.end() && g->second.count(key) > 0;
}

std::string DesktopFile::Value(const std::string& group, const std::string& key) const {
    auto g = groups_.find(group);
    if (g == groups_.end()) return std::string();
    auto k = g->second.find(key);
    return k == g->second.end() ? std::string() : UnescapeString(k->second);
}

// Items are separated on the raw text and unescaped one by one afterwards: "a\;b;c" gives "a;b"
// and "c".
std::vector<std::string> DesktopFile::List(const std::string& group, const std::string& key) const {
    auto g = groups_.find(group);
    if (g == groups_.end() || !g->second.count(key)) return {};
    const std::string& raw = g->second.at(key);
    std::vector<std::string> items;
    std::string item;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == ';') {
            item += ';';
            ++i;
        } else if (raw[i] == ';') {
            items.push_back(UnescapeString(item));
            item.clear();
        } else {
            item += raw[i];
        }
    }
    // A closing ";" adds no empty item: "a;b;" gives two items, while "a;;b" gives three with an
    // empty one in the middle.
    if (!item.empty()) items.push_back(UnescapeString(item));
    return items;
}

std::string UnescapeString(const std::string& value) {
    // The escapes and what each stands for: \s \n \t \r \\.
    static const std::string Codes = "sntr\\", Meanings = " \n\t\r\\";
    std::string result;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // The position in Codes is also the position in Meanings, so both strings must keep the
        // same order: "\t" finds "t" at 2, and Meanings[2] is the tab. A backslash at the very end
        // has no code and is kept.
        std::size_t code = i + 1 < value.size() && value[i] == '\\' ? Codes.find(value[i + 1]) : std::string::npos;
        if (code == std::string::npos) {
            result += value[i];  // any other backslash stays as it is
            continue;
        }
        result += Meanings[code];
        // Skipping the code character keeps an escaped backslash from starting another escape:
        // "\\n" becomes a backslash and an "n", not a line break.
        ++i;
    }
    return result;
}

// Quoted and bare parts that touch build one argument: a"b c"d becomes "ab cd". After a false
// result args may hold the arguments completed before the fault.
bool SplitExec(const std::string& exec, std::vector<std::string>& args) {
    args.clear();
    std::string arg;
    // Set by a quote as well as by a character, so that "" yields an empty argument while a run of
    // blanks yields none.
    bool inArg = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        char c = exec[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inArg) args.push_back(arg);
            arg.clear();
            inArg = false;
            continue;
        }
        inArg = true;
        if (c == '"') {
            // Starts behind the opening quote and leaves i on the closing one, which the outer
            // loop then steps over.
            for (++i;; ++i) {
                if (i >= exec.size()) return false;
                if (exec[i] == '"') break;
                if (exec[i] == '\\' && i + 1 < exec.size() &&
                    (exec[i + 1] == '"' || exec[i + 1] == '`' || exec[i + 1] == '$' || exec[i + 1] == '\\'))
                    ++i;
                arg += exec[i];
            }
        } else if (c == '\'') {
            std::size_t close = exec.find('\'', i + 1);
            if (close == std::string::npos) return false;
            arg += exec.substr(i + 1, close - i - 1);
            i = close;
        } else if (c == '\\') {
            if (++i >= exec.size()) return false;
            arg += exec[i];
        } else {
            arg += c;
        }
    }
    if (inArg) args.push_back(arg);
    return true;
}

bool ExpandFieldCodes(const std::vector<std::string>& args, const std::vector<std::string>& files,
                      const EntryFacts& facts, std::vector<std::string>& out) {
    out.clear();
    // The program must be there before any expansion, since the checks below for n == 0 rely on a
    // first argument.
    if (args.empty() || args[0].empty()) return false;
    for (std::size_t n = 0; n < args.size(); ++n) {
        const std::string& arg = args[n];
        // Codes that stand for a list, or for nothing, only as a whole argument.
        if (arg.size() == 2 && arg[0] == '%' && n > 0) {
            char code = arg[1];
            if (code == 'F' || code == 'U') {
                out.insert(out.end(), files.begin(), files.end());
                continue;
            }
            // Without files a lone "%f" disappears, but "--file=%f" stays as "--file=".
            if ((code == 'f' || code == 'u') && files.empty()) continue;
            if (code == 'i') {
                if (!facts.icon.empty()) {
                    out.push_back("--icon");
                    out.push_back(facts.icon);
                }
                continue;
            }
        }
        std::string value;
        bool dropped = false;
        for (std::size_t i = 0; i < arg.size(); ++i) {
            // A "%" that ends the argument has no code after it and is copied as it is.
            if (arg[i] != '%' || i + 1 == arg.size()) {
                value += arg[i];
                continue;
            }
            char code = arg[++i];
            if (IsFileCode(code)) {
                if (n == 0) return false;  // the program is never a document
                // Inside a longer argument "%F" and "%U" also give the first file alone, because a
                // list cannot be part of one argument.
                if (!files.empty()) value += files[0];
            } else if (code == '%') {
                value += '%';
            } else if (code == 'c') {
                value += facts.name;
            } else if (code == 'k') {
                value += facts.location;
            } else if (arg.size() == 2) {
                dropped = true;  // a lone deprecated or unknown code is no argument at all
            }
        }
        // Catches a program that expands to nothing, such as "%c" with an empty name.
        if (n == 0 && value.empty()) return false;
        if (!dropped) out.push_back(value);
    }
    return true;
}

std::string StoredCommandOf(const std::string& exec, const EntryFacts& facts) {
    std::vector<std::string> split, args;
    if (!SplitExec(exec, split)) return std::string();
    // A mark already present in the Exec line would later be taken for the document, so such a
    // line is refused.
    for (const std::string& a : split)
        if (a.find(FileMark) != std::string::npos) return std::string();
    if (!ExpandFieldCodes(split, {std::string(1, FileMark)}, facts, args)) return std::string();
    std::string command;
    bool takesFile = false;
    for (const std::string& a : args) {
        if (a.find('"') != std::string::npos) return std::string();
        // "%%1" expands to a literal "%1", which a later launch would replace by the document;
        // "100%" passes, as no digit follows.
        for (std::size_t i = 0; i + 1 < a.size(); ++i)
            if (a[i] == '%' && std::isdigit(static_cast<unsigned char>(a[i + 1]))) return std::string();
        // An empty argument has to be written as "", or it would be lost when the command is split
        // again.
        bool quote = a.empty();
        std::string piece;
        for (char c : a) {
            // The cast keeps UTF-8 bytes, negative where char is signed, from counting as blanks.
            // The mark lies below the space too but asks for no quotes: ReaderArguments splits the
            // command before it fills in the path.
            if (static_cast<unsigned char>(c) <= ' ' && c != FileMark) quote = true;
            if (c == FileMark) {
                piece += "%1";
                takesFile = true;
            } else {
                piece += c;
            }
        }
        if (!command.empty()) command += ' ';
        command += quote ? "\"" + piece + "\"" : piece;
    }
    // The program and one document argument give, for "viewer --open %U", the command "viewer
    // --open %1"; without a file code the result is empty.
    return takesFile ? command : std::string();
}

}  // namespace desktop_entry
