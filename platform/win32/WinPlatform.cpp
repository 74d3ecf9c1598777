// The operating-system services on Windows. Paths and texts arrive as UTF-8
// and reach the wide (UTF-16) Windows API through WinString.h, so any file
// name works, whatever the system code page.
#include "platform/Platform.h"

#include <windows.h>
#include <shellapi.h>

#include <cwchar>
#include <vector>

#include "platform/CommandLine.h"
#include "platform/Exception.h"
#include "platform/win32/WinError.h"
#include "platform/win32/WinString.h"

// windows.h maps these names to its own functions; ours are the platform's.
#undef MessageBox
#undef DeleteFile
#undef ReplaceFile

namespace platform {

namespace {
int problems = 0;
MessageBoxObserver observer;

// Windows quoting of one argument, as the C runtime splits it again:
// backslashes are literal except before a double quote.
std::string QuoteArgument(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') quoted.append(backslashes * 2 + 1, '\\');
        else quoted.append(backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}
}  // namespace

void SetArguments(int, char**) {}

void PrepareHeap() {}

void SetMessageBoxObserver(MessageBoxObserver newObserver) { observer = std::move(newObserver); }

void MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    unsigned icon = flags & 0xF0;
    if (icon == MbIconError || icon == MbIconWarning) ++problems;
    if (observer) observer(text, caption, flags);
    ::MessageBoxW(nullptr, ToWStr(text).c_str(), ToWStr(caption).c_str(), flags);
}

void SetQuestionResponder(QuestionResponder) {}

bool AskYesNo(const std::string& text, const std::string& caption, unsigned flags) {
    flags |= MbYesNo;
    if (observer) observer(text, caption, flags);
    bool yes = ::MessageBoxW(nullptr, ToWStr(text).c_str(), ToWStr(caption).c_str(), flags) == IDYES;
    unsigned icon = flags & 0xF0;
    if (!yes && (icon == MbIconError || icon == MbIconWarning)) ++problems;
    return yes;
}

void ShowException(const std::string& message, const std::string& caption) {
    std::string text = message;
    if (!text.empty() && text.back() != '.') text += '.';
    MessageBox(text, caption, MbOk | MbIconError);
}

int ProblemsReported() { return problems; }

std::string TempDirectory() {
    // The usual answer fits MAX_PATH; a longer one is fetched whole rather
    // than cut, so the output never lands in an unintended folder.
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    DWORD length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length >= buffer.size()) {
        buffer.resize(length + 1);
        length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    }
    if (length == 0 || length >= buffer.size())
        throw Exception("Cannot determine the temporary folder. " + SystemErrorText(GetLastError()));
    return ToUtf8(std::wstring(buffer.data(), length));
}

