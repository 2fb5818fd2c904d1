# Installs a build's plug-in component into an empty folder and fails unless it holds exactly
# what a player copies into the host's folder: plugins/<module> and plugins/settings/floorlock.set.
# CONFIG names the configuration to install, which a multi-config build needs. With INSTALLED,
# the folder named is judged as it is, and nothing is installed.
#   cmake -DBUILD_DIR=build -DPREFIX=dir -DMODULE_NAME=Floorlock.so [-DCONFIG=Release]
#         -P CheckInstallLayout.cmake
#   cmake -DINSTALLED=dir -DMODULE_NAME=Floorlock.so -P CheckInstallLayout.cmake
cmake_policy(VERSION 3.25)

if(INSTALLED)
    set(PREFIX "${INSTALLED}")
else()
    file(REMOVE_RECURSE "${PREFIX}")
    set(configuration "")
    if(CONFIG)
        set(configuration --config "${CONFIG}")
    endif()
    execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" ${configuration} --component plugin
                            --prefix "${PREFIX}" RESULT_VARIABLE status OUTPUT_QUIET)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "cmake --install ${BUILD_DIR} failed")
    endif()
endif()
file(GLOB_RECURSE installed RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT installed)
set(expected "plugins/${MODULE_NAME}" "plugins/settings/floorlock.set")
list(SORT expected)
if(NOT installed STREQUAL expected)
    message(FATAL_ERROR "installed '${installed}', expected '${expected}'")
endif()
message(STATUS "installed ${installed}")
