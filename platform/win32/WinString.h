#pragma once

// The one place where Windows strings meet the rest of the programs: the
// Windows API is called with wide (UTF-16) strings, everything else holds UTF-8.
#include <windows.h>

#include <string>

namespace platform {

inline std::wstring ToWStr(const std::string& utf8) {
    if (utf8.empty()) return std::wstring();
    int count = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(count), L'\0');
    if (count > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), count);
    return wide;
}

inline std::string ToUtf8(const std::wstring& wide) {
    if (wide.empty()) return std::string();
    int count = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                    nullptr);
    std::string utf8(static_cast<std::size_t>(count), '\0');
    if (count > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), count, nullptr,
                            nullptr);
    return utf8;
}

inline std::string ToUtf8(const wchar_t* wide) { return wide ? ToUtf8(std::wstring(wide)) : std::string(); }

}  // namespace platform
