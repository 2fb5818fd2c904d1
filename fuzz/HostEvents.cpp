/*
 * Turns host events into bytes and takes them apart again. A Writer appends a kind byte and then
 * its operands, a Reader hands back raw bytes and 32-bit words, and both put a word's low byte
 * first. Operations, settings and texts stand in the bytes as positions in tables, so reordering a
 * table changes what inputs already written mean. Events that name an operation or an allocation
 * are checked before the first byte is appended, so a refused one throws and leaves the sequence
 * as it was.
 */
#include "HostEvents.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "standin/Operations.h"

namespace floorlock::fuzz {

// Built on the first call and kept for the rest of the program, so the reference stays valid. The
// order is that of kAll, and armFault writes positions in it.
const std::vector<std::string_view>& faultableOperations() {
    static const std::vector<std::string_view> operations = [] {
        std::vector<std::string_view> names;
        for (const std::string_view name : standin::op::kAll) {
            // "::~" marks a destructor's name, the release of a handle.
            if (name.find("::~") == std::string_view::npos) {
                names.push_back(name);
            }
        }
        return names;
    }();
    return operations;
}

const std::vector<std::string_view>& changeTriggers() {
    // The order belongs to the input format: changeDuring writes the position, so kIsNull is 2 and
    // kDrawString is 10.
    static const std::vector<std::string_view> operations = {
        standin::op::kIsInFreeplay,   standin::op::kGetLocalCar,   standin::op::kIsNull,
        standin::op::kSetStickyForce, standin::op::kGetLocation,   standin::op::kAddForce,
        standin::op::kSetColor,       standin::op::kGetStringSize, standin::op::kGetSize,
        standin::op::kSetPosition,    standin::op::kDrawString};
    return operations;
}

// The bytes 01 02 00 00 give 513. An input that ends after the 01 gives 1, since the bytes past
// the end read as zero.
std::uint32_t Reader::word() {
    std::uint32_t value = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // The cast comes before the shift: a byte would otherwise be promoted to int, and a shift
        // by 24 could reach its sign bit.
        value |= static_cast<std::uint32_t>(byte()) << shift;
    }
    return value;
}

