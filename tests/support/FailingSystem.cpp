/*
 * Puts a layer over the real file system in which a call can be made to fail, write less or
 * trigger an action. Each override passes its work as a callable to `through`, which has `arrive`
 * count the call and pick a fault, runs the callable only if no error was picked, then runs one
 * waiting action. Faults and actions wait in lists, in the order they were armed, and leave them
 * when they fire.
 */
#include "FailingSystem.h"

#include <utility>

namespace floorlock::support {

namespace fs = std::filesystem;
using filewriter::File;
using filewriter::realSystem;

// An occurrence below 1 becomes 1, because `arrive` decrements before comparing with 0: a
// countdown starting at 0 would go to -1 and not fire.
void FailingSystem::failNext(Call call, int occurrence, int error) {
    armed_.push_back({call, occurrence < 1 ? 1 : occurrence, error, 0});
}

void FailingSystem::shortenNextWrite(int occurrence, std::size_t bytes) {
    armed_.push_back({Call::Write, occurrence < 1 ? 1 : occurrence, 0, bytes});
}

void FailingSystem::afterNext(Call call, std::function<void()> action) {
    actions_.emplace_back(call, std::move(action));
}

bool FailingSystem::armed() const {
    return !armed_.empty() || !actions_.empty() || shortWriteDue_;
}

int FailingSystem::arrive(Call call, const fs::path& path) {
    ++counts_[index(call)];
    if (!path.empty()) {
        paths_[index(call)].push_back(path);
    }
    // Every fault armed for the call counts it; the first to reach it fires.
    int error = 0;
    bool fired = false;
    for (auto fault = armed_.begin(); fault != armed_.end();) {
        // The countdown drops only for a matching kind. With writes armed at 1 and 2, the first
        // write fires one and leaves the other at 1 for the next.
        if (fault->call == call && --fault->countdown == 0) {
            if (!fired) {
                fired = true;
                error = fault->error;
                shortWriteDue_ = fault->error == 0;
                shortWrite_ = fault->bytes;
            }
            // A fault that reaches 0 on the same call as an earlier one is dropped too, its error
            // unused.
            fault = armed_.erase(fault);
        } else {
            ++fault;
        }
    }
    return error;
}

std::size_t FailingSystem::allowed(std::size_t size) {
    if (!shortWriteDue_) {
        return size;
    }
    // Cleared on use, so one write is cut: with a limit of 3, a write of 10 bytes passes 3 and the
    // next passes whole.
    shortWriteDue_ = false;
    return shortWrite_ < size ? shortWrite_ : size;
}

template <class Real>
std::error_code FailingSystem::through(Call call, const fs::path& path, Real&& real) {
    const int error = arrive(call, path);
    const std::error_code result =
        error != 0 ? std::error_code(error, std::generic_category()) : real();
    for (auto action = actions_.begin(); action != actions_.end(); ++action) {
        if (action->first == call) {
            // Moved out and erased before it runs, so the action may itself use this system or arm
            // another action without running twice or upsetting the loop.
            const std::function<void()> taken = std::move(action->second);
            actions_.erase(action);
            taken();
            break;
        }
    }
    return result;
}

std::error_code FailingSystem::mayWrite(const fs::path& path) {
    return through(Call::MayWrite, path, [&] { return realSystem().mayWrite(path); });
}

std::error_code FailingSystem::createNew(const fs::path& path, File& file) {
    return through(Call::CreateNew, path, [&] { return realSystem().createNew(path, file); });
}

std::error_code FailingSystem::openToRead(const fs::path& path, File& file) {
    return through(Call::OpenToRead, path, [&] { return realSystem().openToRead(path, file); });
}

std::error_code FailingSystem::read(File file, char* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    return through(Call::Read, {}, [&] { return realSystem().read(file, buffer, size, got); });
}

std::error_code FailingSystem::write(File file, std::string_view bytes, std::size_t& done) {
    // Zeroed here because an armed error skips the real call, which would otherwise leave the
    // caller's old count.
    done = 0;
    return through(Call::Write, {}, [&] {
        // `allowed` has to run inside the callable, after `arrive` has set the limit for this
        // write.
        return realSystem().write(file, bytes.substr(0, allowed(bytes.size())), done);
    });
}

std::error_code FailingSystem::writeAt(File file, std::uint64_t offset, std::string_view bytes,
                                       std::size_t& done) {
    done = 0;
    return through(Call::WriteAt, {},
                   [&] { return realSystem().writeAt(file, offset, bytes, done); });
}

std::error_code FailingSystem::flush(File file) {
    return through(Call::Flush, {}, [&] { return realSystem().flush(file); });
}

std::error_code FailingSystem::setMode(File file, unsigned mode) {
    return through(Call::SetMode, {}, [&] { return realSystem().setMode(file, mode); });
}

std::error_code FailingSystem::close(File file) {
    // Closed whatever the answer: a close that fails leaves no descriptor open either.
    const std::error_code closed = realSystem().close(file);
    return through(Call::Close, {}, [&] { return closed; });
}

std::error_code FailingSystem::rename(const fs::path& from, const fs::path& to) {
    // The path recorded is the destination, not the source.
    return through(Call::Rename, to, [&] { return realSystem().rename(from, to); });
}

std::error_code FailingSystem::remove(const fs::path& path) {
    return through(Call::Remove, path, [&] { return realSystem().remove(path); });
}

std::error_code FailingSystem::flushFolder(const fs::path& folder) {
    return through(Call::FlushFolder, folder, [&] { return realSystem().flushFolder(folder); });
}

}  // namespace floorlock::support
