#pragma once

#include <streambuf>
#include <string>

#include "hostprogram/files/SystemCalls.h"

// Standard error as the program writes it: each line handed to the system whole, in one
// write, so that two programs appending to one log never cut each other's lines.
namespace floorlock::hostprogram {

class WholeLineOutput : public std::streambuf {
public:
    explicit WholeLineOutput(system::File file) : file_(file) {}
    WholeLineOutput(const WholeLineOutput&) = delete;
    WholeLineOutput& operator=(const WholeLineOutput&) = delete;
    // What is left of a last line without its end goes out too.
    ~WholeLineOutput() override;

protected:
    int_type overflow(int_type character) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    // Writes every line that is whole; -1 when the system refused one.
    int sync() override;

private:
    bool writeOut(std::size_t count);

    system::File file_;
    std::string pending_;
    bool failed_ = false;
};

}  // namespace floorlock::hostprogram
