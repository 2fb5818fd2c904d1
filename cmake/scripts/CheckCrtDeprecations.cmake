# The compiler launcher of the mingw-w64 build: runs the compile command that follows "--" and
# fails it when the compiler reports a function or variable that MSVC's C runtime deprecates,
# which cl.exe reports as C4996 and which /sdl or /WX make an error there.
#   cmake -P CheckCrtDeprecations.cmake -- <compiler> <arguments>...
#
# mingw-w64's headers mark those names deprecated when __MINGW_MSVC_COMPAT_WARNINGS is defined
# (the project's targets define it in this build; code from elsewhere does not). They also mark
# a few that the C runtime never deprecates: those are listed here and let through. Any other
# deprecated name fails, so that a name missing from the list is a false alarm someone looks
# at, never a C4996 that slips through.
cmake_policy(VERSION 3.25)

set(not_deprecated_by_msvc
    # The C library's memory copies; MSVC offers memcpy_s and the like without deprecating these.
    memcpy memmove wmemcpy wmemmove
    # C99's hypot, whose old name _hypot mingw-w64 marks as the POSIX one.
    hypot)

include("${CMAKE_CURRENT_LIST_DIR}/helpers/ScriptArguments.cmake")
floorlock_arguments_after_separator(command)
if(NOT command)
    message(FATAL_ERROR "usage: cmake -P CheckCrtDeprecations.cmake -- <compiler> <arguments>...")
endif()

# The compiler's own words, untranslated and in ASCII quotes, which the reports below are read in.
set(ENV{LC_ALL} C)
execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE output
                ERROR_VARIABLE diagnostics)

# Each diagnostic's first line; a deprecation names the declaration in quotes.
set(refused "")
set(only_known_deprecations TRUE)
string(REGEX MATCHALL "[^\n]*: (warning|error): [^\n]*" reports "${diagnostics}")
foreach(report IN LISTS reports)
    if(NOT report MATCHES "'([^']*)' is deprecated")
        set(only_known_deprecations FALSE)
        continue()
    endif()
    set(declaration "${CMAKE_MATCH_1}")
    # The name is the first identifier before a parenthesis, or the whole text for a variable.
    if(declaration MATCHES "([A-Za-z_][A-Za-z0-9_]*) *\\(")
        set(name "${CMAKE_MATCH_1}")
    elseif(declaration MATCHES "([A-Za-z_][A-Za-z0-9_]*)$")
        set(name "${CMAKE_MATCH_1}")
    else()
        set(name "${declaration}")
    endif()
    if(name IN_LIST not_deprecated_by_msvc)
        continue()
    endif()
    set(only_known_deprecations FALSE)
    string(REGEX REPLACE ": (warning|error): .*" "" where "${report}")
    list(APPEND refused "${where}: ${name}")
endforeach()

# A compile whose only diagnostics are the list's names prints nothing: they are mingw-w64's
# alone. Anything else is shown as the compiler wrote it.
if(NOT (status EQUAL 0 AND only_known_deprecations))
    if(NOT output STREQUAL "")
        execute_process(COMMAND "${CMAKE_COMMAND}" -E echo_append "${output}")
    endif()
    if(NOT diagnostics STREQUAL "")
        message(NOTICE "${diagnostics}")
    endif()
endif()
if(refused)
    list(JOIN refused "\n  " names)
    message(FATAL_ERROR
            "MSVC's C runtime deprecates these (cl.exe's C4996, an error under /sdl and /WX); "
            "use the portable form HACKING.md gives (What cl.exe refuses, seen here):\n"
            "  ${names}")
endif()
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the compiler exited with ${status}")
endif()
