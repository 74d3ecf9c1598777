// A helper's output on Linux: started by posix_spawn in a process group of its
// own, read through a pipe with poll until it closes or the time is up.
#include "platform/CommandOutput.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

extern char** environ;

namespace platform {

namespace {

// The pipe's ends, closed however the call ends.
struct Pipe {
    int ends[2] = {-1, -1};
    ~Pipe() {
        for (int fd : ends)
            if (fd >= 0) close(fd);
    }
};

}  // namespace

bool ReadCommandOutput(const std::vector<std::string>& args, unsigned timeoutMs, std::size_t maxBytes,
                       std::string& output) {
    output.clear();
    if (args.empty() || args[0].empty()) return false;
    Pipe pipe;
    if (pipe2(pipe.ends, O_CLOEXEC) != 0) return false;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe.ends[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // A group of its own: a helper that is a script starts programs in turn,
    // and a helper that hangs is ended with all of them.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) return false;
    close(pipe.ends[1]);
    pipe.ends[1] = -1;

    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool timedOut = false;
    char buffer[4096];
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd p = {pipe.ends[0], POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            timedOut = ready == 0;
            break;
        }
        ssize_t n = read(pipe.ends[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // every writer has closed the pipe
        std::size_t room = maxBytes > output.size() ? maxBytes - output.size() : 0;
        output.append(buffer, std::min(room, static_cast<std::size_t>(n)));
    }
    if (timedOut) kill(-pid, SIGKILL);
    int status = 0;
    // Once the pipe is closed the helper ends at once; it gets the rest of
    // the time to do so.
    while (!timedOut) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (r < 0 || Clock::now() >= end) break;
        usleep(2000);
    }
    if (!timedOut) kill(-pid, SIGKILL);
    waitpid(pid, &status, 0);
    return false;
}

}  // namespace platform
