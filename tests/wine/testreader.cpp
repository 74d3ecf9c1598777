// A stand-in PDF reader for the Wine tests. It appends to a log what it was
// started with and what it found, stays alive for a while, and exits:
//
//   start <TAB> pid
//   cmdline <TAB> its whole command line
//   arg <TAB> its first argument (empty when it had none)
//   exists <TAB> 1 when the file named by that argument existed at start, else 0
//   copy <TAB> 1 when the file was copied, else 0   (only when a copy file is set)
//   gate <TAB> opened | timeout        (only when a gate file is set)
//   open <TAB> pid <TAB> size of the file, -1 when it could not be opened
//                                      (modes hold and peek)
//   close <TAB> pid                    (modes hold and peek)
//   handover <TAB> pid <TAB> pid of the second process   (mode handover)
//   end <TAB> pid <TAB> 1 when the file still existed just before exit, else 0
//
// Environment:
//   VELTRUM_TESTREADER_LOG    log file (default testreader.log beside the program)
//   VELTRUM_TESTREADER_SLEEP  milliseconds to stay alive (default 0)
//   VELTRUM_TESTREADER_COPY   a file to copy the document to at start, so that
//                             a test can look at what the reader was given
//                             once it is gone
//   VELTRUM_TESTREADER_GATE   a file to wait for (at most 60 s) before ending,
//                             so a test can decide when the reader ends
//   VELTRUM_TESTREADER_MODE   how the reader treats the document:
//     (empty)   never opens it
//     hold      opens it at start and keeps it open until it ends (a reader
//               showing the document)
//     peek      opens it, reads it whole and closes it at once, then goes on
//     handover  starts a copy of itself in mode hold on the same document and
//               ends at once, ignoring sleep and gate, which the copy obeys
//               (a reader handing the document to its running instance)
//   VELTRUM_TESTREADER_CLASSIC=1  a reader built on the classic path
//                             functions: it cannot open a path of MAX_PATH
//                             characters or more (open logs -1)
//   VELTRUM_TESTREADER_DELAY  milliseconds to wait before opening the document
//                             (the copy of a hand-over gets
//                             VELTRUM_TESTREADER_HANDOVER_DELAY, default 1000)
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
    // Wine appends by writing at the size it last saw, so two readers
    // appending at once can write over each other's lines: one at a time.
    static HANDLE lock = CreateMutexA(nullptr, FALSE, "Local\\veltrum_testreader_log");
    DWORD locked = lock ? WaitForSingleObject(lock, 30000) : WAIT_FAILED;
    // Opened per write so a test may read the log while the reader sleeps.
    HANDLE file = CreateFileA(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        CloseHandle(file);
    }
    if (locked == WAIT_OBJECT_0 || locked == WAIT_ABANDONED) ReleaseMutex(lock);
}

std::string DefaultLog() {
    char buffer[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    std::string path(buffer, n < MAX_PATH ? n : 0);
    std::size_t slash = path.find_last_of("\\/");
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "testreader.log";
}

// Starts this program again on arg in mode hold; the pid of the copy, 0 when
// it could not be started.
DWORD HandOver(const std::string& arg) {
    std::string delay = Env("VELTRUM_TESTREADER_HANDOVER_DELAY");
    SetEnvironmentVariableA("VELTRUM_TESTREADER_MODE", "hold");
    SetEnvironmentVariableA("VELTRUM_TESTREADER_DELAY", delay.empty() ? "1000" : delay.c_str());
    char self[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return 0;
    std::string command = "\"" + std::string(self, n) + "\" \"" + arg + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return 0;
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return info.dwProcessId;
}

// Opens the document as a reader would (others may read it too); logs the
// size seen.
HANDLE OpenDocument(const std::string& log, const std::string& pid, const std::string& arg) {
    // Wine's own functions take longer paths; a classic reader's buffers do not.
    if (Env("VELTRUM_TESTREADER_CLASSIC") == "1" && arg.size() >= MAX_PATH) {
        Append(log, "open\t" + pid + "\t-1\n");
        return INVALID_HANDLE_VALUE;
    }
    HANDLE file = CreateFileA(arg.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    LARGE_INTEGER size = {};
    if (file != INVALID_HANDLE_VALUE && !GetFileSizeEx(file, &size)) size.QuadPart = -1;
    Append(log, "open\t" + pid + "\t" +
                    (file == INVALID_HANDLE_VALUE ? std::string("-1") : std::to_string(size.QuadPart)) + "\n");
    return file;
}

void CloseDocument(const std::string& log, const std::string& pid, HANDLE& file) {
    if (file == INVALID_HANDLE_VALUE) return;
    CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
    Append(log, "close\t" + pid + "\n");
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    std::string log = Env("VELTRUM_TESTREADER_LOG");
    if (log.empty()) log = DefaultLog();
    std::string pid = std::to_string(GetCurrentProcessId());
    std::string arg = __argc > 1 ? __argv[1] : "";

    std::string mode = Env("VELTRUM_TESTREADER_MODE");
    std::string delay = Env("VELTRUM_TESTREADER_DELAY");
    if (!delay.empty()) Sleep(static_cast<DWORD>(std::strtoul(delay.c_str(), nullptr, 10)));

    Append(log, "start\t" + pid + "\ncmdline\t" + GetCommandLineA() + "\narg\t" + arg + "\nexists\t" +
                    (Exists(arg) ? "1" : "0") + "\n");
    std::string copy = Env("VELTRUM_TESTREADER_COPY");
    if (!copy.empty())
        Append(log, std::string("copy\t") + (CopyFileA(arg.c_str(), copy.c_str(), FALSE) ? "1" : "0") + "\n");

    if (mode == "handover") {
        Append(log, "handover\t" + pid + "\t" + std::to_string(HandOver(arg)) + "\n");
        Append(log, "end\t" + pid + "\t" + (Exists(arg) ? "1" : "0") + "\n");
        return 0;
    }
    HANDLE document = INVALID_HANDLE_VALUE;
    if (mode == "hold" || mode == "peek") document = OpenDocument(log, pid, arg);
    if (mode == "peek") {
        char buffer[65536];
        DWORD got = 0;
        while (document != INVALID_HANDLE_VALUE && ReadFile(document, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        }
        CloseDocument(log, pid, document);
    }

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

    // Looked at before closing: once closed, the document may go at any moment.
    bool stillThere = Exists(arg);
    CloseDocument(log, pid, document);
    Append(log, "end\t" + pid + "\t" + (stillThere ? "1" : "0") + "\n");
    return 0;
}
