/*
 * Starts a program with its standard output on a pipe or /dev/null, collects what it writes until
 * end of file, then reaps it for its exit status and peak memory. Reading comes before waiting,
 * because a child that fills the pipe blocks until someone reads and would never exit.
 */
#include "bench/ChildProcess.h"

#include "bench/Measure.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

ChildResult runChild(const std::vector<std::string>& argv, bool captureOutput)
{
    ChildResult result;
    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    int pipeFds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (captureOutput) {
        // Close-on-exec keeps both original ends out of the child; the dup2 copy on its standard
        // output does not carry the flag.
        if (pipe2(pipeFds, O_CLOEXEC) != 0)
            return result;
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }

    const Stopwatch wall;
    pid_t pid = 0;
    const int spawnError = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent holds this write end, the read loop below would never see end of file.
    if (captureOutput)
        close(pipeFds[1]);
    if (spawnError != 0) {
        if (captureOutput)
            close(pipeFds[0]);
        return result;
    }

    if (captureOutput) {
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
            if (n > 0)
                result.output.append(buffer, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EINTR)
                break;
        }
        close(pipeFds[0]);
    }

    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.wallMs = wall.elapsedMs();
    result.maxRssKb = usage.ru_maxrss;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}
