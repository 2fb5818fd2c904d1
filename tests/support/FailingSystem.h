#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "filewriter/System.h"

namespace floorlock::support {

// The system as a test wants it: the real one, but for the calls armed to fail or to be cut
// short, with an action run after a call of a test's choosing, and every call counted.
class FailingSystem final : public filewriter::System {
public:
    enum class Call {
        MayWrite,
        CreateNew,
        OpenToRead,
        Read,
        Write,
        WriteAt,
        Flush,
        SetMode,
        Close,
        Rename,
        Remove,
        FlushFolder,
    };
    static constexpr std::size_t kCalls = 12;

    // The `occurrence`-th call of that kind from now (1: the very next) fails with `error`, an
    // errno value, without reaching the system; a close still closes. Several may wait at once.
    void failNext(Call call, int occurrence, int error);
    // The `occurrence`-th write from now writes no more than `bytes` of what it is given.
    void shortenNextWrite(int occurrence, std::size_t bytes);
    // Runs the action once, right after the next call of that kind was made.
    void afterNext(Call call, std::function<void()> action);
    // Whether something armed has not happened yet.
    bool armed() const;
    std::uint64_t calls(Call call) const { return counts_[index(call)]; }
    // The path each call of that kind named, in order.
    const std::vector<std::filesystem::path>& paths(Call call) const { return paths_[index(call)]; }

    std::error_code mayWrite(const std::filesystem::path& path) override;
    std::error_code createNew(const std::filesystem::path& path, filewriter::File& file) override;
    std::error_code openToRead(const std::filesystem::path& path, filewriter::File& file) override;
    std::error_code read(filewriter::File file, char* buffer, std::size_t size,
                         std::size_t& got) override;
    std::error_code write(filewriter::File file, std::string_view bytes,
                          std::size_t& done) override;
    std::error_code writeAt(filewriter::File file, std::uint64_t offset, std::string_view bytes,
                            std::size_t& done) override;
    std::error_code flush(filewriter::File file) override;
    std::error_code setMode(filewriter::File file, unsigned mode) override;
    std::error_code close(filewriter::File file) override;
    std::error_code rename(const std::filesystem::path& from,
                           const std::filesystem::path& to) override;
    std::error_code remove(const std::filesystem::path& path) override;
    std::error_code flushFolder(const std::filesystem::path& folder) override;

private:
    struct Armed {
        Call call;
        int countdown;
        int error;          // 0: a short write
        std::size_t bytes;  // of a short write
    };

    static std::size_t index(Call call) { return static_cast<std::size_t>(call); }
    // The call counted and its path kept; the error armed for it, or 0 for the real system.
    int arrive(Call call, const std::filesystem::path& path = {});
    // The most a write may write now.
    std::size_t allowed(std::size_t size);
    // The call counted, failed where a fault is armed or else made by `real`, then the action
    // armed for it.
    template <class Real>
    std::error_code through(Call call, const std::filesystem::path& path, Real&& real);

    std::vector<Armed> armed_;
    std::vector<std::pair<Call, std::function<void()>>> actions_;
    std::size_t shortWrite_ = 0;
    bool shortWriteDue_ = false;
    std::array<std::uint64_t, kCalls> counts_{};
    std::array<std::vector<std::filesystem::path>, kCalls> paths_;
};

}  // namespace floorlock::support
