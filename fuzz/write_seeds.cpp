// Writes the fuzzer's seeds into a folder: small inputs that between them arm a fault on every
// host operation where each draw path, the change callback and onLoad reach it, occurrence by
// occurrence, and a few whole sessions besides. Which operations a path reaches, and how often,
// comes from the fuzzer's own model of the plug-in's rules, so a call the rules gain gets its
// seeds without anyone writing them.
//   write_seeds FOLDER
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "HostEvents.h"
#include "PluginRules.h"
#include "standin/Operations.h"
#include "standin/World.h"

namespace floorlock::fuzz {
namespace {

namespace fs = std::filesystem;
using fuzz::settingIndex;
using fuzz::textIndex;
using fuzz::Writer;

// Each operation of a list of host calls, with how many times it is called.
std::map<std::string, int> occurrencesOf(const std::vector<std::string>& calls) {
    std::map<std::string, int> counts;
    for (const std::string& call : calls) {
        ++counts[call.substr(0, call.find('('))];
    }
    return counts;
}

std::string fileName(std::string text) {
    for (char& c : text) {
        if (c == ':') {
            c = '-';
        }
    }
    return text;
}

class Seeds {
public:
    explicit Seeds(fs::path folder) : folder_(std::move(folder)) {}

    void write(const std::string& name, const Writer& events) {
        std::ofstream file(folder_ / name, std::ios::binary | std::ios::trunc);
        const std::vector<std::uint8_t>& bytes = events.bytes();
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        if (!file) {
            throw std::runtime_error("cannot write " + (folder_ / name).string());
        }
        ++written_;
    }

    // One input for each occurrence (up to the four a fault can name) of each operation of the
    // calls: the setup, the fault, then the event that makes the calls.
    template <class Setup, class Trigger>
    void faultsAlong(const std::string& path, const std::vector<std::string>& calls, Setup setup,
                     Trigger trigger) {
        for (const auto& [operation, count] : occurrencesOf(calls)) {
            for (int occurrence = 1; occurrence <= count && occurrence <= 4; ++occurrence) {
                Writer events;
                setup(events);
                events.armFault(operation, occurrence);
                trigger(events);
                write(path + "-" + fileName(operation) + "-" + std::to_string(occurrence), events);
            }
        }
    }

