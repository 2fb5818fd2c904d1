// Starting a program on Windows: CreateProcess with a command line the C runtime reads back
// word for word, its streams inheriting handles of the files.
#include <windows.h>

#include <stdexcept>

#include "ProgramStart.h"

namespace floorlock::support::detail {

namespace {

namespace fs = std::filesystem;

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

}  // namespace

ProgramRun startAndWait(std::vector<std::string> command, const ProgramFiles& files,
                        const std::filesystem::path& folder) {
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
    startup.hStdInput = inheritable(files.in, false);
    startup.hStdOutput = inheritable(files.out, true);
    startup.hStdError = inheritable(files.errors, true);
    PROCESS_INFORMATION process{};
    const std::string where = folder.string();
    const BOOL started =
        CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       where.empty() ? nullptr : where.c_str(), &startup, &process);
    CloseHandle(startup.hStdInput);
    CloseHandle(startup.hStdOutput);
    CloseHandle(startup.hStdError);
    if (started == 0) {
        throw std::runtime_error("cannot start " + command.front());
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    ProgramRun run;
    // A crash ends a Windows process with its exception's code, 0xC0000000 and up.
    if (status >= 0xC0000000U) {
        run.crash = static_cast<long>(status);
    } else {
        run.status = static_cast<int>(status);
    }
    return run;
}

// Windows's C runtime writes each line end as "\r\n".
std::string linesOf(std::string text) {
    std::string lines;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\r' || at + 1 >= text.size() || text[at + 1] != '\n') {
            lines += text[at];
        }
    }
    return lines;
}

}  // namespace floorlock::support::detail
