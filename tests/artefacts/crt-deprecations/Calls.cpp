// One call for each row of the C4996 check's own test: a name MSVC's C runtime deprecates as
// unsafe, a POSIX name it deprecates, and a name only mingw-w64 marks.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main() {
#if defined(FLOORLOCK_CALL_GETENV)
    return std::getenv("PATH") != nullptr ? 0 : 1;
#elif defined(FLOORLOCK_CALL_POSIX_UNLINK)
    return unlink("no such file");
#elif defined(FLOORLOCK_CALL_MEMCPY)
    char copy[4] = {};
    std::memcpy(copy, "abc", sizeof copy);
    return copy[0] == 'a' ? 0 : 1;
#endif
}
