#pragma once

// The configuration window's services from Windows: sizing the window for its
// DPI, closing it, message boxes, ShellExecute and the system's real version.
// The window tells it its handle and metrics as they change.
#include <windows.h>

#include "config_tool/FormShell.h"

// The configuration window's styles: a fixed-size dialog-like window.
constexpr DWORD FormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD FormExStyle = WS_EX_CONTROLPARENT;

// The DPI of the monitor the window is on (of the screen on older systems).
int WindowDpi(HWND hwnd);
// The window rectangle around a client rectangle at the window's DPI (the
// frame and title bar grow with it).
void AdjustForDpi(RECT& r, int dpi);

class WinFormShell : public FormShell {
public:
    void SetClientHeight(int height) override;
    void Close() override;
    void ShowError(const std::string& text) override;
    void OpenWithShell(const std::string& path) override;
    void RunWithShell(const std::string& file, const std::string& parameters) override;
    void SystemVersion(unsigned& major, unsigned& minor, unsigned& build) override;

protected:
    HWND shellWindow_ = nullptr;
    int shellClientWidth_ = 0;  // in pixels at shellDpi_
    int shellDpi_ = 96;
};
