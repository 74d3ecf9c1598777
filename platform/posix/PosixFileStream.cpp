// The file stream over Linux file descriptors: only regular files open for
// reading, and a new output is readable by its owner alone until it replaces
// its target.
#include "platform/FileStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Exception.h"

FileStream::FileStream(const std::string& path, Mode mode) : handle_(-1) {
    int fd = -1;
    std::string reason;
    if (mode == OpenRead)
        // Without O_NONBLOCK, opening a named pipe would wait for a writer forever.
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    else if (mode == CreateNew)
        // Only this user reads it while it is written; ReplaceFile gives it the
        // permissions of the file it replaces.
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_EXCL, 0600);
    else
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_TRUNC, 0666);
    if (fd >= 0 && mode == OpenRead) {
        // Only a regular file has a length to read the whole of: a pipe or a
        // device would load as an empty document, or never end.
        struct stat st;
        if (fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
            close(fd);
            fd = -1;
            errno = EISDIR;
            if (!S_ISDIR(st.st_mode)) reason = "Not a regular file";
        } else {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        }
    }
    if (fd < 0) {
        const char* pattern = mode == OpenRead ? "Cannot open file \"%s\". " : "Cannot create file \"%s\". ";
        throw Exception(FormatMessageText(pattern, path) + (reason.empty() ? LastErrorText() : reason));
    }
    handle_ = fd;
}

FileStream::~FileStream() {
    if (handle_ >= 0) close(static_cast<int>(handle_));
}

int64_t FileStream::Size() {
    struct stat st;
    if (fstat(static_cast<int>(handle_), &st) != 0) return 0;
    return st.st_size;
}

int64_t FileStream::Read(void* data, int64_t count) {
    int64_t done = 0;
    char* p = static_cast<char*>(data);
    while (done < count) {
        ssize_t n = read(static_cast<int>(handle_), p + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    return done;
}

int64_t FileStream::Write(const void* data, int64_t count) {
    int64_t done = 0;
    const char* p = static_cast<const char*>(data);
    while (done < count) {
        ssize_t n = write(static_cast<int>(handle_), p + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    return done;
}

int64_t FileStream::WriteAt(int64_t offset, const void* data, int64_t count) {
    int64_t done = 0;
    const char* p = static_cast<const char*>(data);
    while (done < count) {
        ssize_t n = pwrite(static_cast<int>(handle_), p + done, static_cast<size_t>(count - done), offset + done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    return done;
}

bool FileStream::Flush() { return true; }

std::string FileStream::LastErrorText() { return std::strerror(errno); }
