#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace floorlock::support {

// A file's bytes as they are, or empty when it cannot be read.
inline std::string contentOf(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

}  // namespace floorlock::support
