// Desktop entries: the file's groups and keys, the Exec line's quoting and
// field codes, and the command kept in the settings for a desktop's viewer.
#include "common/DesktopEntry.h"

#include <gtest/gtest.h>

#include "common/Pdf_util.h"

namespace {

using desktop_entry::DesktopFile;
using desktop_entry::EntryFacts;

// Parsing goes on past what it cannot use: a key before the first group and a line without "=" are
// dropped, and the groups around them still come out whole. Both line endings occur, and the
// carriage return must not end up in a value or a group's name.
TEST(DesktopFile, GroupsKeysEscapesAndLists) {
    const DesktopFile file = DesktopFile::Parse(
        "# a comment\n"
        "Stray=before any group\n"
        "[Desktop Entry]\r\n"
        "Type = Application\r\n"
        "Name=Viewer\n"
        "Name[de]=Betrachter\n"
        "Name=Second\n"
        "Exec=view\\s--title=a\\\\b %f\n"
        "Actions=Print;open\\;new;\n"
        "no equals sign here\n"
        "\n"
        "[Desktop Action Print]\n"
        "Exec=view --print %f\n");
    // Has is checked next to Value because Value gives "" for a missing key or group, which alone
    // could not be told from a key that is present but empty. "Name[de]" is looked up as a key of
    // its own, with no choice of language.
    struct Case {
        const char *group, *key;
        bool has;
        std::string value;
    } cases[] = {
        {"Desktop Entry", "Type", true, "Application"},  // blanks around "=" do not count
        {"Desktop Entry", "Name", true, "Viewer"},       // the first of a key written twice
        {"Desktop Entry", "Name[de]", true, "Betrachter"},
        {"Desktop Entry", "Exec", true, "view --title=a\\b %f"},
        {"Desktop Action Print", "Exec", true, "view --print %f"},
        {"Desktop Entry", "Stray", false, ""},
        {"Desktop Entry", "Icon", false, ""},
        {"No Such Group", "Exec", false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(file.Has(c.group, c.key), c.has) << c.group << "/" << c.key;
        EXPECT_EQ(file.Value(c.group, c.key), c.value) << c.group << "/" << c.key;
    }
    // The list is cut at plain semicolons only: "\;" becomes a semicolon within an item, and the
    // one that ends the line adds no empty item.
    EXPECT_EQ(file.List("Desktop Entry", "Actions"), (std::vector<std::string>{"Print", "open;new"}));
    // A missing key gives a list without items, not a list holding one empty string.
    EXPECT_EQ(file.List("Desktop Entry", "Icon"), std::vector<std::string>{});
}

TEST(DesktopFile, StringEscapes) {
    // An unknown escape such as "\x" keeps its backslash, and so does a lone backslash at the end,
    // so nothing of the value is lost.
    EXPECT_EQ(desktop_entry::UnescapeString("a\\sb\\tc\\\\d\\ne\\rf\\x\\"), "a b\tc\\d\ne\rf\\x\\");
}

// Splitting leaves field codes as they are; ExpandFieldCodes handles them afterwards, argument by
// argument. Quotes may start in the middle of an argument, so x"y z" is the single argument "xy
// z", and "" counts as an empty argument instead of vanishing. An open quote or a final backslash
// makes the whole line fail.
TEST(DesktopExec, QuotingRules) {
    struct Case {
        std::string exec;
        bool ok;
        std::vector<std::string> args;
    } cases[] = {
        {"evince %U", true, {"evince", "%U"}},
        {"\"/opt/My Viewer/view\"  --new \t%f", true, {"/opt/My Viewer/view", "--new", "%f"}},
        // Inside double quotes \" \` \$ \\ stand for the character; other
        // backslashes stay.
        {"view \"a \\\"b\\\" \\$HOME \\`x\\` \\\\ \\n\"", true, {"view", "a \"b\" $HOME `x` \\ \\n"}},
        {"sh -c 'exec view \"$1\"' sh %f", true, {"sh", "-c", "exec view \"$1\"", "sh", "%f"}},
        {"view a\\ b \"\" x\"y z\"", true, {"view", "a b", "", "xy z"}},
        {"view ;|&$(rm -rf x)", true, {"view", ";|&$(rm", "-rf", "x)"}},  // no shell: plain characters
        {"", true, {}},
        {"view \"unclosed %f", false, {}},
        {"view 'unclosed %f", false, {}},
        {"view \\", false, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args;
        EXPECT_EQ(desktop_entry::SplitExec(c.exec, args), c.ok) << c.exec;
        // After a failure the content of args is not promised, so only the result is checked.
        if (c.ok) {
            EXPECT_EQ(args, c.args) << c.exec;
        }
    }
}

// Codes are replaced in arguments already split, so a value with blanks, such as "/d/a b.pdf",
// stays one argument. An argument that is nothing but a code with no value disappears, while one
// with other text keeps that text: without files "%f" goes and "--x=%u" becomes "--x=". A "%i"
// with an icon turns into two arguments, "--icon" and the name.
TEST(DesktopExec, FieldCodes) {
    const std::vector<std::string> two = {"/d/a b.pdf", "/d/c.pdf"};
    const EntryFacts facts{"My Viewer", "viewer-icon", "/usr/share/applications/v.desktop"};
    struct Case {
        const char* what;
        std::vector<std::string> args, files;
        EntryFacts facts;
        bool ok;
        std::vector<std::string> result;
    } cases[] = {
        {"%f: the first file, one argument", {"v", "%f"}, two, facts, true, {"v", "/d/a b.pdf"}},
        {"%u: the same, a path for a local file", {"v", "%u"}, two, facts, true, {"v", "/d/a b.pdf"}},
        {"%F: every file", {"v", "--new", "%F"}, two, facts, true, {"v", "--new", "/d/a b.pdf", "/d/c.pdf"}},
        {"%U: every file", {"v", "%U", "-x"}, two, facts, true, {"v", "/d/a b.pdf", "/d/c.pdf", "-x"}},
        {"inside an argument", {"v", "--file=%f"}, two, facts, true, {"v", "--file=/d/a b.pdf"}},
        {"%i %c %k",
         {"v", "%i", "%c", "%k"},
         two,
         facts,
         true,
         {"v", "--icon", "viewer-icon", "My Viewer", "/usr/share/applications/v.desktop"}},
        {"%i without an icon", {"v", "%i", "%f"}, two, EntryFacts{"n", "", "k"}, true, {"v", "/d/a b.pdf"}},
        {"deprecated codes go", {"v", "%d", "%D", "%n", "%N", "%v", "%m", "%f"}, two, facts, true, {"v", "/d/a b.pdf"}},
        {"unknown codes go", {"v", "%x", "a%xb", "%f"}, two, facts, true, {"v", "ab", "/d/a b.pdf"}},
        {"%% and a lone %", {"v", "100%%", "%", "%f"}, two, facts, true, {"v", "100%", "%", "/d/a b.pdf"}},
        {"no files", {"v", "%f", "%F", "%U", "--x=%u"}, {}, facts, true, {"v", "--x="}},
        {"values are never read again",
         {"v", "%f", "%c"},
         {"/d/%F %c.pdf"},
         EntryFacts{"%f", "", ""},
         true,
         {"v", "/d/%F %c.pdf", "%f"}},
        {"the program is no document", {"%f", "x"}, two, facts, false, {}},
        {"the program is no field code", {"%c", "x"}, two, EntryFacts{"", "", ""}, false, {}},
        {"no program", {}, two, facts, false, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> out;
        EXPECT_EQ(desktop_entry::ExpandFieldCodes(c.args, c.files, c.facts, out), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(out, c.result) << c.what;
        }
    }
}

// The entry's name and path are written into the stored command at once, and only the document
// stays open, as %1. An argument with blanks is quoted as a whole: --title=%c becomes "--title=My
// Viewer" with the quotes around the option too.
TEST(DesktopExec, StoredCommandStartsWhatTheEntrySays) {
    // The icon is empty, so "%i" adds nothing here, and "view %i %c" is refused for lack of a
    // place for the document.
    const EntryFacts facts{"My Viewer", "", "/usr/share/applications/v.desktop"};
    struct Case {
        std::string exec, command;  // command empty: the entry cannot be kept
    } cases[] = {
        {"evince %U", "evince %1"},
        {"\"/opt/My Viewer/view\" --new-window %f", "\"/opt/My Viewer/view\" --new-window %1"},
        {"view --title=%c --from=%k %f", "view \"--title=My Viewer\" --from=/usr/share/applications/v.desktop %1"},
        {"view \"a\tb\" \"\" %f", "view \"a\tb\" \"\" %1"},
        {"view --file=%u", "view --file=%1"},
        {"view %f %f", "view %1 %1"},
        {"/usr/bin/flatpak run --file-forwarding org.x.View @@ %f @@",
         "/usr/bin/flatpak run --file-forwarding org.x.View @@ %1 @@"},
        // What the settings' form cannot carry, or what opens no document.
        {"view", ""},
        {"view %i %c", ""},
        {"view \"say \\\"hi\\\"\" %f", ""},  // a double quote inside an argument
        {"view --page=%%1 %f", ""},          // would be read as the placeholder
        {"view --x=%%2 %f", ""},             // would be read as a printer's placeholder
        {"view \"unclosed %f", ""},
        {"%f", ""},
        {std::string("view \x01 %f"), ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        std::string command = desktop_entry::StoredCommandOf(c.exec, facts);
        EXPECT_EQ(command, c.command) << c.exec;
        // A refused entry has no command to start, so the comparison below does not apply to it.
        if (command.empty()) continue;
        // Started as every stored command is, it gets the same arguments as
        // the desktop would give it for the document.
        std::vector<std::string> split, expected;
        // Both steps must succeed before expected means anything, hence ASSERT, which leaves the
        // test at once.
        ASSERT_TRUE(desktop_entry::SplitExec(c.exec, split));
        // The document's name holds a blank, double quotes and "%1" itself: it must arrive as one
        // unchanged argument, which fails if the path is put in before the command is split or if
        // the result is searched for placeholders again.
        ASSERT_TRUE(desktop_entry::ExpandFieldCodes(split, {"/d/my \"doc\" %1.pdf"}, facts, expected));
        // For "view %f %f" the stored form is "view %1 %1", and both ways must give "view"
        // followed by the path twice.
        EXPECT_EQ(ReaderArguments(command, "/d/my \"doc\" %1.pdf"), expected) << c.exec;
    }
}

}  // namespace
