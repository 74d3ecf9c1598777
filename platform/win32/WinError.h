#pragma once

// Windows error codes as the platform layer reports them: the last file
// failure, kept apart from GetLastError, and the system's text for a code.
#include <windows.h>

#include <string>

#include "platform/win32/WinString.h"

namespace platform {

// The error code of the platform layer's last failed file operation (file
// stream, replace, delete). Kept apart from GetLastError, which the unwinding
// of the exception that reports a failure may reset before a caller asks.
DWORD& LastFileFailure();

// Records GetLastError as the last file failure and returns it.
inline DWORD RecordFileFailure() {
    DWORD code = GetLastError();
    LastFileFailure() = code;
    return code;
}

// The system's text for an error code, without the line break and full stop
// that FormatMessageW puts at its end (callers build sentences around it).
inline std::string SystemErrorText(DWORD code) {
    wchar_t* text = nullptr;
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::string result;
    if (length != 0 && text) result = ToUtf8(std::wstring(text, length));
    if (text) LocalFree(text);
    while (!result.empty() && (static_cast<unsigned char>(result.back()) <= ' ' || result.back() == '.'))
        result.pop_back();
    if (result.empty()) result = "System error " + std::to_string(code);
    return result;
}

}  // namespace platform
