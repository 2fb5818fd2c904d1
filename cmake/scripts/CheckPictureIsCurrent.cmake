# Fails unless a picture the README shows (SHOWN) is byte for byte what the program drew now
# (DRAWN). The two must be two files: a picture compared with itself proves nothing.
#   cmake -DDRAWN=build/height.svg -DSHOWN=docs/session.svg -P CheckPictureIsCurrent.cmake
cmake_policy(VERSION 3.25)

foreach(file IN ITEMS DRAWN SHOWN)
    if(NOT EXISTS "${${file}}")
        message(FATAL_ERROR "no picture at ${${file}}")
    endif()
endforeach()
file(REAL_PATH "${DRAWN}" drawn)
file(REAL_PATH "${SHOWN}" shown)
if(drawn STREQUAL shown)
    message(FATAL_ERROR "${SHOWN} is compared with itself, not with what the program drew")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${drawn}" "${shown}"
                RESULT_VARIABLE different)
if(different)
    message(FATAL_ERROR "${SHOWN} is not what the program draws now (${DRAWN}); draw it afresh: "
                        "cmake --build --preset dev --target update_readme_pictures")
endif()
message(STATUS "${SHOWN} is what the program draws now")
