#pragma once

#include <gtest/gtest.h>

#include <string>

namespace floorlock::support {

// Names each case of a table after its `label`, so a failure says which row broke.
template <class Case>
std::string caseLabel(const ::testing::TestParamInfo<Case>& row) {
    return row.param.label;
}

}  // namespace floorlock::support
