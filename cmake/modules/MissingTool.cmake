# What a check does when this machine lacks its tool: under CI (CI=true), where every check
# must run, configure fails; anywhere else it says which check is left out and how to add it,
# and names it in checks-not-run.txt in the build folder, which scripts/test-all.sh reports.
#   include(MissingTool)
#   floorlock_missing_tool("the leak check" "apt-get install valgrind")
function(floorlock_missing_tool check install)
    if("$ENV{CI}" STREQUAL "true")
        message(FATAL_ERROR "CI runs ${check}, which needs: ${install}")
    endif()
    message(WARNING "${check} is not run here; it needs: ${install}")
    file(APPEND "${PROJECT_BINARY_DIR}/checks-not-run.txt" "${check} (install with: ${install})\n")
endfunction()
