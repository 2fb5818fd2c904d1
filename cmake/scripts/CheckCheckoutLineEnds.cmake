# Fails unless a checkout made as Git for Windows makes it (core.autocrlf=true) keeps the files
# the tests compare byte for byte exactly as they are: the repository's .gitattributes and
# those files, as they are in the working tree, are committed to a repository of the test's own,
# which is cloned with core.autocrlf=true.
#   cmake -DGIT=git -DSOURCE_DIR=src -DWORK=dir
#         -DOUTPUTS=docs/session.svg=path/height.svg;...   (each the same as what the program wrote)
#         -DKEPT=README.md;...                            (each the same as in the working tree)
#         -P CheckCheckoutLineEnds.cmake
cmake_policy(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/helpers/CheckFailures.cmake")

set(repository "${WORK}/repository")
set(checkout "${WORK}/checkout")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${repository}")

function(git)
    execute_process(COMMAND "${GIT}" -c user.name=floorlock -c user.email=floorlock@localhost
                            -c commit.gpgsign=false -c init.defaultBranch=main ${ARGN}
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "git ${ARGN} failed:\n${out}")
    endif()
endfunction()

set(files "")
set(outputs "")
foreach(pair IN LISTS OUTPUTS)
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 file)
    list(GET pair 1 output)
    list(APPEND files "${file}")
    set(output_${file} "${output}")
endforeach()
list(APPEND files ${KEPT})

# Without .gitattributes, Git converts every text file: the check then fails as it should.
if(EXISTS "${SOURCE_DIR}/.gitattributes")
    file(COPY "${SOURCE_DIR}/.gitattributes" DESTINATION "${repository}")
endif()
foreach(file IN LISTS files)
    if(NOT EXISTS "${SOURCE_DIR}/${file}")
        message(FATAL_ERROR "no ${file} in ${SOURCE_DIR}")
    endif()
    cmake_path(GET file PARENT_PATH folder)
    file(COPY "${SOURCE_DIR}/${file}" DESTINATION "${repository}/${folder}")
endforeach()
git(init -q "${repository}")
git(-C "${repository}" -c core.autocrlf=false add -A)
git(-C "${repository}" commit -q -m "the compared files")
git(clone -q -c core.autocrlf=true "${repository}" "${checkout}")

set(failures "")
foreach(file IN LISTS files)
    if(DEFINED output_${file})
        set(expected "${output_${file}}")
    else()
        set(expected "${SOURCE_DIR}/${file}")
    endif()
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${checkout}/${file}" "${expected}"
                    RESULT_VARIABLE different)
    if(different)
        file(READ "${checkout}/${file}" text HEX LIMIT 4096)
        if(text MATCHES "0d0a")
            list(APPEND failures "${file} has Windows line ends in a core.autocrlf=true checkout")
        else()
            list(APPEND failures "${file} in a core.autocrlf=true checkout differs from ${expected}")
        endif()
    endif()
endforeach()
floorlock_fail_on(failures)
list(JOIN files ", " files)
message(STATUS "a core.autocrlf=true checkout keeps ${files} as they are")
