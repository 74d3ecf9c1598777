// Explorer's side of a document, with wide strings throughout, for the Wine
// tests of file names outside the system code page (unicode.test.sh):
//
//   veltrum_shellcheck verb VERB FILE
//       does what Explorer does for a verb of the file's type: ShellExecuteEx
//       with that verb on FILE; waits until the started process has ended.
//       Exit code 0 when the process was started, 1 when not.
//   veltrum_shellcheck activate TITLE
//       the user going to another program and coming back: shows a window of
//       its own in the foreground, then makes the window titled TITLE the
//       foreground window again. Exit code 0 when that window was found.
//   veltrum_shellcheck read FILE
//       a stand-in PDF reader: appends to the log named by the environment
//       variable VELTRUM_SHELLCHECK_LOG, in UTF-8, the lines
//         arg <TAB> FILE as received
//         pdf <TAB> 1 when FILE could be opened and begins with "%PDF", else 0
#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {

std::string Utf8(const std::wstring& text) {
    int count = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                    nullptr);
    std::string result(static_cast<std::size_t>(count > 0 ? count : 0), '\0');
    if (count > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), count, nullptr,
                            nullptr);
    return result;
}

bool IsPdf(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    char head[4] = {};
    DWORD got = 0;
    bool ok = ReadFile(file, head, sizeof head, &got, nullptr) && got == 4 && std::string(head, 4) == "%PDF";
    CloseHandle(file);
    return ok;
}

int Read(const std::wstring& path) {
    wchar_t log[32768];
    DWORD n = GetEnvironmentVariableW(L"VELTRUM_SHELLCHECK_LOG", log, 32768);
    if (n == 0 || n >= 32768) return 1;
    std::string text = "arg\t" + Utf8(path) + "\npdf\t" + (IsPdf(path) ? "1" : "0") + "\n";
    HANDLE file = CreateFileW(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    return 0;
}

int Verb(const std::wstring& verb, const std::wstring& path) {
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpVerb = verb.c_str();
    info.lpFile = path.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) return 1;
    if (info.hProcess) {
        WaitForSingleObject(info.hProcess, 60000);
        CloseHandle(info.hProcess);
    }
    return 0;
}

int Activate(const std::wstring& title) {
    HWND target = FindWindowW(nullptr, title.c_str());
    if (!target) return 1;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VeltrumShellcheckOther";
    RegisterClassW(&wc);
    HWND other = CreateWindowExW(0, wc.lpszClassName, L"Another program", WS_OVERLAPPEDWINDOW, 400, 300, 200, 100,
                                 nullptr, nullptr, wc.hInstance, nullptr);
    if (!other) return 1;
    ShowWindow(other, SW_SHOWNORMAL);
    SetForegroundWindow(other);
    // Lets both windows see their activation messages.
    for (int i = 0; i < 10; ++i) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        Sleep(50);
    }
    SetForegroundWindow(target);
    DestroyWindow(other);
    Sleep(500);
    return GetForegroundWindow() == target ? 0 : 1;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) return 2;
    std::wstring mode = argc > 1 ? argv[1] : L"";
    int result = 2;
    if (mode == L"read" && argc == 3) result = Read(argv[2]);
    else if (mode == L"verb" && argc == 4) result = Verb(argv[2], argv[3]);
    else if (mode == L"activate" && argc == 3) result = Activate(argv[2]);
    LocalFree(argv);
    return result;
}
