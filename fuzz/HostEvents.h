#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// The fuzzer's input language: a sequence of host events, each a kind byte and its operands,
// read by the fuzzer and written by write_starting_inputs, so that both speak it alike.
namespace floorlock::fuzz {

enum class Kind : std::uint8_t {
    SetCvar,          // setting, then a text of kTexts or (top bit set) the text of any float
    Freeplay,         // on or off
    Car,              // spawn at any height, or remove
    CanvasSize,       // two 32-bit integers
    TextSizes,        // the measured size of each of the three texts: six floats
    ArmFault,         // a faultable operation and its occurrence (1 to 4), for the next event
    Draw,             // one drawn frame
    ChangeCallbacks,  // the change callbacks of a setting, with a previous text
    DeleteMe,
    GetPlugin,
    Reload,          // the module unloaded and loaded again
    ChangeDuring,    // setting, text of kTexts, an operation of changeTriggers and its occurrence
                     // (1 to 8): the console changes the setting while the next event runs
    FailAllocation,  // the nth allocation (1 to 32) of the next event fails as memory runs out
};
inline constexpr std::uint8_t kKinds = 13;

inline constexpr std::array<const char*, 4> kSettings = {"Floorlock_Enabled", "Floorlock_Render",
                                                         "Floorlock_HeightThreshold",
                                                         "Floorlock_DownwardForce"};

// Texts a player might type, among them values exactly halfway between two hundredths (0.125,
// 1048575.875) and just beside it (2.675, 0.005), where rounding goes wrong first.
inline constexpr std::array<const char*, 28> kTexts = {
    "0",      "1",     "350",   "2500",   "5000",        "-1",    "1e30",
    "-1e30",  "nan",   "-nan",  "inf",    "-inf",        "0.5",   "abc",
    "",       "1e999", "200",   "3500",   "2500.5",      "1e-45", "-0",
    "12.345", "0.125", "2.675", "-0.375", "1048575.875", "0.005", "350.125"};

// Every host operation a fault can be armed for: all but the releases of handles, which
// cannot fail.
const std::vector<std::string_view>& faultableOperations();
// The operations of a draw a change of a setting can come between: those the model of the rules
// logs, not the making and copying of handles, whose place in a call is the compiler's.
const std::vector<std::string_view>& changeTriggers();

// Reads an input; past its end every byte reads as zero.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint32_t word();
    float anyFloat();
    std::int32_t anyInt();

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Writes events as the fuzzer reads them.
class Writer {
public:
    Writer& setCvar(std::size_t setting, std::size_t text);
    Writer& setCvar(std::size_t setting, float value);
    Writer& freeplay(bool on);
    Writer& spawnCar(float height);
    Writer& removeCar();
    Writer& canvasSize(std::int32_t width, std::int32_t height);
    Writer& textSizes(const std::array<float, 6>& sizes);
    Writer& armFault(std::string_view operation, int occurrence);
    Writer& draw();
    Writer& changeCallbacks(std::size_t setting, std::size_t previousText);
    Writer& deleteMe();
    Writer& getPlugin();
    Writer& reload();
    Writer& changeDuring(std::size_t setting, std::size_t text, std::string_view operation,
                         int occurrence);
    Writer& failAllocation(int nth);
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    Writer& kind(Kind kind);
    void word(std::uint32_t value);
    std::vector<std::uint8_t> bytes_;
};

// The index of a setting or a text in its table.
std::size_t settingIndex(std::string_view name);
std::size_t textIndex(std::string_view text);

}  // namespace floorlock::fuzz
