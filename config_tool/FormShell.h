#pragma once

// What the configuration window's logic asks of the system around it: the
// window's height and closing, an error box, the shell's open and run, and
// the system's version. The Win32 window gives WinFormShell; the tests a
// stand-in that records the calls.
#include <string>

class FormShell {
public:
    virtual ~FormShell() = default;
    virtual void SetClientHeight(int height) = 0;
    virtual void Close() = 0;
    // Modal message box: the application title, error icon, OK button.
    virtual void ShowError(const std::string& text) = 0;
    // Asks the desktop to perform the file's default action.
    virtual void OpenWithShell(const std::string& path) = 0;
    // Asks the shell to run a program or open a URI with parameters.
    virtual void RunWithShell(const std::string& file, const std::string& parameters) = 0;
    // The running system's version (major, minor, build number).
    virtual void SystemVersion(unsigned& major, unsigned& minor, unsigned& build) = 0;
};
