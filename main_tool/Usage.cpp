#include "main_tool/Usage.h"

#include <ostream>

#ifndef VELTRUM_VERSION
#define VELTRUM_VERSION "unknown"
#endif

namespace {

constexpr int UsageErrorStatus = 2;

constexpr const char* UsageLines =
    "Usage: veltrum /in document.pdf [/out output.pdf] [/overwrite] [/tempexec] [/noother] [/compact]\n"
    "               [/redirect] [/print | /printto printer driver port] [/diag]\n"
    "\n"
    "  /in path    the PDF to read\n"
    "  /out path   where to write the result; without it the result goes beside\n"
    "              the input, with _NoImg before the extension\n"
    "  /overwrite  replace an existing output file\n"
    "  /tempexec   write the result to the temporary folder, open it in your PDF\n"
    "              reader and delete it once the reader is done with it\n"
    "  /noother    replace images by nothing (renamed in place, same length)\n"
    "  /compact    write a small copy instead: every object but the images kept\n"
    "              as it is, the images' data left out (with any replacement);\n"
    "              signatures of a signed document no longer verify in it\n"
    "  /redirect   open the document itself, untouched, in your PDF reader\n"
    "  /print      print the document (with /tempexec its no-images version)\n"
    "              with your PDF reader's print command\n"
    "  /printto printer driver port\n"
    "              the same on the printer named, as Explorer's printto verb\n"
    "  /diag       refresh the stored command of your PDF reader, nothing else\n"
    "  -h, --help  show this text\n"
    "  --version   show the version\n"
    "\n"
    "Options are case-sensitive. Settings: $XDG_CONFIG_HOME/veltrum/registry.reg\n";

constexpr const char* VersionPrefix = "veltrum ";
constexpr const char* UnknownArgumentText = "veltrum: unknown argument \"";
constexpr const char* MissingValueText = "veltrum: a path must follow \"";
constexpr const char* MissingPrinterText = "veltrum: a printer, a driver and a port must follow \"/printto\"\n";
constexpr const char* NoDocumentText = "veltrum: no document given; name it with /in\n";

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

bool CheckLinuxArguments(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                         int& exitCode) {
    exitCode = 0;
    if (args.empty()) {
        out << UsageLines;
        return false;
    }
    bool input = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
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
        if (!IsFlag(a)) {
            exitCode = UsageError(err, UnknownArgumentText + a + "\"\n");
            return false;
        }
    }
    if (!input) {
        exitCode = UsageError(err, NoDocumentText);
        return false;
    }
    return true;
}
