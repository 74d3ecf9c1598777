/*
 * Builds the usage text from the table of options and checks the Linux arguments before a run. The
 * text is assembled once, on first need, and the same string then serves help, an empty command
 * line and the end of each usage error. The check walks the arguments from left to right, stepping
 * over the values of options so that they are not taken for options or documents, and stops at the
 * first argument that settles the outcome. Rules about the whole line, such as documents given in
 * two ways, are tested only after that walk.
 */
#include "main_tool/Usage.h"

#include <ostream>
#include <sstream>
#include <vector>

#include "main_tool/DocumentRuns.h"
#include "platform/Platform.h"
#include "run/RunOptions.h"

#ifndef VELTRUM_VERSION
#define VELTRUM_VERSION "unknown"
#endif

namespace {

constexpr int UsageErrorStatus = 2;

// Lines of the usage text are at most this wide; an option's text starts in
// this column.
constexpr std::size_t Width = 78;
constexpr std::size_t TextColumn = 14;

// words as lines of at most Width, the first starting at column first, the
// others indented to indent.
std::string Wrapped(const std::string& words, std::size_t first, std::size_t indent) {
    std::string text, line;
    std::size_t column = first;
    // A bracketed group ("[/print | /printto printer driver port]") stays on one line.
    std::vector<std::string> units;
    int depth = 0;
    for (const char c : words) {
        if (c == ' ' && depth == 0) {
            units.emplace_back();
            continue;
        }
        if (units.empty()) units.emplace_back();
        depth += c == '[' ? 1 : c == ']' ? -1 : 0;
        units.back() += c;
    }
    for (const std::string& word : units) {
        // Leading or doubled spaces leave empty units, which would otherwise add extra spaces.
        if (word.empty()) continue;
        // With column 14, a line of 60 characters still takes a word of 3 (14 + 60 + 1 + 3 = 78),
        // while one of 4 starts a new line. A unit wider than the line is written whole, as an
        // empty line takes whatever comes.
        if (!line.empty() && column + line.size() + 1 + word.size() > Width) {
            text += line + "\n" + std::string(indent, ' ');
            line.clear();
            column = indent;
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return text + line + "\n";
}

// One entry: the option and its values, its text beside them or, where they
// are too long, on the next line.
std::string Entry(const std::string& option, const std::string& help) {
    std::string text = "  " + option;
    // At least one space must part option and help: with the indent of 2, an option of up to 11
    // characters fits beside its text, while "document.pdf..." with 15 does not.
    if (text.size() + 1 <= TextColumn)
        return text + std::string(TextColumn - text.size(), ' ') + Wrapped(help, TextColumn, TextColumn);
    return text + "\n" + std::string(TextColumn, ' ') + Wrapped(help, TextColumn, TextColumn);
}

// The usage, written from the table of options.
std::string MakeUsage() {
    // 7 counts the spaces already written before the synopsis; 15 is the column after "Usage:
    // veltrum ".
    std::string text = "Usage: veltrum [options] document.pdf...\n       " + Wrapped(OptionSynopsis(), 7, 15);
    text += "\n" + Entry("document.pdf...",
                         "one or more PDFs, each run in turn with the same options, each output beside its "
                         "document; \"--\" ends the options");
    for (const OptionRow& row : OptionTable())
        text +=
            Entry(std::string(row.name) + (row.values > 0 ? std::string(" ") + row.value : ""), OptionHelp(row));
    text += Entry("-h, --help", "show this text");
    text += Entry("--version", "show the version");
    text += "\nOptions are case-sensitive. Settings: $XDG_CONFIG_HOME/veltrum/registry.reg\n\n";
    text += Wrapped(
        "Exit status: 0 when every output was written (warnings still go to standard error), 1 when "
        "something was not written (a refusal, an error, a question answered No), 2 for a command "
        "line veltrum cannot use.",
        0, 0);
    return text;
}

const std::string& UsageLines() {
    static const std::string text = MakeUsage();
    return text;
}

constexpr const char* VersionPrefix = "veltrum ";
constexpr const char* UnknownArgumentText = "veltrum: unknown argument \"";
constexpr const char* MissingValueText = "veltrum: a path must follow \"";
constexpr const char* MissingPrinterText = "veltrum: a printer, a driver and a port must follow \"/printto\"\n";
constexpr const char* NoDocumentText = "veltrum: no document given; name it with /in\n";
constexpr const char* InAndPathsText =
    "veltrum: name the documents either with /in (one) or as paths after the options, not both\n";
constexpr const char* OneOutputText = "veltrum: /out names the output of one document, but several are given\n";

// The line must bring its own line break, as the usage follows it directly. The status is returned
// for the caller to store in exitCode.
int UsageError(std::ostream& err, const std::string& line) {
    err << line << UsageLines();
    return UsageErrorStatus;
}

}  // namespace

std::string UsageText() { return UsageLines(); }

int OptionValueCount(const std::string& a) {
    const OptionRow* row = FindOption(a);
    return row ? row->values : -1;
}

bool CheckLinuxArguments(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                         int& exitCode) {
    // Help, version and an empty command line stop the run too, but with this 0.
    exitCode = 0;
    if (args.empty()) {
        out << UsageLines();
        return false;
    }
    bool input = false;
    bool output = false;
    bool optionsEnded = false;
    std::size_t documents = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // After "--" even "--help" or a missing file counts as a document.
        if (optionsEnded) {
            ++documents;
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        if (a == "-h" || a == "--help") {
            out << UsageLines();
            return false;
        }
        if (a == "--version") {
            out << VersionPrefix << VELTRUM_VERSION << "\n";
            return false;
        }
        // The run ignores everything after /diag.
        if (a == "/diag") return true;
        if (a == "/in" || a == "/out") {
            if (i + 1 == args.size()) {
                exitCode = UsageError(err, MissingValueText + a + "\"\n");
                return false;
            }
            if (a == "/in") input = true;
            if (a == "/out") output = true;
            ++i;  // the value, whatever it looks like
            continue;
        }
        if (a == "/printto") {
            // The three values must lie inside args: "/printto" at index 0 needs at least four
            // arguments.
            if (i + 3 >= args.size()) {
                exitCode = UsageError(err, MissingPrinterText);
                return false;
            }
            i += 3;  // printer, driver and port, whatever they look like
            continue;
        }
        // Options with values must be handled before this point, or their values would be read as
        // arguments of their own.
        if (FindOption(a)) continue;  // a flag
        if (!document_runs::IsDocumentArgument(a, platform::FileExists)) {
            exitCode = UsageError(err, UnknownArgumentText + a + "\"\n");
            return false;
        }
        ++documents;
    }
    // The first match wins: "/in a.pdf b.pdf" reports the mix of both ways, "/out o.pdf a.pdf
    // b.pdf" the single output.
    const char* error = !input && documents == 0  ? NoDocumentText
                        : input && documents > 0  ? InAndPathsText
                        : output && documents > 1 ? OneOutputText
                                                  : nullptr;
    if (error) {
        exitCode = UsageError(err, error);
        return false;
    }
    return true;
}
