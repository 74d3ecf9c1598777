// The Windows program's start by hand: no arguments, a dropped document, "/?".
#include "main_tool/ProgramStart.h"

#include "common/Settings.h"
#include "platform/Platform.h"
#include "run/PdfText.h"
#include "run/RunOptions.h"

#ifndef VELTRUM_VERSION
#define VELTRUM_VERSION "unknown"
#endif

namespace program_start {

namespace {

constexpr const char* UsageOption = "/?";

}  // namespace

Start Interpret(std::vector<std::string>& args, const std::function<bool(const std::string&)>& fileExists) {
    if (args.empty()) return Start::About;
    // "/?" as an option, not as the value of one.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (const OptionRow* row = FindOption(args[i]))
            i += static_cast<std::size_t>(row->values);
        else if (args[i] == UsageOption) return Start::Usage;
    }
    // A document dropped on the program: viewed as a double-click would.
    if (args.size() == 1 && args[0].rfind('/', 0) != 0 && fileExists(args[0])) args = {"/in", args[0], "/tempexec"};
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
    std::string text = OptionSynopsis() + "\n\n";
    for (const OptionRow& row : OptionTable())
        text += std::string(row.name) + (row.values > 0 ? std::string(" ") + row.value : "") + "\t" +
                OptionHelp(row) + "\n";
    return text +
           "\nveltrum document.pdf\tthe same as /in document.pdf /tempexec\n\n"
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
