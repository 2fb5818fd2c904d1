# Fails unless every workflow of the repository host is valid as the host's own parser reads it
# (@actions/workflow-parser, run by node) and pins every action it uses, and every other
# repository it checks out, by a full commit, with the tag it stands for in a comment beside
# it: a tag can be moved, a commit cannot.
#   cmake -DNODE=node -DPARSER=<the parser's package folder> -DWORKFLOWS=.github/workflows
#         -P CheckWorkflows.cmake
cmake_policy(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/helpers/CheckFailures.cmake")

file(GLOB workflows "${WORKFLOWS}/*.yml" "${WORKFLOWS}/*.yaml")
if(NOT workflows)
    message(FATAL_ERROR "no workflow in ${WORKFLOWS}")
endif()
set(failures "")
foreach(workflow IN LISTS workflows)
    cmake_path(GET workflow FILENAME name)
    execute_process(COMMAND "${NODE}" "${CMAKE_CURRENT_LIST_DIR}/../workflows/validate.mjs" "${PARSER}"
                            "${workflow}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT status EQUAL 0)
        list(APPEND failures "${name} is not a valid workflow:\n${out}")
    endif()
    file(STRINGS "${workflow}" lines REGEX "^[ \t-]*(uses|ref):")
    foreach(line IN LISTS lines)
        string(STRIP "${line}" line)
        if(line MATCHES "uses: *(\\./|docker://)")
            continue()  # an action of this repository, or an image
        endif()
        if(NOT line MATCHES "^-? *(uses: *[^@ ]+@|ref: *)[0-9a-f]+ +# +[^ ]+$"
           OR NOT line MATCHES "[@ ][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f] ")
            list(APPEND failures "${name}: not pinned by a full commit with its tag beside it: ${line}")
        endif()
    endforeach()
    message(STATUS "${name}: valid, every action pinned")
endforeach()
floorlock_fail_on(failures)
