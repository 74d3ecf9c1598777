#include "main_tool/ProgramStart.h"

#include "common/Settings.h"
#include "platform/Platform.h"
#include "run/PdfText.h"

#ifndef VELTRUM_VERSION
#define VELTRUM_VERSION "unknown"
#endif

namespace program_start {

namespace {

constexpr const char* UsageOption = "/?";
constexpr const char* InOption = "/in";
constexpr const char* OutOption = "/out";
constexpr const char* TempExecOption = "/tempexec";

}  // namespace

Start Interpret(std::vector<std::string>& args, const std::function<bool(const std::string&)>& fileExists) {
    if (args.empty()) return Start::About;
    // "/?" as an option, not as the value of /in or /out.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == InOption || args[i] == OutOption) ++i;
        else if (args[i] == UsageOption) return Start::Usage;
    }
    // A document dropped on the program: viewed as a double-click would.
    if (args.size() == 1 && args[0].rfind('/', 0) != 0 && fileExists(args[0]))
        args = {InOption, args[0], TempExecOption};
    return Start::Run;
}

std::string AboutText() {
    return std::string(
               "Veltrum shows PDF documents without their pictures: it writes a copy of a document in which "
               "every image is replaced by a gray box, and can open that copy in your PDF reader.\n\n"
               "To use it, right-click a PDF file and choose \"Open no-images version\" or \"Create no-images "
               "version\", or drop a PDF file on veltrum.exe. What a double-click on a PDF file does, and which "
               "actions the right-click menu offers, is set in Veltrum Configuration (in the Start menu).\n\n"
               "Command line: veltrum /?\n\nVersion ") +
           VELTRUM_VERSION;
}

std::string UsageBoxText() {
    return "veltrum /in document.pdf [/out output.pdf] [/overwrite] [/tempexec] [/noother] [/compact] [/redirect] "
           "[/print | /printto printer driver port] [/diag]\n\n"
           "/in path\tthe PDF to read\n"
           "/out path\twhere to write the result; without it the result goes beside the input, with _NoImg "
           "before the extension\n"
           "/overwrite\treplace an existing output file\n"
           "/tempexec\twrite the result to the temporary folder, open it in your PDF reader and delete it once "
           "the reader is done with it\n"
           "/noother\treplace images by nothing\n"
           "/compact\twrite a small copy: every object but the images kept as it is, the images' data left out\n"
           "/redirect\topen the document itself, untouched, in your PDF reader\n"
           "/print\tprint the document (with /tempexec its no-images version) with your PDF reader's print "
           "command\n"
           "/printto printer driver port\tthe same on the printer named\n"
           "/diag\trefresh the stored command of your PDF reader, nothing else\n\n"
           "veltrum document.pdf\tthe same as /in document.pdf /tempexec\n\n"
           "Options are case-sensitive; quote paths that contain blanks.";
}

void StartProgram() {
    std::vector<std::string> args = platform::CommandLineArguments();
    switch (Interpret(args, platform::FileExists)) {
    case Start::About:
        platform::MessageBox(AboutText(), settings::AppCaption, platform::MbOk | platform::MbIconInformation);
        return;
    case Start::Usage:
        platform::MessageBox(UsageBoxText(), settings::AppCaption, platform::MbOk | platform::MbIconInformation);
        return;
    case Start::Run:
        PdfText.ProcessArguments(args);
        return;
    }
}

}  // namespace program_start