std::string ExecutablePath() {
    // The length is only known once the path fits: a cut one fills the buffer.
    std::vector<wchar_t> buffer(MAX_PATH);
    while (true) {
        DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return std::string();
        if (length < buffer.size()) return ToUtf8(std::wstring(buffer.data(), length));
        if (buffer.size() >= 0x10000) return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

bool IsPathDelimiter(char c) { return c == '\\' || c == ':'; }

std::string ExtractFilePath(const std::string& path) {
    for (std::size_t i = path.size(); i > 0; --i)
        if (IsPathDelimiter(path[i - 1])) return path.substr(0, i);
    return std::string();
}

bool FileExists(const std::string& path) {
    // A test, not an operation: it leaves the last error of the caller's
    // failed operation in place for its message.
    DWORD saved = GetLastError();
    DWORD attributes = GetFileAttributesW(ToWStr(path).c_str());
    SetLastError(saved);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool DeleteFile(const std::string& path) {
    if (::DeleteFileW(ToWStr(path).c_str())) return true;
    RecordFileFailure();
    return false;
}

bool ReplaceFile(const std::string& source, const std::string& target, bool keepOrder) {
    (void)keepOrder;  // NTFS has no such ordering to keep
    std::wstring from = ToWStr(source);
    std::wstring to = ToWStr(target);
    // An existing target keeps its ACL, attributes and creation time; a move
    // would give the new file those of the temporary one.
    DWORD attributes = GetFileAttributesW(to.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        // Given to the new file first as well, for systems whose ReplaceFileW
        // only renames.
        SetFileAttributesW(from.c_str(), attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                                       FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED));
        if (::ReplaceFileW(to.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
            return true;
        DWORD code = GetLastError();
        // Another process took the target away meanwhile: then it is a move.
        if (code != ERROR_FILE_NOT_FOUND || GetFileAttributesW(to.c_str()) != INVALID_FILE_ATTRIBUTES) {
            SetLastError(code);
            RecordFileFailure();
            return false;
        }
    }
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    RecordFileFailure();
    return false;
}

// Windows lets a replaced file's cached pages go as it closes the file.
void ForgetCachedData(const std::string&) {}

unsigned long ProcessId() { return GetCurrentProcessId(); }

std::vector<std::string> CommandLineArguments() {
    std::vector<std::string> args = SplitCommandLine(ToUtf8(GetCommandLineW()));
    if (!args.empty()) args.erase(args.begin());
    return args;
}

void ProcessMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

bool StartProcess(const std::string& commandLine, Process& process) {
    // CreateProcessW may write into the command line, so it gets a copy.
    std::wstring wide = ToWStr(commandLine);
    std::vector<wchar_t> command(wide.begin(), wide.end());
    command.push_back(L'\0');
    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info;
    ZeroMemory(&info, sizeof info);
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return false;
    process.handle = reinterpret_cast<intptr_t>(info.hProcess);
    process.thread = reinterpret_cast<intptr_t>(info.hThread);
    return true;
}

bool StartProcessArgs(const std::vector<std::string>& args, Process& process) {
    if (args.empty() || args[0].empty()) return false;
    std::string commandLine;
    for (const std::string& arg : args) {
        if (!commandLine.empty()) commandLine += ' ';
        commandLine += QuoteArgument(arg);
    }
    return StartProcess(commandLine, process);
}

bool WaitTimedOut(const Process& process, unsigned timeoutMs) {
    return WaitForSingleObject(reinterpret_cast<HANDLE>(process.handle), timeoutMs) == WAIT_TIMEOUT;
}

void CloseThreadHandle(Process& process) {
    if (process.thread) CloseHandle(reinterpret_cast<HANDLE>(process.thread));
    process.thread = 0;
}

void CloseProcessHandle(Process& process) {
    if (process.handle) CloseHandle(reinterpret_cast<HANDLE>(process.handle));
    process.handle = 0;
}

void ShellOpen(const std::string& path, intptr_t ownerWindow) {
    ShellExecuteW(reinterpret_cast<HWND>(ownerWindow), nullptr, ToWStr(path).c_str(), nullptr, nullptr, SW_SHOW);
}

std::string ProgramDescription(const std::string& path) {
    const std::wstring wide = ToWStr(path);
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(wide.c_str(), &ignored);
    if (size == 0) return std::string();
    std::vector<BYTE> data(size);
    if (!GetFileVersionInfoW(wide.c_str(), 0, size, data.data())) return std::string();
    struct Translation {
        WORD language;
        WORD codePage;
    }* translations = nullptr;
    UINT length = 0;
    std::vector<std::wstring> blocks;
    if (VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &length))
        for (UINT i = 0; i < length / sizeof(Translation); ++i) {
            wchar_t block[64];
            swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\FileDescription", translations[i].language,
                     translations[i].codePage);
            blocks.push_back(block);
        }
    // Resources that name no translation are most often US English, Unicode.
    blocks.push_back(L"\\StringFileInfo\\040904b0\\FileDescription");
    for (const std::wstring& block : blocks) {
        wchar_t* text = nullptr;
        if (VerQueryValueW(data.data(), block.c_str(), reinterpret_cast<void**>(&text), &length) && text && *text)
            return ToUtf8(text);
    }
    return std::string();
}

std::size_t PathUnits(const std::string& text) {
    std::size_t units = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) ++units;  // each character once
        if (c >= 0xF0) ++units;           // outside the basic plane: two units
    }
    return units;
}

}  // namespace platform
