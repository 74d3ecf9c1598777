#pragma once

// Folders of the runs that open a result in the user's reader. Each run gets a
// folder of its own below the temporary folder, so two documents of the same
// name never share an output; a marker inside tells other runs that its owner
// still lives, and a later run removes folders nobody uses any more.
#include <cstdint>
#include <string>

namespace platform {

// The start of every such folder's name in the temporary folder.
extern const char* const RunFolderPrefix;

// One run's folder, marked as in use for as long as the object holds it.
class RunFolder {
public:
    RunFolder() = default;
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    // Releases the marker and removes the folder when nothing else is left in it.
    ~RunFolder();

    // Makes a fresh folder below the temporary folder and takes its marker.
    // False when none could be made.
    bool Create();

    // The folder with a trailing separator; empty before Create succeeded.
    const std::string& Path() const { return path_; }

    // Releases the marker and removes the folder when it is empty.
    void Release();

private:
    std::string path_;
    intptr_t marker_ = -1;
};

// Removes the folders of earlier runs that have ended and whose files no
// process has open; a folder in use stays for a later run. Looks at a bounded
// number of folders, so a crowded temporary folder never slows a run down.
void RemoveStaleRunFolders();

// True when some process has the file open (on Windows: an exclusive open
// fails with a sharing violation; on Linux: a process's descriptor names it).
bool FileInUse(const std::string& path);

// Sleeps for the given time.
void Pause(unsigned milliseconds);

}  // namespace platform
