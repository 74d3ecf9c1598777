// Entry point of veltrum_config: create the configuration window, run the
// message loop until it closes. Errors while the window is built (registry
// values of the wrong type, for instance) end the program with the
// exception box.
#include <windows.h>

#include "common/Settings.h"
#include "config_tool/ConfigMain.h"
#include "platform/Exception.h"
#include "platform/Platform.h"

namespace {

void RunMessageLoop(TConfigForm& form) {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // Key preview: the window sees key presses before its controls.
        if (!form.PreviewKey(msg)) continue;
        // Tab, Esc and Return as in a dialog box.
        if (form.Handle() && IsDialogMessageW(form.Handle(), &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int showCommand) {
    try {
        TConfigForm form;
        ConfigForm = &form;
        form.Show(showCommand);
        RunMessageLoop(form);
        ConfigForm = nullptr;
    } catch (const Exception& e) {
        ConfigForm = nullptr;
        platform::ShowException(e.Message(), settings::ConfigCaption);
    } catch (...) {
        ConfigForm = nullptr;
        platform::ShowException(std::string(), settings::ConfigCaption);
    }
    return 0;
}
