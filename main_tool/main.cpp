// Entry point of veltrum: one pass over the command line inside one exception
// guard. There is no window and no message loop of the program's own.
#include "run/PdfText.h"

#include "common/Settings.h"
#include "platform/Exception.h"
#include "platform/Platform.h"

#ifdef _WIN32
#include <windows.h>

#include "main_tool/ProgramStart.h"
#else
#include <iostream>

#include "main_tool/Usage.h"
#endif

namespace {

int RunMainTool() {
    try {
#ifdef _WIN32
        // A start by hand (no arguments, a dropped document, "/?") gets an
        // answer; Explorer's verbs go straight to the run.
        program_start::StartProgram();
#else
        PdfText.ProcessCommandLine();
#endif
    } catch (const Exception& e) {
        platform::ShowException(e.Message(), settings::AppCaption);
    } catch (...) {
        platform::ShowException(std::string(), settings::AppCaption);
    }
#ifdef _WIN32
    return 0;
#else
    // Linux users expect a failed run to end with a non-zero status.
    return platform::ProblemsReported() > 0 ? 1 : 0;
#endif
}

}  // namespace

#ifdef _WIN32
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return RunMainTool(); }
#else
int main(int argc, char** argv) {
    platform::PrepareHeap();
    platform::SetArguments(argc, argv);
    int status = 0;
    if (!CheckLinuxArguments(platform::CommandLineArguments(), std::cout, std::cerr, status)) return status;
    return RunMainTool();
}
#endif
