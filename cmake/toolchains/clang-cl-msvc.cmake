# Compiles for x86_64-pc-windows-msvc with clang-cl and links with lld-link, on Linux: the
# module's binary interface as MSVC's C++ ABI lays it out (its decorated names, its record, its vtables),
# read without running it. There is no C or C++ runtime library to link against, so builds with
# this toolchain make images to read, never to load.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(CMAKE_CXX_COMPILER clang-cl-14)
set(CMAKE_CXX_COMPILER_TARGET x86_64-pc-windows-msvc)
set(CMAKE_LINKER lld-link-14)
set(CMAKE_RC_COMPILER llvm-rc-14)
set(CMAKE_MT llvm-mt-14)
set(CMAKE_AR llvm-lib-14)

# The compiler checks would link a program, which needs the runtime this machine lacks.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# Where the C and C++ headers come from is the ABI check's own business (tests/msvc-abi).
set(CMAKE_RC_FLAGS_INIT "/I /usr/include/wine/wine/windows")
# No runtime libraries, no entry point, and references into the runtime left unresolved.
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "" FORCE)
set(CMAKE_SHARED_LINKER_FLAGS_INIT "/nodefaultlib /noentry /force:unresolved /opt:noicf")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "/nodefaultlib /noentry /force:unresolved /opt:noicf")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
