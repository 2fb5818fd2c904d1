// The system's calls on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "filewriter/System.h"

namespace floorlock::filewriter {

namespace fs = std::filesystem;

namespace {

// Reads errno, so it must come straight after the failed call, before anything else can overwrite
// it. The generic category lets callers compare the result with std::errc values: EEXIST from
// createNew equals std::errc::file_exists.
std::error_code lastError() {
    return {errno, std::generic_category()};
}

// A call made again while a signal cuts it short; its result, with errno set where it failed.
template <class Call>
auto again(Call&& call) -> decltype(call()) {
    // errno is looked at only after a negative result, since a successful call may leave an old
    // value there. A short count also ends the loop: 300 bytes taken out of 1000 come back as 300,
    // and the rest is the caller's to ask for.
    for (;;) {
        const auto result = call();
        if (result >= 0 || errno != EINTR) {
            return result;
        }
    }
}

// Only for calls that return 0 on success; a descriptor or a byte count above 0 would be taken for
// a failure.
std::error_code outcome(int result) {
    return result == 0 ? std::error_code{} : lastError();
}

int descriptor(File file) {
    return static_cast<int>(file);
}

class PosixSystem final : public System {
public:
    std::error_code mayWrite(const fs::path& path) override {
        return outcome(::access(path.c_str(), W_OK));
    }

    std::error_code createNew(const fs::path& path, File& file) override {
        // O_EXCL makes the check and the creation one step, so a file or link already at the path
        // gives EEXIST and is left untouched. O_CLOEXEC keeps the descriptor from programs started
        // by exec.
        const int made = again(
            [&] { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
        if (made < 0) {
            return lastError();
        }
        // Set only on success: after a failure the caller's value stands.
        file = made;
        return {};
    }

    std::error_code openToRead(const fs::path& path, File& file) override {
        // Without waiting, so that a pipe put in a file's place never blocks the program.
        const int opened =
            again([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); });
        if (opened < 0) {
            return lastError();
        }
        file = opened;
        return {};
    }

    std::error_code read(File file, char* buffer, std::size_t size, std::size_t& got) override {
        got = 0;
        const ssize_t count = again([&] { return ::read(descriptor(file), buffer, size); });
        if (count < 0) {
            return lastError();
        }
        // Not negative here, so the cast cannot wrap. A 10-byte file read with a size of 4096
        // gives 10, then 0 for the end.
        got = static_cast<std::size_t>(count);
        return {};
    }

    std::error_code write(File file, std::string_view bytes, std::size_t& done) override {
        done = 0;
        const ssize_t count =
            again([&] { return ::write(descriptor(file), bytes.data(), bytes.size()); });
        if (count < 0) {
            return lastError();
        }
        done = static_cast<std::size_t>(count);
        return {};
    }

    std::error_code writeAt(File file, std::uint64_t offset, std::string_view bytes,
                            std::size_t& done) override {
        done = 0;
        const ssize_t count = again([&] {
            // pwrite leaves the file position alone: after 100 bytes written, 4 bytes put at
            // offset 0 replace bytes 0 to 3, and the next write still starts at 100.
            return ::pwrite(descriptor(file), bytes.data(), bytes.size(),
                            static_cast<off_t>(offset));
        });
        if (count < 0) {
            return lastError();
        }
        done = static_cast<std::size_t>(count);
        return {};
    }

    std::error_code flush(File file) override {
        return outcome(again([&] { return ::fsync(descriptor(file)); }));
    }

    std::error_code setMode(File file, unsigned mode) override {
        return outcome(::fchmod(descriptor(file), static_cast<mode_t>(mode)));
    }

    std::error_code close(File file) override {
        // Never made again: after an interrupted close the descriptor is gone all the same.
        return outcome(::close(descriptor(file)));
    }

    std::error_code rename(const fs::path& from, const fs::path& to) override {
        return outcome(std::rename(from.c_str(), to.c_str()));
    }

    std::error_code remove(const fs::path& path) override {
        return outcome(::unlink(path.c_str()));
    }

    std::error_code flushFolder(const fs::path& folder) override {
        const int opened =
            again([&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
        if (opened < 0) {
            return lastError();
        }
        // Turned into an error code before the close below, which may change errno.
        const std::error_code flushed = outcome(::fsync(opened));
        ::close(opened);
        return flushed;
    }
};

}  // namespace

System& realSystem() {
    static PosixSystem system;
    return system;
}

File standardInput() {
    return STDIN_FILENO;
}

bool standardInputIsOpen() {
    // Only EBADF means that the descriptor is closed; another failure still counts as open.
    return ::fcntl(STDIN_FILENO, F_GETFD) != -1 || errno != EBADF;
}

bool standardInputIsATerminal() {
    return ::isatty(STDIN_FILENO) == 1;
}

bool pathsIgnoreCase() {
    return false;
}

}  // namespace floorlock::filewriter
