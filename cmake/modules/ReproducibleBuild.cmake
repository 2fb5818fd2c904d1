# What makes a module's bytes the same from the same sources, whatever the build folder, the
# checkout's path, the time or the user: no path of the build machine's in it, and no time.
#   include(ReproducibleBuild)
#   floorlock_record_source_file(<target> <source>)  the text of the source file's path, from the
#       checkout's root, as the header RecordSourceFile.h gives it to the target's sources
#   floorlock_without_build_times(<target>)          no time stamp in the image or its objects

function(floorlock_record_source_file target source)
    file(RELATIVE_PATH text "${PROJECT_SOURCE_DIR}" "${source}")
    if(WIN32)
        string(REPLACE "/" "\\" text "${text}")
    endif()
    # As a C++ string literal: each backslash doubled.
    string(REPLACE "\\" "\\\\" literal "${text}")
    set(folder "${CMAKE_CURRENT_BINARY_DIR}/${target}-record")
    file(CONFIGURE OUTPUT "${folder}/RecordSourceFile.h" CONTENT "#pragma once

// Made by the build: the source file that defines the record, named from the checkout's root.
#define FLOORLOCK_RECORD_SOURCE_FILE \"${literal}\"
")
    target_include_directories(${target} PRIVATE "${folder}")
endfunction()

function(floorlock_without_build_times target)
    if(MSVC)
        # cl.exe and clang-cl write no time into an object, link.exe and lld-link none into the
        # image (its time stamp becomes a hash of its contents).
        target_compile_options(${target} PRIVATE /Brepro)
        target_link_options(${target} PRIVATE /Brepro)
    elseif(MINGW)
        # GNU ld writes the build's time into a PE image's header and export table, unless told
        # not to; GNU strip writes the time it runs, so a release is stripped where it is linked
        # and never again (the package strips nothing).
        target_link_options(${target} PRIVATE "LINKER:--no-insert-timestamp"
                            "$<$<CONFIG:Release,MinSizeRel>:LINKER:--strip-all>")
    endif()
endfunction()
