/*
 * Makes a uniquely named folder under the system's temporary folder and deletes it when the object
 * goes. The constructor tries names until one can be created and keeps that path; writing, listing
 * and removal all work from it.
 */
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <stdexcept>
#include <system_error>

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

namespace floorlock::support {

namespace fs = std::filesystem;

namespace {

std::string testName() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test != nullptr ? test->name() : "outside-a-test";
    // A parameterized test's name holds a slash, which would split the path:
    // "IsMadeInOneAllocation/0" becomes "IsMadeInOneAllocation_0".
    for (char& c : name) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        c = plain ? c : '_';
    }
    return name.substr(0, 80);
}

long processId() {
#if defined(_WIN32)
    return _getpid();
#else
    return static_cast<long>(::getpid());
#endif
}

}  // namespace

ScratchFolder::ScratchFolder() {
    static std::atomic<long> made{0};
    const fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const fs::path candidate =
            base / ("floorlock-" + testName() + "-" + std::to_string(processId()) + "-" +
                    std::to_string(made++));
        std::error_code error;
        // False without an error when the name is already taken, so an existing folder is never
        // adopted; the next attempt has a new count.
        if (fs::create_directory(candidate, error)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("no free name for a scratch folder in " + base.string());
}

ScratchFolder::~ScratchFolder() {
    // What a test locked is opened up again, so that it can go.
    std::error_code error;
    for (fs::recursive_directory_iterator entry(path_, error), end; !error && entry != end;
         entry.increment(error)) {
        // Setting permissions follows links, so a link is skipped to leave its target alone. A
        // folder is opened up here before the increment descends into it.
        if (!entry->is_symlink(error)) {
            fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, error);
        }
    }
    fs::remove_all(path_, error);
}

fs::path ScratchFolder::file(const std::string& name, const std::string& content) const {
    const fs::path where = path_ / name;
    // Binary keeps "\n" as it is on Windows; the temporary stream closes at the semicolon, so the
    // content is written out before the path is returned.
    std::ofstream(where, std::ios::binary) << content;
    return where;
}

std::vector<std::string> ScratchFolder::names(const fs::path& within) const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(path_ / within)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no specified order.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace floorlock::support
