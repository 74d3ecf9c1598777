// Output naming in the run's own path rules: the file name is the part after
// the last path delimiter, the extension the part from the last dot after it.
#include "run/OutputNaming.h"

#include "platform/Platform.h"
#include "run/ShortName.h"

namespace {

// Offset just after the last path delimiter of path, 0 when it has none.
std::size_t FileNameStart(const std::string& path) {
    for (std::size_t i = path.size(); i > 0; --i)
        if (platform::IsPathDelimiter(path[i - 1])) return i;
    return 0;
}

// The extension with its dot, or empty when no dot follows the last delimiter.
std::string ExtractFileExt(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < FileNameStart(path)) return std::string();
    return path.substr(dot);
}

}  // namespace

std::string DeriveOutputPath(const RunOptions& options, const std::string& runFolder, bool& temporary) {
    temporary = false;
    if (!options.OutputPath.empty()) return options.OutputPath;
    const std::string& input = options.InputPath;
    const std::string ext = ExtractFileExt(input);
    if (options.TempExec) {
        const std::string name = input.substr(FileNameStart(input));
        temporary = true;
        const std::string folder = runFolder.empty() ? platform::TempDirectory() : runFolder;
        // Readers limited to classic paths must still open the copy.
        return folder + ShortenedTempName(folder, name.substr(0, name.size() - ext.size()), "_NoImg" + ext);
    }
    return input.substr(0, input.size() - ext.size()) + "_NoImg" + ext;
}
