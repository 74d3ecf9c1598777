// A stand-in PDF reader for the Wine tests. It appends to a log what it was
// started with and what it found, stays alive for a while, and exits:
//
//   start <TAB> pid
//   cmdline <TAB> its whole command line
//   arg <TAB> its first argument (empty when it had none)
//   exists <TAB> 1 when the file named by that argument existed at start, else 0
//   gate <TAB> opened | timeout        (only when a gate file is set)
//   end <TAB> pid <TAB> 1 when the file still existed just before exit, else 0
//
// Environment:
//   VELTRUM_TESTREADER_LOG    log file (default testreader.log beside the program)
//   VELTRUM_TESTREADER_SLEEP  milliseconds to stay alive (default 0)
//   VELTRUM_TESTREADER_GATE   a file to wait for (at most 60 s) before ending,
//                             so a test can decide when the reader ends
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string Env(const char* name) {
    char buffer[4096];
    DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

bool Exists(const std::string& path) {
    return !path.empty() && GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void Append(const std::string& log, const std::string& text) {
    // Opened per write so a test may read the log while the reader sleeps.
    HANDLE file = CreateFileA(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

std::string DefaultLog() {
    char buffer[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    std::string path(buffer, n < MAX_PATH ? n : 0);
    std::size_t slash = path.find_last_of("\\/");
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "testreader.log";
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    std::string log = Env("VELTRUM_TESTREADER_LOG");
    if (log.empty()) log = DefaultLog();
    std::string pid = std::to_string(GetCurrentProcessId());
    std::string arg = __argc > 1 ? __argv[1] : "";

    Append(log, "start\t" + pid + "\ncmdline\t" + GetCommandLineA() + "\narg\t" + arg + "\nexists\t" +
                    (Exists(arg) ? "1" : "0") + "\n");

    std::string sleep = Env("VELTRUM_TESTREADER_SLEEP");
    if (!sleep.empty()) Sleep(static_cast<DWORD>(std::strtoul(sleep.c_str(), nullptr, 10)));

    std::string gate = Env("VELTRUM_TESTREADER_GATE");
    if (!gate.empty()) {
        int waited = 0;
        while (!Exists(gate) && waited < 60000) {
            Sleep(50);
            waited += 50;
        }
        Append(log, std::string("gate\t") + (Exists(gate) ? "opened" : "timeout") + "\n");
    }

    Append(log, "end\t" + pid + "\t" + (Exists(arg) ? "1" : "0") + "\n");
    return 0;
}
