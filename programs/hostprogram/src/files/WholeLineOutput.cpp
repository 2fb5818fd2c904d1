/*
 * Text gathers in pending_, and a flush hands the file only what ends in a newline, so an
 * unfinished line waits for a later flush or the destructor.
 */
#include "hostprogram/files/WholeLineOutput.h"

#include <string_view>

namespace floorlock::hostprogram {

WholeLineOutput::~WholeLineOutput() {
    writeOut(pending_.size());
}

WholeLineOutput::int_type WholeLineOutput::overflow(int_type character) {
    if (!traits_type::eq_int_type(character, traits_type::eof())) {
        pending_ += traits_type::to_char_type(character);
    }
    return traits_type::not_eof(character);
}

std::streamsize WholeLineOutput::xsputn(const char* text, std::streamsize count) {
    pending_.append(text, static_cast<std::size_t>(count));
    return count;
}

int WholeLineOutput::sync() {
    // With "ab\ncd" pending, end is 2: three characters go out and "cd" stays.
    const std::size_t end = pending_.rfind('\n');
    const bool written = end == std::string::npos || writeOut(end + 1);
    return written && !failed_ ? 0 : -1;
}

bool WholeLineOutput::writeOut(std::size_t count) {
    if (count == 0) {
        return true;
    }
    const std::error_code error =
        system::writeAll(file_, std::string_view(pending_).substr(0, count));
    // Dropped even when the write failed, so no later flush repeats it; failed_ makes every later
    // sync return -1.
    pending_.erase(0, count);
    failed_ = failed_ || static_cast<bool>(error);
    return !error;
}

}  // namespace floorlock::hostprogram
