# Fails if any C++ file of the project differs from what clang-format makes of it.
#   cmake -DCLANG_FORMAT=clang-format -DSOURCE_DIR=. -P CheckFormat.cmake
cmake_policy(VERSION 3.25)

set(files "")
foreach(folder IN ITEMS source host programs tests benchmarks fuzz instrumentation)
    file(GLOB_RECURSE found "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.h")
    list(APPEND files ${found})
endforeach()
execute_process(
    COMMAND "${CLANG_FORMAT}" --dry-run --Werror ${files}
    RESULT_VARIABLE status
    ERROR_VARIABLE complaints)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "not formatted with .clang-format (run clang-format -i):\n${complaints}")
endif()
list(LENGTH files count)
message(STATUS "${count} files formatted")
