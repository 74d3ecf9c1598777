// The file stream over Windows file handles and the wide API: others may read
// an input but not change it, and transfers go in pieces of at most 1 GiB.
#include "platform/FileStream.h"

#include <windows.h>

#include "platform/Exception.h"
#include "platform/win32/WinError.h"
#include "platform/win32/WinString.h"

namespace {

HANDLE Handle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// ReadFile and WriteFile take at most 4 GiB - 1 per call.
constexpr int64_t MaxTransfer = 0x40000000;

}  // namespace

// One code per thread, so a failure on one thread does not replace what another is about to
// report. Successful operations do not reset it.
DWORD& platform::LastFileFailure() {
    static thread_local DWORD code = 0;
    return code;
}

FileStream::FileStream(const std::string& path, Mode mode) : handle_(0) {
    HANDLE file;
    // CreateNew fails when the file exists, while the remaining mode empties an existing one. Both
    // open without any sharing.
    if (mode == OpenRead)
        // Others may read the input but not change it while the run holds it.
        file = CreateFileW(platform::ToWStr(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    else
        file = CreateFileW(platform::ToWStr(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           mode == CreateNew ? CREATE_NEW : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // Taken first, before building the message makes calls that may change GetLastError.
        DWORD code = platform::RecordFileFailure();
        const char* pattern = mode == OpenRead ? "Cannot open file \"%s\". " : "Cannot create file \"%s\". ";
        std::string message = FormatMessageText(pattern, path) + platform::SystemErrorText(code);
        // Puts the code back for callers that ask GetLastError.
        SetLastError(code);
        throw Exception(message);
    }
    handle_ = reinterpret_cast<intptr_t>(file);
}

FileStream::~FileStream() {
    // Zero means no file is held, as while InputFile::CopyInto has closed the handle for the
    // system's copy.
    if (handle_) CloseHandle(Handle(handle_));
}

int64_t FileStream::Size() {
    LARGE_INTEGER size;
    // A failed query looks like an empty file and is not recorded.
    if (!GetFileSizeEx(Handle(handle_), &size)) return 0;
    return size.QuadPart;
}

int64_t FileStream::Read(void* data, int64_t count) {
    int64_t done = 0;
    char* p = static_cast<char*>(data);
    while (done < count) {
        // A count of 2.5 GiB goes as pieces of 1, 1 and 0.5 GiB.
        DWORD want = static_cast<DWORD>(count - done < MaxTransfer ? count - done : MaxTransfer);
        DWORD got = 0;
        if (!ReadFile(Handle(handle_), p + done, want, &got, nullptr)) {
            platform::RecordFileFailure();
            break;
        }
        // End of file: the count comes back short, but no failure is recorded. Only a failed
        // ReadFile sets LastFileFailure.
        if (got == 0) break;
        done += got;
    }
    return done;
}

int64_t FileStream::Write(const void* data, int64_t count) {
    int64_t done = 0;
    const char* p = static_cast<const char*>(data);
    while (done < count) {
        DWORD want = static_cast<DWORD>(count - done < MaxTransfer ? count - done : MaxTransfer);
        DWORD put = 0;
        // A write that reports success but puts nothing also ends the loop, which would otherwise
        // never advance. The caller sees a failure as a result below count.
        if (!WriteFile(Handle(handle_), p + done, want, &put, nullptr) || put == 0) {
            platform::RecordFileFailure();
            break;
        }
        done += put;
    }
    return done;
}

// Writes at a given offset instead of the file pointer. On a synchronous handle like this one the
// system still moves the pointer, so a later Write continues after these bytes.
int64_t FileStream::WriteAt(int64_t offset, const void* data, int64_t count) {
    int64_t done = 0;
    const char* p = static_cast<const char*>(data);
    while (done < count) {
        DWORD want = static_cast<DWORD>(count - done < MaxTransfer ? count - done : MaxTransfer);
        OVERLAPPED at = {};
        // The offset is split into two 32-bit halves: 5 GiB (0x140000000) gives Offset 0x40000000
        // and OffsetHigh 1. Adding done moves each further piece along.
        at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset + done) & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset + done) >> 32);
        DWORD put = 0;
        if (!WriteFile(Handle(handle_), p + done, want, &put, &at) || put == 0) {
            platform::RecordFileFailure();
            break;
        }
        done += put;
    }
    return done;
}

bool FileStream::Flush() {
    // Waits until the system has written its buffered data for this file to the device.
    if (FlushFileBuffers(Handle(handle_))) return true;
    platform::RecordFileFailure();
    return false;
}

// Describes the calling thread's last recorded failure, which may come from another stream or from
// a delete or replace. Ask before the next operation fails.
std::string FileStream::LastErrorText() { return platform::SystemErrorText(platform::LastFileFailure()); }
