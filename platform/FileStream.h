#pragma once

// Whole-file transfers through the system's file handles: one class,
// implemented for each system in posix/ and win32/.
#include <cstdint>
#include <string>

namespace platform {
class InputFile;
}

// A file opened for whole-file transfer. Open errors raise
// "Cannot open file "%s". %s" and create errors "Cannot create file "%s". %s",
// with the path and the system's reason.
class FileStream {
public:
    // CreateNew makes a file that must not exist yet; on Linux only its owner
    // may read it until platform::ReplaceFile puts it in place.
    enum Mode { OpenRead, Create, CreateNew };

    FileStream(const std::string& path, Mode mode);
    ~FileStream();
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    int64_t Size();
    // Both return the count actually transferred (0 at the end or on error).
    int64_t Read(void* data, int64_t count);
    int64_t Write(const void* data, int64_t count);
    // Writes at an absolute position (where the next Write goes afterwards is
    // not defined).
    int64_t WriteAt(int64_t offset, const void* data, int64_t count);
    // Flushes to disk; false on failure.
    bool Flush();

    // The system's text for the last failed operation.
    static std::string LastErrorText();

private:
    // Copies the input into the stream's file by the system's means.
    friend class platform::InputFile;
    intptr_t handle_;
};
