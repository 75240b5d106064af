// Runs one of the built programs as a child process, in a given directory,
// with its output thrown away, and reports how it ended, how long it took and
// its peak memory.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace testpc {

struct ProgramRun {
    int exitCode = -1;        // -1: not started, or ended by a signal
    double wallSeconds = 0;
    long maxRssKb = 0;
};

inline ProgramRun runProgram(const std::string& program, std::vector<std::string> args, const std::string& dir) {
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ProgramRun r;
    std::vector<char> oldDir(4096);
    if (!getcwd(oldDir.data(), oldDir.size()) || chdir(dir.c_str()) != 0) return r;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (chdir(oldDir.data()) != 0 || rc != 0) return r;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    r.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.maxRssKb = usage.ru_maxrss;
    return r;
}

}  // namespace testpc
