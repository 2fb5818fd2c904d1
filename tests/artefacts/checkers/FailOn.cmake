# Two failures collected, as a check script collects them: floorlock_fail_on must stop the
# script and name both.
cmake_policy(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../../../cmake/scripts/helpers/CheckFailures.cmake")
set(failures "the first failure" "the second failure")
floorlock_fail_on(failures)
