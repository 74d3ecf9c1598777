// Where the run finds its data files: beside the program, or in the data
// folder of an installation.
#include "run/DataFolder.h"

#include <filesystem>

#include "output/ReplacementObjects.h"
#include "platform/Platform.h"

std::string DataFolder(const std::string& exeDir) {
#ifdef VELTRUM_DATA_FROM_BIN
    // VELTRUM_DATA_FROM_BIN: the installed data folder, relative to the
    // installed program's folder (set by the build from its install layout).
    if (!platform::FileExists(exeDir + ReplacementObjects::ImageTemplateFile)) {
        std::string installed = std::filesystem::path(exeDir + VELTRUM_DATA_FROM_BIN + "/").lexically_normal().string();
        if (platform::FileExists(installed + ReplacementObjects::ImageTemplateFile)) return installed;
    }
#endif
    return exeDir;
}
