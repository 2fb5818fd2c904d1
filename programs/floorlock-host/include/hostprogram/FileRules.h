#pragma once

#include <filesystem>
#include <string>

// The rules for the files a person names to the program: what may be read, what may be
// written, and when two paths are one file. Every path is looked at before anything is opened,
// so that a pipe or a device never blocks the program and a folder is never taken for a file.
namespace floorlock::host {

// Why the file cannot be read (a script, a panel, a config file, a module), or empty if it
// can: only a regular file is read.
std::string whyUnreadable(const std::string& path);

// Where a write to that path lands: the file at the end of its chain of symbolic links.
std::filesystem::path writeTarget(const std::string& path);

// Why a file cannot be written there, or empty if it can: its folder is a folder, and what is
// there already, if anything, is a regular file.
std::string whyUnwritable(const std::string& path);

// Whether two paths name one file, also when one or both do not exist yet, and through links.
bool sameFile(const std::string& first, const std::string& second);

// The C runtime's text for an errno value, without strerror's shared buffer.
std::string reasonOf(int error);

}  // namespace floorlock::host
