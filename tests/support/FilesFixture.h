#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "FailingSystem.h"
#include "ScratchFolder.h"

namespace floorlock::support {

// The system's own words for an errno value.
inline std::string reason(int error) {
    return std::generic_category().message(error);
}

// A folder of the test's own, and a system that fails what the test arms: every fault a test
// armed must have fired by its end.
class FilesFixture : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_FALSE(system_.armed()) << "an armed fault never fired"; }
    std::vector<std::string> filesInFolder() const { return folder_.names(); }
    std::filesystem::path at(const std::string& name) const { return folder_.path() / name; }

    ScratchFolder folder_;
    FailingSystem system_;
};

}  // namespace floorlock::support
