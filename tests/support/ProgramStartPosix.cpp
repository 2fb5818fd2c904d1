// Starting a program on POSIX systems: posix_spawn, its streams opened on the files, every
// sanitizer told to abort on a report.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "ProgramStart.h"

extern char** environ;

namespace floorlock::support::detail {

namespace {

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

// The strings as the C array a program is started with, ending in null.
std::vector<char*> asArray(std::vector<std::string>& strings) {
    std::vector<char*> array;
    for (std::string& string : strings) {
        array.push_back(string.data());
    }
    array.push_back(nullptr);
    return array;
}

}  // namespace

ProgramRun startAndWait(std::vector<std::string> command, const ProgramFiles& files,
                        const std::filesystem::path& folder) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, files.in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, files.out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, files.errors.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!folder.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    }
    std::vector<char*> argv = asArray(command);
    std::vector<std::string> environment = environmentAbortingOnReports();
    std::vector<char*> envp = asArray(environment);
    pid_t child = 0;
    const int error = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        throw std::runtime_error("cannot start " + command.front());
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ProgramRun run;
    if (WIFEXITED(status)) {
        run.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        run.crash = WTERMSIG(status);
    }
    return run;
}

std::string linesOf(std::string text) {
    return text;
}

}  // namespace floorlock::support::detail
