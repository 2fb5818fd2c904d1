#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// What the host reads of a module file before the platform's loader maps it: a file cut short
// would be mapped past its end (SIGBUS), and one of another format or machine refused in the
// loader's own words; read first, it is refused in the host's.
namespace floorlock::loader {

// A file's bytes as the checks read them: its size, and `read(offset, out, count)` filling
// `out` with `count` bytes from `offset`, false where the file has no such bytes.
struct ImageBytes {
    std::uint64_t size = 0;
    std::function<bool(std::uint64_t offset, void* out, std::size_t count)> read;
};

// Why the bytes are no ELF shared object for this machine whose loadable segments lie within
// the file, or empty.
std::string whyNotAnElfModule(const ImageBytes& image);
// Why the bytes are no PE DLL for this machine whose headers and sections lie within the
// file, or empty.
std::string whyNotAPeModule(const ImageBytes& image);

}  // namespace floorlock::loader
