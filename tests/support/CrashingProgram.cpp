// A program that crashes the moment it starts, for the test that the program runner tells a
// crash from an exit: by SIGABRT on POSIX, by an unhandled exception on Windows.
#if defined(_WIN32)
#include <windows.h>
#else
#include <cstdlib>
#endif

int main() {
#if defined(_WIN32)
    RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
#else
    std::abort();
#endif
}
