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

#include "main_tool/DocumentRuns.h"
#endif

#ifdef _WIN32
namespace {

int RunMainTool() {
    try {
        // A start by hand (no arguments, a dropped document, "/?") gets an
        // answer; Explorer's verbs go straight to the run.
        program_start::StartProgram();
    } catch (const Exception& e) {
        platform::ShowException(e.Message(), settings::AppCaption);
    } catch (...) {
        platform::ShowException(std::string(), settings::AppCaption);
    }
    return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return RunMainTool(); }
#else
int main(int argc, char** argv) {
    platform::PrepareHeap();
    platform::SetArguments(argc, argv);
    // Each document in its own guarded run; the status tells scripts what was
    // written (DocumentRuns.cpp).
    return document_runs::RunCommandLine(platform::CommandLineArguments(), std::cout, std::cerr);
}
#endif
