# For the check scripts that collect every failure before they stop, so that one run reports
# them all:
#   include(CheckFailures) then floorlock_fail_on(<list variable>)
# stops the script with each failure on a line of its own, or does nothing when there is none.
function(floorlock_fail_on list)
    if(${list})
        list(JOIN ${list} "\n" text)
        message(FATAL_ERROR "${text}")
    endif()
endfunction()