// The bits are copied, not converted, so infinities, denormals and NaNs with either sign can come
// out.
float Reader::anyFloat() {
    const std::uint32_t bits = word();
    float value = 0.0F;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The same copy of bits: 0xFFFFFFFF gives -1.
std::int32_t Reader::anyInt() {
    const std::uint32_t bits = word();
    std::int32_t value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

Writer& Writer::kind(Kind kind) {
    bytes_.push_back(static_cast<std::uint8_t>(kind));
    return *this;
}

// Shifting instead of copying memory keeps the bytes alike on machines of either byte order.
void Writer::word(std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        bytes_.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// The type of the second argument picks the overload. A plain int literal converts equally well to
// std::size_t and float and is ambiguous, so callers pass an index or a float.
Writer& Writer::setCvar(std::size_t setting, std::size_t text) {
    kind(Kind::SetCvar);
    bytes_.push_back(static_cast<std::uint8_t>(setting));
    bytes_.push_back(static_cast<std::uint8_t>(text));  // below 0x80: a text of the table
    return *this;
}

Writer& Writer::setCvar(std::size_t setting, float value) {
    kind(Kind::SetCvar);
    bytes_.push_back(static_cast<std::uint8_t>(setting));
    // The top bit, where a text's index would stand, announces four bytes of a float, which makes
    // the event seven bytes long.
    bytes_.push_back(0x80);
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    word(bits);
    return *this;
}

Writer& Writer::freeplay(bool on) {
    kind(Kind::Freeplay);
    bytes_.push_back(on ? 1 : 0);
    return *this;
}

Writer& Writer::spawnCar(float height) {
    kind(Kind::Car);
    // 1 says that a height follows; removeCar writes 0 and no height.
    bytes_.push_back(1);
    std::uint32_t bits = 0;
    std::memcpy(&bits, &height, sizeof bits);
    word(bits);
    return *this;
}

Writer& Writer::removeCar() {
    kind(Kind::Car);
    bytes_.push_back(0);
    return *this;
}

Writer& Writer::canvasSize(std::int32_t width, std::int32_t height) {
    kind(Kind::CanvasSize);
    word(static_cast<std::uint32_t>(width));
    word(static_cast<std::uint32_t>(height));
    return *this;
}

// Six words follow the kind with no count before them, so a reader has to take exactly 24 bytes.
Writer& Writer::textSizes(const std::array<float, 6>& sizes) {
    kind(Kind::TextSizes);
    for (const float size : sizes) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &size, sizeof bits);
        word(bits);
    }
    return *this;
}

// Accepts occurrences 1 to 4 and writes them from zero, so the third call is stored as 2.
Writer& Writer::armFault(std::string_view operation, int occurrence) {
    const std::vector<std::string_view>& operations = faultableOperations();
    const auto found = std::find(operations.begin(), operations.end(), operation);
    if (found == operations.end() || occurrence < 1 || occurrence > 4) {
        throw std::invalid_argument("no fault can be armed for " + std::string(operation) +
                                    " call " + std::to_string(occurrence));
    }
    kind(Kind::ArmFault);
    bytes_.push_back(static_cast<std::uint8_t>(found - operations.begin()));
    bytes_.push_back(static_cast<std::uint8_t>(occurrence - 1));
    return *this;
}

Writer& Writer::draw() {
    return kind(Kind::Draw);
}

Writer& Writer::changeCallbacks(std::size_t setting, std::size_t previousText) {
    kind(Kind::ChangeCallbacks);
    bytes_.push_back(static_cast<std::uint8_t>(setting));
    bytes_.push_back(static_cast<std::uint8_t>(previousText));
    return *this;
}

Writer& Writer::deleteMe() {
    return kind(Kind::DeleteMe);
}

Writer& Writer::getPlugin() {
    return kind(Kind::GetPlugin);
}

Writer& Writer::reload() {
    return kind(Kind::Reload);
}

// The operands go out as setting, text, operation, occurrence, which is not the order of their
// checks. Occurrence 8 is stored as 7.
Writer& Writer::changeDuring(std::size_t setting, std::size_t text, std::string_view operation,
                             int occurrence) {
    const std::vector<std::string_view>& operations = changeTriggers();
    const auto found = std::find(operations.begin(), operations.end(), operation);
    if (found == operations.end() || occurrence < 1 || occurrence > 8) {
        throw std::invalid_argument("no change can come with " + std::string(operation) + " call " +
                                    std::to_string(occurrence));
    }
    kind(Kind::ChangeDuring);
    bytes_.push_back(static_cast<std::uint8_t>(setting));
    bytes_.push_back(static_cast<std::uint8_t>(text));
    bytes_.push_back(static_cast<std::uint8_t>(found - operations.begin()));
    bytes_.push_back(static_cast<std::uint8_t>(occurrence - 1));
    return *this;
}

// Takes 1 to 32 and stores 0 to 31.
Writer& Writer::failAllocation(int nth) {
    if (nth < 1 || nth > 32) {
        throw std::invalid_argument("no allocation " + std::to_string(nth) + " can fail");
    }
    kind(Kind::FailAllocation);
    bytes_.push_back(static_cast<std::uint8_t>(nth - 1));
    return *this;
}

// The comparison is by characters, not by pointer. "Floorlock_DownwardForce" gives 3, and an
// unknown name throws.
std::size_t settingIndex(std::string_view name) {
    const auto found = std::find(kSettings.begin(), kSettings.end(), name);
    if (found == kSettings.end()) {
        throw std::invalid_argument("no setting " + std::string(name));
    }
    return static_cast<std::size_t>(found - kSettings.begin());
}

// Matches the spelling, not the number: "0.5" gives 12, while "0.50" throws.
std::size_t textIndex(std::string_view text) {
    const auto found = std::find(kTexts.begin(), kTexts.end(), text);
    if (found == kTexts.end()) {
        throw std::invalid_argument("no text " + std::string(text));
    }
    return static_cast<std::size_t>(found - kTexts.begin());
}

}  // namespace floorlock::fuzz
