// Reads its input as a sequence of host events and drives the real module through the stand-in
// host with them: console changes, game state, canvas sizes and measured text sizes, host
// operations made to throw, draws, change callbacks, deleteMe and getPlugin, module unload and
// reload. After every event it checks what must always hold.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "standin/PluginModule.h"
#include "standin/World.h"

namespace {

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint32_t word() {
        std::uint32_t value = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            value |= static_cast<std::uint32_t>(byte()) << shift;
        }
        return value;
    }
    float anyFloat() {
        const std::uint32_t bits = word();
        float value = 0.0F;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    std::int32_t anyInt() {
        const std::uint32_t bits = word();
        std::int32_t value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

const char* const kSettings[] = {"Floorlock_Enabled", "Floorlock_Render",
                                 "Floorlock_HeightThreshold", "Floorlock_DownwardForce"};

const char* const kTexts[] = {"0",   "1",    "350",    "2500",  "5000", "-1",    "1e30", "-1e30",
                              "nan", "-nan", "inf",    "-inf",  "0.5",  "abc",   "",     "1e999",
                              "200", "3500", "2500.5", "1e-45", "-0",   "12.345"};

const char* const kOperations[] = {
    "CVarManagerWrapper::registerCvar", "CVarWrapper::bindTo",
    "CVarWrapper::addOnValueChanged",   "CVarWrapper::CVarWrapper",
    "GameWrapper::RegisterDrawable",    "GameWrapper::IsInFreeplay",
    "GameWrapper::GetLocalCar",         "ActorWrapper::IsNull",
    "ActorWrapper::GetLocation",        "VehicleWrapper::SetStickyForce",
    "RBActorWrapper::AddForce",         "CarWrapper::CarWrapper",
    "CanvasWrapper::CanvasWrapper",     "CanvasWrapper::SetColor",
    "CanvasWrapper::SetPosition",       "CanvasWrapper::DrawString",
    "CanvasWrapper::GetStringSize",     "CanvasWrapper::GetSize",
};

template <class T, std::size_t N>
const T& pick(const T (&table)[N], std::uint8_t choice) {
    return table[choice % N];
}

[[noreturn]] void broken(const char* what, std::size_t event) {
    std::fprintf(stderr, "invariant broken after event %zu: %s\n", event, what);
    std::abort();
}

class Harness {
public:
    Harness() {
        host_.reset();
        host_.setRecording(false);
        module_.emplace(FLOORLOCK_MODULE_PATH);
        makePlugin();  // as the host starts: the plug-in created and loaded
    }

    ~Harness() {
        if (module_) {
            removePlugin();
            module_->unload();
        }
    }

    void run(Input& input) {
        std::size_t event = 0;
        while (!input.empty() && event < 256) {
            try {
                apply(input);
            } catch (const standin::HostFault&) {
                // A host operation failed as armed; the plug-in let it pass.
            }
            host_.clearFaults();
            check(++event);
        }
    }

private:
    void apply(Input& input) {
        switch (input.byte() % 11) {
            case 0: {
                const char* name = pick(kSettings, input.byte());
                const std::uint8_t choice = input.byte();
                // Either a text from the table or the shortest text of any float.
                const std::string text = (choice & 0x80) != 0
                                             ? standin::formatFloat(input.anyFloat())
                                             : std::string(pick(kTexts, choice));
                host_.setCvar(name, text);
                break;
            }
            case 1:
                host_.setFreeplay((input.byte() & 1) != 0);
                break;
            case 2:
                if ((input.byte() & 1) != 0) {
                    host_.spawnCar(Vector{0.0F, 0.0F, input.anyFloat()});
                } else {
                    host_.removeCar();
                }
                break;
            case 3:
                canvasSize_ = Vector2{input.anyInt(), input.anyInt()};
                break;
            case 4: {
                std::vector<Vector2F> sizes;
                for (int text = 0; text < 3; ++text) {
                    sizes.push_back(Vector2F{input.anyFloat(), input.anyFloat()});
                }
                host_.setTextMeasure([sizes](const std::string& text, float, float) {
                    if (text.rfind("Floorlock", 0) == 0) {
                        return sizes[0];
                    }
                    return text.rfind("Height", 0) == 0 ? sizes[1] : sizes[2];
                });
                break;
            }
            case 5: {
                const char* operation = pick(kOperations, input.byte());
                host_.failNext(operation, 1 + input.byte() % 4);
                // The fault stands for the next event only.
                applyArmed(input);
                break;
            }
            case 6:
                host_.drawFrame(canvasSize_);
                break;
            case 7:
                callChangeCallbacks(input);
                break;
            case 8:
                removePlugin();
                break;
            case 9:
                makePlugin();
                break;
            default:
                removePlugin();
                module_->unload();
                module_.emplace(FLOORLOCK_MODULE_PATH);
                break;
        }
    }

    void applyArmed(Input& input) {
        if (!input.empty()) {
            apply(input);
        }
    }

    void callChangeCallbacks(Input& input) {
        const standin::Setting* setting = host_.findSetting(pick(kSettings, input.byte()));
        if (setting == nullptr) {
            return;
        }
        const auto callbacks = setting->changeCallbacks;
        const std::string previous = pick(kTexts, input.byte());
        for (const auto& callback : callbacks) {
            callback(previous, CVarWrapper(reinterpret_cast<std::uintptr_t>(setting)));
        }
    }

    void makePlugin() {
        if (alive_) {
            return;
        }
        module_->create();
        alive_ = true;
        module_->load();  // may throw half-way; what it did stays in effect
    }

    void removePlugin() {
        if (!alive_) {
            return;
        }
        module_->deleteMe();
        alive_ = false;
        host_.forgetPlugin();  // the host stops calling a plug-in that is gone
    }

    void check(std::size_t event) const {
        if (host_.liveHandles(standin::HandleKind::CVar) != 0) {
            broken("a CVarWrapper outlived its call", event);
        }
        if (host_.liveHandles(standin::HandleKind::Car) != 0) {
            broken("a CarWrapper outlived its call", event);
        }
        if (host_.liveHandles(standin::HandleKind::Canvas) != 0) {
            broken("a CanvasWrapper outlived its call", event);
        }
        const long services = alive_ ? 1 : 0;
        if (host_.liveHandles(standin::HandleKind::SettingsService) != services ||
            host_.liveHandles(standin::HandleKind::GameService) != services) {
            broken("service handles held by no plug-in, or dropped by a live one", event);
        }
        if (!host_.cellsMatchSettings()) {
            broken("a bound cell differs from its setting", event);
        }
    }

    standin::World& host_ = standin::world();
    std::optional<standin::PluginModule> module_;
    bool alive_ = false;
    Vector2 canvasSize_{1920, 1080};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input(data, size);
    Harness harness;
    harness.run(input);
    return 0;
}
