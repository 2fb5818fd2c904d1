#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace floorlock::support {

// A folder of the test's own: made fresh when the test makes it, removed with all it holds when
// it goes. Its name holds the test's name, the process and a count, and it is made only where
// nothing is, so no two tests and no two runs of the suite at once ever share one.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes a file of the folder whole and gives its path.
    std::filesystem::path file(const std::string& name, const std::string& content) const;
    // The names of what the folder holds (or one of its folders does), in their order.
    std::vector<std::string> names(const std::filesystem::path& within = {}) const;

private:
    std::filesystem::path path_;
};

}  // namespace floorlock::support
