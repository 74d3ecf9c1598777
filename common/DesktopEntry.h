#pragma once

// Desktop entries (".desktop" files) as the Linux desktops describe their
// programs: the groups and keys of a file, and the Exec line made into the
// arguments of a launch. Plain text in, plain text out: nothing here reads a
// file or starts a program, so it builds and is tested everywhere.
#include <map>
#include <string>
#include <vector>

namespace desktop_entry {

// One desktop entry file: its groups ("Desktop Entry", "Desktop Action
// print", ...) with their keys. Comments, blank lines and lines that are no
// "key=value" are passed over; of a key written twice in a group the first
// counts. Localised keys ("Name[de]") are kept under their full name.
class DesktopFile {
public:
    static DesktopFile Parse(const std::string& text);

    bool Has(const std::string& group, const std::string& key) const;
    // The value with the escapes of a string value resolved (\s \n \t \r \\);
    // empty when the key is absent.
    std::string Value(const std::string& group, const std::string& key) const;
    // A list value ("a;b;c;"): its items, "\;" standing for a ";" inside one.
    std::vector<std::string> List(const std::string& group, const std::string& key) const;

private:
    std::map<std::string, std::map<std::string, std::string>> groups_;
};

// The escapes of a string value: \s space, \n, \t, \r and \\; any other
// backslash stays as it is.
std::string UnescapeString(const std::string& value);

// Splits an Exec value (its string escapes already resolved) into arguments:
// blanks separate them; double quotes group, with \" \` \$ \\ inside them
// standing for the character; single quotes group everything up to the next
// one (as GLib, which most desktops launch through, reads them); outside
// quotes a backslash takes the next character as it is. False when a quote
// is not closed or a backslash ends the line.
bool SplitExec(const std::string& exec, std::vector<std::string>& args);

// What the field codes %c, %i and %k stand for.
struct EntryFacts {
    std::string name;      // %c: the entry's Name
    std::string icon;      // %i: "--icon" and the entry's Icon, nothing when it has none
    std::string location;  // %k: where the entry's file is
};

// The arguments of a launch on files: %f and %u become the first file (one
// argument, or part of one), %F and %U every file as an argument of its own
// (nothing when there are none), %% a "%", %c %i %k as EntryFacts says; the
// deprecated codes (%d %D %n %N %v %m) and unknown ones are left out. Values
// are never split nor read again. False when the program itself is missing
// or made of a field code.
bool ExpandFieldCodes(const std::vector<std::string>& args, const std::vector<std::string>& files,
                      const EntryFacts& facts, std::vector<std::string>& out);

// The Exec value of an entry as a command line in the form the settings keep
// ("PdfReadCmd"): the program and its arguments, each quoted where it needs
// it, "%1" standing for the document. Empty when the entry cannot open a
// document this way: its Exec is broken, takes no file, or has an argument
// that this form cannot carry (a double quote, or a "%" and a digit of its own
// that would be read as a placeholder).
std::string StoredCommandOf(const std::string& exec, const EntryFacts& facts);

}  // namespace desktop_entry
