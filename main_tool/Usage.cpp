#include "main_tool/Usage.h"

#include <ostream>

#include "platform/Platform.h"
#include "main_tool/DocumentRuns.h"

#ifndef VELTRUM_VERSION
#define VELTRUM_VERSION "unknown"
#endif

namespace {

constexpr int UsageErrorStatus = 2;

constexpr const char* UsageLines =
    "Usage: veltrum [options] document.pdf...\n"
    "       veltrum /in document.pdf [/out output.pdf] [/overwrite] [/tempexec] [/noother] [/compact]\n"
    "               [/redirect] [/print | /printto printer driver port] [/diag]\n"
    "\n"
    "  document.pdf...\n"
    "              one or more PDFs, each run in turn with the same options,\n"
    "              each output beside its document; \"--\" ends the options\n"
    "  /in path    the PDF to read\n"
    "  /out path   where to write the result (one document only); without it the\n"
    "              result goes beside the input, with _NoImg before the extension\n"
    "  /overwrite  replace an existing output file\n"
    "  /tempexec   write the result to the temporary folder, open it in your PDF\n"
    "              viewer (the desktop's choice for PDF files) and delete it once\n"
    "              the viewer is done with it\n"
    "  /noother    replace images by nothing (renamed in place, same length)\n"
    "  /compact    write a small copy instead: every object but the images kept\n"
    "              as it is, the images' data left out (with any replacement);\n"
    "              signatures of a signed document no longer verify in it\n"
    "  /redirect   open the document itself, untouched, in your PDF reader\n"
    "  /print      print the document (with /tempexec its no-images version)\n"
    "              with your PDF viewer's print action, else with lp (CUPS)\n"
    "  /printto printer driver port\n"
    "              the same with lp on the printer named\n"
    "  /diag       refresh the stored command of your PDF reader, nothing else\n"
    "  -h, --help  show this text\n"
    "  --version   show the version\n"
    "\n"
    "Options are case-sensitive. Settings: $XDG_CONFIG_HOME/veltrum/registry.reg\n"
    "\n"
    "Exit status: 0 when every output was written (warnings still go to standard\n"
    "error), 1 when something was not written (a refusal, an error, a question\n"
    "answered No), 2 for a command line veltrum cannot use.\n";

constexpr const char* VersionPrefix = "veltrum ";
constexpr const char* UnknownArgumentText = "veltrum: unknown argument \"";
constexpr const char* MissingValueText = "veltrum: a path must follow \"";
constexpr const char* MissingPrinterText = "veltrum: a printer, a driver and a port must follow \"/printto\"\n";
constexpr const char* NoDocumentText = "veltrum: no document given; name it with /in\n";
constexpr const char* InAndPathsText =
    "veltrum: name the documents either with /in (one) or as paths after the options, not both\n";
constexpr const char* OneOutputText = "veltrum: /out names the output of one document, but several are given\n";

bool IsFlag(const std::string& a) {
    return a == "/overwrite" || a == "/tempexec" || a == "/noother" || a == "/compact" || a == "/redirect" ||
           a == "/print";
}

int UsageError(std::ostream& err, const std::string& line) {
    err << line << UsageLines;
    return UsageErrorStatus;
}

}  // namespace

std::string UsageText() { return UsageLines; }

int OptionValueCount(const std::string& a) {
    if (a == "/in" || a == "/out") return 1;
    if (a == "/printto") return 3;
    return IsFlag(a) || a == "/diag" ? 0 : -1;
}

bool CheckLinuxArguments(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                         int& exitCode) {
    exitCode = 0;
    if (args.empty()) {
        out << UsageLines;
        return false;
    }
    bool input = false;
    bool output = false;
    bool optionsEnded = false;
    std::size_t documents = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsEnded) {
            ++documents;
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        if (a == "-h" || a == "--help") {
            out << UsageLines;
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
            if (i + 3 >= args.size()) {
                exitCode = UsageError(err, MissingPrinterText);
                return false;
            }
            i += 3;  // printer, driver and port, whatever they look like
            continue;
        }
        if (IsFlag(a)) continue;
        if (!document_runs::IsDocumentArgument(a, platform::FileExists)) {
            exitCode = UsageError(err, UnknownArgumentText + a + "\"\n");
            return false;
        }
        ++documents;
    }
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
