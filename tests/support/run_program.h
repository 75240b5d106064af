// Running the built programs and the tools around them from a test: a child
// process in a given directory with its output kept or thrown away, one
// command with its output and errors apart, a shell command's output, and
// whether a program is installed.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace testpc {

struct ProgramRun {
    int exitCode = -1;        // -1: not started, or ended by a signal
    double wallSeconds = 0;
    long maxRssKb = 0;
};

// Runs `program` with `args` in `dir`; its standard output and error go to
// the files named (appended to neither: they are truncated).
inline ProgramRun runProgram(const std::string& program, std::vector<std::string> args, const std::string& dir,
                             const std::string& outFile = "/dev/null", const std::string& errFile = "/dev/null") {
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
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

struct ShellRun {
    int exitCode = -1;
    std::string output;  // standard output (and error, if the command sends it there)
};

// Runs a command with /bin/sh and reads its standard output.
inline ShellRun shell(const std::string& command) {
    ShellRun r;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    std::array<char, 65536> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
    const int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

struct CommandRun {
    bool exited = false;  // false: not started, or ended by a signal (a crash)
    int code = -1;
    std::string out, err;
};

// Runs one simple command (a program and its arguments, quoted as for the
// shell) in the current directory, with its standard output and error kept
// apart.  The shell execs the program, so a crash shows as one.
inline CommandRun runCommand(const std::string& commandLine) {
    CommandRun r;
    std::string files[2];
    for (std::string& f : files) {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmorak-run-XXXXXX").string();
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) return r;
        ::close(fd);
        f = pattern;
    }
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return r;
    pid_t pid = 0;
    std::vector<std::string> args = {"/bin/sh", "-c", "exec " + commandLine};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, files[0].c_str(), O_WRONLY | O_TRUNC, 0);
    posix_spawn_file_actions_addopen(&actions, 2, files[1].c_str(), O_WRONLY | O_TRUNC, 0);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        r.exited = WIFEXITED(status);
        r.code = r.exited ? WEXITSTATUS(status) : -1;
    }
    std::string* into[2] = {&r.out, &r.err};
    for (int i = 0; i < 2; ++i) {
        std::ifstream in(files[i], std::ios::binary);
        into[i]->assign(std::istreambuf_iterator<char>(in), {});
        std::remove(files[i].c_str());
    }
    return r;
}

// Whether `program` is an executable on the PATH.
inline bool installed(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t at = 0; at <= dirs.size();) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = end > at ? dirs.substr(at, end - at) : ".";
        if (::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        at = end + 1;
    }
    return false;
}

}  // namespace testpc
