# floorlock_warnings: the project's warnings, an INTERFACE target that each of the project's own
# targets links, so that code built inside the project from elsewhere (GoogleTest) keeps its
# own and a build configured without the presets gets the same ones.
option(FLOORLOCK_WARNINGS_AS_ERRORS "Treat the project's warnings as errors"
       ${FLOORLOCK_DEVELOPER_MODE})

add_library(floorlock_warnings INTERFACE)
if(MSVC)
    # cl.exe and clang-cl. /utf-8: the sources are UTF-8, whatever the machine's code page
    # (C4819 otherwise).
    target_compile_options(floorlock_warnings INTERFACE /W4 /permissive- /utf-8
                                                        $<$<BOOL:${FLOORLOCK_WARNINGS_AS_ERRORS}>:/WX>)
else()
    target_compile_options(
        floorlock_warnings
        INTERFACE -Wall
                  -Wextra
                  -Wpedantic
                  -Wconversion
                  -Wsign-conversion
                  -Wshadow
                  -Wold-style-cast
                  -Wcast-qual
                  -Wformat=2
                  -Wundef
                  -Wimplicit-fallthrough
                  -Woverloaded-virtual
                  -Wextra-semi
                  $<$<BOOL:${FLOORLOCK_WARNINGS_AS_ERRORS}>:-Werror>)
endif()