    int written() const { return written_; }

private:
    fs::path folder_;
    int written_ = 0;
};

struct DrawPath {
    const char* name;
    bool freeplay;
    std::optional<float> car;
    bool render;
};

const std::size_t kEnabled = settingIndex("Floorlock_Enabled");
const std::size_t kRender = settingIndex("Floorlock_Render");
const std::size_t kThreshold = settingIndex("Floorlock_HeightThreshold");
const std::size_t kForce = settingIndex("Floorlock_DownwardForce");

void drawPaths(Seeds& seeds) {
    const DrawPath paths[] = {
        {"outside-freeplay", false, 500.0F, true},
        {"no-car", true, std::nullopt, true},
        {"car-below", true, 17.0F, true},
        {"car-above", true, 500.0F, true},
        {"car-above-readout-off", true, 500.0F, false},
    };
    for (const DrawPath& path : paths) {
        const auto setup = [&path](Writer& events) {
            events.setCvar(kEnabled, textIndex("1"));
            if (!path.render) {
                events.setCvar(kRender, textIndex("0"));
            }
            events.freeplay(path.freeplay);
            if (path.car) {
                events.spawnCar(*path.car);
            }
        };
        rules::HostState state;
        state.enabled = true;
        state.render = path.render;
        state.heightThreshold = 350.0F;
        state.downwardForce = 3500.0F;
        state.freeplay = path.freeplay;
        state.carHeight = path.car;
        state.canvasSize = Vector2{1920, 1080};
        state.measure = &standin::Drawing::defaultTextMeasure;
        std::vector<std::string> calls = rules::draw(state);
        // The drawable's copies of the canvas, which the rules leave to the compiler.
        calls.push_back(std::string(standin::op::kCanvasCopy) + "(copy)");
        calls.push_back(std::string(standin::op::kCanvasCopy) + "(copy)");
        seeds.faultsAlong(std::string("draw-") + path.name, calls, setup,
                          [](Writer& events) { events.draw(); });
    }
}

void changeCallback(Seeds& seeds) {
    rules::HostState off;
    off.enabled = false;
    off.carHeight = 17.0F;
    const std::vector<std::string> calls = rules::enabledChanged(off);
    // Switched off at the console: the host writes the bound value, then calls back.
    seeds.faultsAlong(
        "switch-off", calls,
        [](Writer& events) { events.spawnCar(17.0F).setCvar(kEnabled, textIndex("1")); },
        [](Writer& events) { events.setCvar(kEnabled, textIndex("0")); });
    // Called back while off, as a host may at any time.
    seeds.faultsAlong(
        "callback-while-off", calls, [](Writer& events) { events.spawnCar(17.0F); },
        [](Writer& events) { events.changeCallbacks(kEnabled, textIndex("1")); });
}

void onLoad(Seeds& seeds) {
    seeds.faultsAlong(
        "load", rules::load(), [](Writer& events) { events.deleteMe(); },
        [](Writer& events) { events.getPlugin(); });
}

void sessions(Seeds& seeds) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    seeds.write("session-enforce-and-draw", Writer()
                                                .setCvar(kEnabled, textIndex("1"))
                                                .freeplay(true)
                                                .spawnCar(500.0F)
                                                .draw()
                                                .draw()
                                                .spawnCar(17.0F)
                                                .draw());
    seeds.write("session-heights-that-are-no-number", Writer()
                                                          .setCvar(kEnabled, textIndex("1"))
                                                          .freeplay(true)
                                                          .spawnCar(kNaN)
                                                          .draw()
                                                          .spawnCar(kInf)
                                                          .draw()
                                                          .setCvar(kThreshold, textIndex("nan"))
                                                          .draw());
    seeds.write("session-odd-sizes", Writer()
                                         .setCvar(kEnabled, textIndex("1"))
                                         .freeplay(true)
                                         .spawnCar(500.0F)
                                         .textSizes({kInf, kNaN, 3e9F, -3e9F, 1e-45F, -0.0F})
                                         .canvasSize(-1921, 0)
                                         .draw()
                                         .canvasSize(std::numeric_limits<std::int32_t>::max(),
                                                     std::numeric_limits<std::int32_t>::min())
                                         .draw());
    seeds.write("session-readout-and-switch-off", Writer()
                                                      .setCvar(kEnabled, textIndex("1"))
                                                      .freeplay(true)
                                                      .spawnCar(500.0F)
                                                      .draw()
                                                      .setCvar(kEnabled, textIndex("0"))
                                                      .draw()
                                                      .changeCallbacks(kEnabled, textIndex("1")));
    seeds.write("session-reload-cycle", Writer()
                                            .deleteMe()
                                            .getPlugin()
                                            .reload()
                                            .getPlugin()
                                            .setCvar(kEnabled, textIndex("1"))
                                            .freeplay(true)
                                            .spawnCar(500.0F)
                                            .draw()
                                            .deleteMe()
                                            .draw()
                                            .getPlugin()
                                            .draw());
    Writer every;
    for (std::size_t setting = 0; setting < fuzz::kSettings.size(); ++setting) {
        for (std::size_t text = 0; text < fuzz::kTexts.size(); ++text) {
            every.setCvar(setting, text);
        }
    }
    seeds.write("session-every-text", every.freeplay(true).spawnCar(400.0F).draw());
    seeds.write("session-floats-of-any-bits", Writer()
                                                  .setCvar(kEnabled, 1.0F)
                                                  .setCvar(kThreshold, 350.25F)
                                                  .setCvar(kForce, -0.0F)
                                                  .freeplay(true)
                                                  .spawnCar(350.5F)
                                                  .draw()
                                                  .setCvar(kThreshold, 1e19F)
                                                  .draw());
}

}  // namespace

int run(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_seeds FOLDER\n");
        return 2;
    }
    try {
        // The folder is write_seeds' own: last time's inputs go with it.
        const fs::path folder = argv[1];
        fs::remove_all(folder);
        fs::create_directories(folder);
        Seeds seeds(folder);
        drawPaths(seeds);
        changeCallback(seeds);
        onLoad(seeds);
        sessions(seeds);
        std::printf("%d seeds in %s\n", seeds.written(), folder.string().c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "write_seeds: %s\n", error.what());
        return 1;
    }
    return 0;
}

}  // namespace floorlock::fuzz

int main(int argc, char** argv) {
    return floorlock::fuzz::run(argc, argv);
}
