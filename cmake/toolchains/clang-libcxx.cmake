# clang with LLVM's C++ standard library, libc++, instead of the system's libstdc++: the nearest
# library here to MSVC's, whose floating-point formatting and string growth it shares. Every
# C++ target, GoogleTest's included, is built and linked against it.
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
# DWARF 4, not clang 14's DWARF 5, which Debian 12's valgrind cannot read.
set(CMAKE_CXX_FLAGS_INIT "-stdlib=libc++ -gdwarf-4")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-stdlib=libc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-stdlib=libc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-stdlib=libc++")
