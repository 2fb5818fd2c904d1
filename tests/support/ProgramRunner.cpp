#include "ProgramRunner.h"

#include "FileContent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
extern char** environ;
#endif

namespace floorlock::support {

namespace fs = std::filesystem;

namespace {

#if !defined(_WIN32)
// This process's environment for a program it runs, with every sanitizer told to abort on a
// report: a sanitizer that reports and exits with status 1 would pass every test that expects
// a program to fail with 1. A later option overrides an earlier one of the same name.
std::vector<std::string> environmentAbortingOnReports() {
    std::vector<std::string> environment;
    std::vector<std::string> missing = {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"};
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string variable = *entry;
        const std::string name = variable.substr(0, variable.find('='));
        if (const auto found = std::find(missing.begin(), missing.end(), name);
            found != missing.end()) {
            variable += ":abort_on_error=1";
            missing.erase(found);
        }
        environment.push_back(std::move(variable));
    }
    for (const std::string& name : missing) {
        environment.push_back(name + "=abort_on_error=1");
    }
    return environment;
}
#endif

// A program's text as lines: Windows's C runtime writes each line end as "\r\n".
std::string linesOf(std::string text) {
#if defined(_WIN32)
    std::string lines;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\r' || at + 1 >= text.size() || text[at + 1] != '\n') {
            lines += text[at];
        }
    }
    return lines;
#else
    return text;
#endif
}

#if defined(_WIN32)
// One argument as the C runtime's command-line parser reads it back: quoted when it must be,
// with the backslashes before a quote doubled.
std::string quotedArgument(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
        return argument;
    }
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

HANDLE inheritable(const fs::path& path, bool write) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE handle =
        CreateFileA(path.string().c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                    write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot open " + path.string());
    }
    return handle;
}
#endif

}  // namespace

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& input, const fs::path& scratch, const fs::path& folder,
                      const std::vector<std::string>& launcher, bool crashExpected) {
    const fs::path in = scratch / "stdin.txt";
    const fs::path out = scratch / "stdout.txt";
    const fs::path errors = scratch / "stderr.txt";
    std::ofstream(in, std::ios::binary) << input;
    std::vector<std::string> command = launcher;
    command.push_back(program);
    command.insert(command.end(), arguments.begin(), arguments.end());

    ProgramRun run;
#if defined(_WIN32)
    std::string line;
    for (const std::string& word : command) {
        if (!line.empty()) {
            line += ' ';
        }
        line += quotedArgument(word);
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inheritable(in, false);
    startup.hStdOutput = inheritable(out, true);
    startup.hStdError = inheritable(errors, true);
    PROCESS_INFORMATION process{};
    const std::string where = folder.string();
    const BOOL started =
        CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       where.empty() ? nullptr : where.c_str(), &startup, &process);
    CloseHandle(startup.hStdInput);
    CloseHandle(startup.hStdOutput);
    CloseHandle(startup.hStdError);
    if (started == 0) {
        throw std::runtime_error("cannot start " + program);
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // A crash ends a Windows process with its exception's code, 0xC0000000 and up.
    if (status >= 0xC0000000U) {
        run.crash = static_cast<long>(status);
    } else {
        run.status = static_cast<int>(status);
    }
#else
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!folder.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    }
    std::vector<char*> argv;
    for (std::string& word : command) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> environment = environmentAbortingOnReports();
    std::vector<char*> envp;
    for (std::string& variable : environment) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    pid_t child = 0;
    const int error = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        throw std::runtime_error("cannot start " + command.front());
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        run.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        run.crash = WTERMSIG(status);
    }
#endif
    if (run.crash != 0 && !crashExpected) {
        ADD_FAILURE() << command.front() << " crashed (" << run.crash << ")";
    }
    run.out = linesOf(contentOf(out));
    run.errors = linesOf(contentOf(errors));
    return run;
}

}  // namespace floorlock::support
