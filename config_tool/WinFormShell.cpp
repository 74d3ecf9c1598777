// The configuration window's services, as Windows gives them.
#include "config_tool/WinFormShell.h"

#include <shellapi.h>

#include "common/Settings.h"
#include "platform/Platform.h"
#include "platform/win32/WinString.h"

using platform::ToWStr;

namespace {

// The help file's page about the configuration window.
constexpr const char* HelpTopic = "config.htm";

// The DPI functions of Windows 10 (1607 and later), looked up at run time so
// that the program still starts on older systems.
template <class Function>
Function User32Function(const char* name) {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32 ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(user32, name))) : nullptr;
}

}  // namespace

int WindowDpi(HWND hwnd) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = User32Function<GetDpiForWindowFn>("GetDpiForWindow");
    if (getDpiForWindow) {
        UINT dpi = getDpiForWindow(hwnd);
        if (dpi != 0) return static_cast<int>(dpi);
    }
    // Older systems have one DPI for all monitors.
    HDC screen = GetDC(nullptr);
    int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

void AdjustForDpi(RECT& r, int dpi) {
    using AdjustForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = User32Function<AdjustForDpiFn>("AdjustWindowRectExForDpi");
    if (!adjustForDpi || !adjustForDpi(&r, FormStyle, FALSE, FormExStyle, static_cast<UINT>(dpi)))
        AdjustWindowRectEx(&r, FormStyle, FALSE, FormExStyle);
}

void WinFormShell::SetClientHeight(int height) {
    RECT r = {0, 0, shellClientWidth_, height};
    AdjustForDpi(r, shellDpi_);
    SetWindowPos(shellWindow_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void WinFormShell::Close() { PostMessageW(shellWindow_, WM_CLOSE, 0, 0); }

void WinFormShell::ShowError(const std::string& text) {
    MessageBoxW(shellWindow_, ToWStr(text).c_str(), ToWStr(settings::ConfigCaption).c_str(), MB_OK | MB_ICONERROR);
}

void WinFormShell::OpenWithShell(const std::string& path) {
    // The help file opens at the page about this window, through the help
    // viewer; where that cannot start, the file opens at its first page.
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".chm") == 0) {
        std::wstring topic = L"\"" + ToWStr(path) + L"::/" + ToWStr(HelpTopic) + L"\"";
        auto result =
            reinterpret_cast<INT_PTR>(ShellExecuteW(shellWindow_, nullptr, L"hh.exe", topic.c_str(), nullptr, SW_SHOW));
        if (result > 32) return;
    }
    platform::ShellOpen(path, reinterpret_cast<intptr_t>(shellWindow_));
}

void WinFormShell::RunWithShell(const std::string& file, const std::string& parameters) {
    ShellExecuteW(shellWindow_, L"open", ToWStr(file).c_str(),
                  parameters.empty() ? nullptr : ToWStr(parameters).c_str(), nullptr, SW_SHOWNORMAL);
}

void WinFormShell::SystemVersion(unsigned& major, unsigned& minor, unsigned& build) {
    // GetVersionEx reports what the manifest declares; ntdll tells the truth.
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto getVersion =
        ntdll ? reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
              : nullptr;
    OSVERSIONINFOW info = {};
    info.dwOSVersionInfoSize = sizeof info;
    if (!getVersion || getVersion(&info) != 0) {
        major = minor = build = 0;
        return;
    }
    major = info.dwMajorVersion;
    minor = info.dwMinorVersion;
    build = info.dwBuildNumber;
}
