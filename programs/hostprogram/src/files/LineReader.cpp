/*
 * Turns bytes from a file, a stream or standard input into lines ended by LF, CR or CR LF. A
 * ByteSource fills the caller's buffer and sets the count, where zero without an error means the
 * end. LineReader::next takes lines from its buffer and calls fill only once that is used up. A
 * source made by fromStream or InputFile::source refers to its stream or InputFile, which must
 * outlive it.
 */
#include "hostprogram/files/LineReader.h"

#include <string_view>
#include <utility>

namespace floorlock::hostprogram {

ByteSource fromStream(std::istream& in) {
    return [&in](char* buffer, std::size_t size, std::size_t& got) {
        in.read(buffer, static_cast<std::streamsize>(size));
        got = static_cast<std::size_t>(in.gcount());
        // A short read at the end sets failbit and eofbit but not badbit, so the last bytes still
        // count.
        if (in.bad()) {
            got = 0;
            return std::make_error_code(std::errc::io_error);
        }
        return std::error_code{};
    };
}

ByteSource standardInput() {
    return [](char* buffer, std::size_t size, std::size_t& got) {
        return filewriter::realSystem().read(filewriter::standardInput(), buffer, size, got);
    };
}

InputFile::~InputFile() {
    close();
}

std::error_code InputFile::open(const std::string& path) {
    close();
    return system_.openToRead(path, file_);
}

ByteSource InputFile::source() {
    return [this](char* buffer, std::size_t size, std::size_t& got) {
        return system_.read(file_, buffer, size, got);
    };
}

std::error_code InputFile::close() {
    if (file_ == filewriter::kNoFile) {
        return {};
    }
    // The handle is cleared before the close, so a later close or the destructor does not close it
    // twice, even if this one fails.
    return system_.close(std::exchange(file_, filewriter::kNoFile));
}

std::error_code readWhole(const ByteSource& source, std::string& content) {
    std::array<char, 65536> buffer{};
    for (;;) {
        std::size_t got = 0;
        if (const std::error_code error = source(buffer.data(), buffer.size(), got)) {
            return error;
        }
        if (got == 0) {
            return {};
        }
        // Appends, so what content held before stays, and a failed read leaves the part already
        // read.
        content.append(buffer.data(), got);
    }
}

bool LineReader::fill() {
    if (ended_) {
        return false;
    }
    std::size_t got = 0;
    error_ = source_(buffer_.data(), buffer_.size(), got);
    start_ = 0;
    // A failed read counts as empty and, like the end, sets ended_, so the source is not asked
    // again.
    end_ = error_ ? 0 : got;
    ended_ = end_ == 0;
    return !ended_;
}

bool LineReader::next(std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
        if (start_ == end_ && !fill()) {
            break;
        }
        // With "a\r" in one read and "\nb" in the next, the first call returns "a" and the second
        // drops the "\n" here and goes on to "b".
        if (afterCarriageReturn_) {
            afterCarriageReturn_ = false;
            if (buffer_[start_] == '\n') {
                ++start_;
                continue;
            }
        }
        const std::string_view rest(buffer_.data() + start_, end_ - start_);
        const std::size_t lineEnd = rest.find_first_of("\r\n");
        line.append(rest.substr(0, lineEnd));
        // Set only once there are bytes for this line, so "a\n" gives one line and no empty
        // second.
        any = true;
        if (lineEnd == std::string_view::npos) {
            start_ = end_;
            continue;
        }
        // A CR's "\n" may come with the next read: it is skipped then, never waited for, so
        // that a prompt's line is taken as soon as it is typed.
        afterCarriageReturn_ = rest[lineEnd] == '\r';
        start_ += lineEnd + 1;
        return counted(line);
    }
    // The last line, without its end; none when a read failed, as it may be cut short.
    return any && !error_ && counted(line);
}

bool LineReader::counted(std::string& line) {
    ++number_;
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (number_ == 1 && line.rfind(kByteOrderMark, 0) == 0) {
        line.erase(0, kByteOrderMark.size());
    }
    return true;
}

}  // namespace floorlock::hostprogram
