#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <istream>
#include <string>
#include <system_error>

#include "filewriter/System.h"

// How the program reads a script, standard input, a config file and a settings panel: line by
// line, with one set of rules, and a read that fails told apart from the end of the input.
namespace floorlock::hostprogram {

// Where bytes come from: up to `size` of them into `buffer`, `got` 0 at the end.
using ByteSource = std::function<std::error_code(char* buffer, std::size_t size, std::size_t& got)>;

// A stream's bytes; a stream that goes bad is a read that failed.
ByteSource fromStream(std::istream& in);

// The program's standard input.
ByteSource standardInput();

// A file opened to be read, closed with the object.
class InputFile {
public:
    explicit InputFile(filewriter::System& system) : system_(system) {}
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    std::error_code open(const std::string& path);
    // Its bytes; valid while the file is open.
    ByteSource source();
    // Closes it; why it could not, or none.
    std::error_code close();

private:
    filewriter::System& system_;
    filewriter::File file_ = filewriter::kNoFile;
};

// Every byte of a source, or the error that stopped the reading.
std::error_code readWhole(const ByteSource& source, std::string& content);

class LineReader {
public:
    explicit LineReader(ByteSource source) : source_(std::move(source)) {}

    // The next line without its end ("\n", "\r\n" or a lone "\r") and, for the first line, a
    // leading byte-order mark; a NUL is a byte like any other. False at the end of the input
    // and when it cannot be read (error() then says why).
    bool next(std::string& line);
    // The number of the line next() gave last, from 1.
    std::size_t number() const { return number_; }
    // Why the input stopped before its end; none at its true end.
    const std::error_code& error() const { return error_; }

private:
    // More bytes in the buffer; false at the end or on an error.
    bool fill();
    // The line given: counted, and a first line's byte-order mark left out.
    bool counted(std::string& line);

    ByteSource source_;
    std::array<char, 65536> buffer_{};
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    std::size_t number_ = 0;
    bool afterCarriageReturn_ = false;  // a "\n" next ends no line: it is the CR's
    bool ended_ = false;
    std::error_code error_;
};

}  // namespace floorlock::hostprogram
