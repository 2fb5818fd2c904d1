#pragma once

#include <string>

// The rules for the files a person names to a program: what may be read, and when two paths
// are one file. Every path is looked at before it is opened, so that a pipe or a device never
// blocks the program and a folder is never taken for a file. What may be written,
// whyNotWritable judges (WholeFile.h).
namespace floorlock::filewriter {

// Why the file cannot be read (a script, a panel, a config file, a module, a package's input),
// or empty: only a regular file is read. `missing` tells whether nothing is there.
std::string whyNotReadable(const std::string& path, bool* missing = nullptr);

// Why a file written at the path would replace the program's standard input, output or error
// (/dev/stdout, or the very file a stream is sent to), or empty.
std::string whyAStandardStream(const std::string& path);

// Whether two paths name one file, also when one or both do not exist yet, and through links.
bool sameFile(const std::string& first, const std::string& second);

}  // namespace floorlock::filewriter
