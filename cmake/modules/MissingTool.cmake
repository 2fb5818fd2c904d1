# What a check does when this machine lacks its tool: under CI (CI=true), where every check
# must run, configure fails; anywhere else it says which check is left out and how to add it.
#   include(MissingTool)
#   floorlock_missing_tool("the leak check" "apt-get install valgrind")
function(floorlock_missing_tool check install)
    if("$ENV{CI}" STREQUAL "true")
        message(FATAL_ERROR "CI runs ${check}, which needs: ${install}")
    endif()
    message(WARNING "${check} is not run here; it needs: ${install}")
endfunction()
