// What one drawn frame costs with Floorlock on each of its paths, beside a baseline that makes
// the same host calls with no plug-in in between: the floor the host's own operations set.
// Prints each pair's times, their ratio and the allocations per draw, the drawable's own apart
// from the host's.
//
// With --instructions=N it times nothing: it runs N draws of each path under callgrind's
// instrumentation, one dump per path, and prints each path's allocations per draw, for
// cmake/scripts/DrawCost.cmake to count and compare.
#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "AllocationCounter.h"
#include "bakkesmod/wrappers/CVarWrapper.h"
#include "loader/PluginModule.h"
#include "standin/World.h"

namespace floorlock::benchmarks {
namespace {

constexpr Vector2 kScreen{1920, 1080};

struct Path {
    const char* name;
    bool enabled;
    bool freeplay;
    bool car;
    float height;
    bool render;
};

const std::vector<Path> kPaths = {
    {"Off", false, true, true, 500.0F, true},
    {"OnOutsideFreeplay", true, false, true, 500.0F, true},
    {"NoCar", true, true, false, 0.0F, false},
    {"CarBelow", true, true, true, 17.0F, false},
    {"CarAbove", true, true, true, 500.0F, false},
    {"ReadoutWithoutWarning", true, true, true, 17.0F, true},
    {"ReadoutWithWarning", true, true, true, 500.0F, true},
};

// The plug-in's state as the baseline drawable needs it: the settings' values, no bound values.
struct BaselineSettings {
    bool enabled = false;
    bool render = false;
    float threshold = 350.0F;
};

// The loaded module and, beside its drawable, one that makes the plug-in's host calls itself.
class Bench {
public:
    static Bench& get() {
        static Bench bench;
        return bench;
    }

    void enter(const Path& path) {
        standin::World& world = standin::world();
        world.calls().setLogging(true);
        world.variables().set("Floorlock_Enabled", path.enabled ? "1" : "0");
        world.variables().set("Floorlock_Render", path.render ? "1" : "0");
        world.game().setFreeplay(path.freeplay);
        if (path.car) {
            world.game().spawnCar(Vector{0.0F, 0.0F, path.height});
            world.game().car()->forces.reserve(kForceHistory);
        } else {
            world.game().removeCar();
        }
        world.calls().clear();
        world.calls().setLogging(false);
        baseline_ = BaselineSettings{path.enabled, path.render, 350.0F};
    }

    // The stand-in keeps every push; forget them now and then so that memory stays flat.
    static void trimForces(std::size_t iteration) {
        if ((iteration & (kForceHistory - 1)) == 0) {
            if (standin::Car* car = standin::world().game().car()) {
                car->forces.clear();
            }
        }
    }

    static constexpr std::size_t kPlugin = 0;
    static constexpr std::size_t kBaseline = 1;

    // The switch-off callback of the plug-in, or the baseline's, as the host calls it.
    using ChangeCallback = std::function<void(std::string, CVarWrapper)>;
    const ChangeCallback& changeCallback(std::size_t which) const {
        return standin::world().variables().find("Floorlock_Enabled")->changeCallbacks.at(which);
    }

    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    // As the host leaves a plug-in: it forgets the callbacks before the module's code goes.
    ~Bench() {
        module_->deleteMe();
        module_->unload();
        game_.reset();
    }

private:
    static constexpr std::size_t kForceHistory = 4096;

    Bench() : module_(std::in_place, FLOORLOCK_MODULE_PATH, loader::servicesOf(standin::world())) {
        standin::world().reset();
        module_->create();
        module_->plugin()->onLoad();
        game_ = standin::world().makeGameService();
        standin::world().drawing().add([this](CanvasWrapper canvas) { baseline(canvas); });
        // Beside the plug-in's change callback, one that makes its calls directly.
        standin::Setting& enabled =
            const_cast<standin::Setting&>(*standin::world().variables().find("Floorlock_Enabled"));
        enabled.changeCallbacks.emplace_back([this](std::string, CVarWrapper) {
            CarWrapper car = game_->GetLocalCar();
            if (!car.IsNull()) {
                car.SetStickyForce(StickyForceData{0.5F, 1.5F});
            }
        });
    }

    // The plug-in's calls for the same path, with its texts made once and no stream.
    void baseline(CanvasWrapper canvas) {
        if (!baseline_.enabled || !game_->IsInFreeplay()) {
            return;
        }
        bool above = false;
        {
            CarWrapper car = game_->GetLocalCar();
            if (!car.IsNull()) {
                car.SetStickyForce(StickyForceData{0.5F, -2.0F});
                if (car.GetLocation().Z > baseline_.threshold) {
                    above = true;
                    Vector push{0.0F, 0.0F, -3500.0F};
                    car.AddForce(push, 1);
                }
            }
        }
        if (!baseline_.render) {
            return;
        }
        canvas.SetColor(LinearColor{0.0F, 255.0F, 0.0F, 255.0F});
        canvas.GetStringSize(banner_, 2.0F, 1.0F);
        canvas.GetStringSize(values_, 2.0F, 1.0F);
        canvas.GetStringSize(warning_, 2.0F, 1.0F);
        canvas.GetSize();
        canvas.SetPosition(Vector2{780, 42});
        canvas.DrawString(banner_, 2.0F, 2.0F);
        canvas.SetPosition(Vector2{519, 68});
        canvas.DrawString(values_, 2.0F, 2.0F);
        if (above) {
            canvas.SetColor(LinearColor{255.0F, 0.0F, 0.0F, 255.0F});
            canvas.SetPosition(Vector2{762, 94});
            canvas.DrawString(warning_, 2.0F, 2.0F);
        }
    }

    std::optional<loader::PluginModule> module_;
    std::shared_ptr<GameWrapper> game_;
    BaselineSettings baseline_;
    const std::string banner_ = "Floorlock is enabled";
    const std::string values_ = "Height Threshold: 350.00, Downward Force: 3500.00";
    const std::string warning_ = "Car is above threshold";
};

// What a draw allocates: the drawable's own allocations (the plug-in's, or for a baseline the
// copies of its texts that the host's operations take by value) apart from the stand-in host's
// growth of its record of what was drawn.
constexpr const char* kDrawableAllocations = "drawable allocs/draw";
constexpr const char* kHostAllocations = "host allocs/draw";

void setAllocationCounters(benchmark::State& state, std::size_t all, std::size_t host) {
    state.counters[kDrawableAllocations] =
        benchmark::Counter(static_cast<double>(all - host), benchmark::Counter::kAvgIterations);
    state.counters[kHostAllocations] =
        benchmark::Counter(static_cast<double>(host), benchmark::Counter::kAvgIterations);
}

void drawPath(benchmark::State& state, const Path& path, std::size_t drawable) {
    Bench& bench = Bench::get();
    bench.enter(path);
    std::size_t iteration = 0;
    std::size_t hostAllocations = 0;
    const instrumentation::AllocationCounter counter;
    for (auto _ : state) {
        const standin::Canvas canvas = standin::world().drawing().drawWith(drawable, kScreen);
        hostAllocations += canvas.hostAllocations;
        benchmark::DoNotOptimize(canvas);
        Bench::trimForces(++iteration);
    }
    setAllocationCounters(state, counter.allocations(), hostAllocations);
}

// The host has written the new value of Floorlock_Enabled; now it calls back, with the
// previous text and the setting's handle, both by value.
struct SwitchOff {
    explicit SwitchOff(std::size_t which) : callback(Bench::get().changeCallback(which)) {
        Bench::get().enter(Path{"", true, true, true, 17.0F, false});
        const standin::Setting& enabled = *standin::world().variables().find("Floorlock_Enabled");
        for (const auto& cell : enabled.boolCells) {
            *cell = false;
        }
        handle.emplace(reinterpret_cast<std::uintptr_t>(&enabled));
    }
    void operator()() const { callback(previous, *handle); }

    const Bench::ChangeCallback& callback;
    std::optional<CVarWrapper> handle;
    const std::string previous = "1";
};

void switchOff(benchmark::State& state, std::size_t which) {
    const SwitchOff call(which);
    const instrumentation::AllocationCounter counter;
    for (auto _ : state) {
        call();
    }
    setAllocationCounters(state, counter.allocations(), 0);
}

// Collects the runs as the console shows them, then sets each plug-in run beside its baseline.
class PairingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) {
                continue;
            }
            const auto counter = [&run](const char* name) {
                const auto found = run.counters.find(name);
                return found == run.counters.end() ? 0.0 : found->second.value;
            };
            results_[run.benchmark_name()] =
                Result{run.GetAdjustedRealTime(), counter(kDrawableAllocations),
                       counter(kHostAllocations)};
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-24s %12s %12s %8s %14s %14s\n", "path", "plug-in ns", "baseline ns",
                    "ratio", "plug-in allocs", "host allocs");
        for (const auto& [name, plugin] : results_) {
            if (name.rfind("Plugin/", 0) != 0) {
                continue;
            }
            const std::string path = name.substr(7);
            const auto baseline = results_.find("Baseline/" + path);
            if (baseline == results_.end()) {
                continue;
            }
            std::printf("%-24s %12.1f %12.1f %8.2f %14.2f %14.2f\n", path.c_str(),
                        plugin.nanoseconds, baseline->second.nanoseconds,
                        plugin.nanoseconds / baseline->second.nanoseconds, plugin.allocations,
                        plugin.hostAllocations);
        }
        std::printf(
            "\nplug-in allocs: what the plug-in allocates in one draw (a baseline's row above "
            "counts its own copies\nof the texts the host takes by value); host allocs: the "
            "stand-in host's growth of its record\nof what was drawn, the same for both.\n");
    }

private:
    struct Result {
        double nanoseconds = 0.0;
        double allocations = 0.0;
        double hostAllocations = 0.0;
    };
    std::map<std::string, Result> results_;
};

// N draws of every path, and N calls of the switch-off callback, each alone under callgrind's
// instrumentation and dumped under its name ("Plugin/CarAbove"), after one warm-up call that
// makes whatever is made on first use.
void countInstructions(std::size_t draws) {
    const auto measured = [draws](const std::string& name,
                                  const std::function<std::size_t()>& call) {
        call();
        // The allocations first, uninstrumented: the counter's own work is not the draw's.
        std::size_t allocations = 0;
        {
            const instrumentation::AllocationCounter counter;
            std::size_t host = 0;
            for (std::size_t draw = 0; draw < draws; ++draw) {
                host += call();
                Bench::trimForces(draw + 1);
            }
            allocations = counter.allocations() - host;
        }
        std::printf("allocations %s %.2f\n", name.c_str(),
                    static_cast<double>(allocations) / static_cast<double>(draws));
        CALLGRIND_ZERO_STATS;
        CALLGRIND_START_INSTRUMENTATION;
        for (std::size_t draw = 0; draw < draws; ++draw) {
            call();
            Bench::trimForces(draw + 1);
        }
        CALLGRIND_STOP_INSTRUMENTATION;
        CALLGRIND_DUMP_STATS_AT(name.c_str());
    };
    for (const Path& path : kPaths) {
        for (const auto& [prefix, drawable] :
             {std::pair{"Plugin/", Bench::kPlugin}, std::pair{"Baseline/", Bench::kBaseline}}) {
            Bench::get().enter(path);
            measured(prefix + std::string(path.name), [drawable] {
                const standin::Canvas canvas =
                    standin::world().drawing().drawWith(drawable, kScreen);
                benchmark::DoNotOptimize(canvas);
                return canvas.hostAllocations;
            });
        }
    }
    for (const auto& [prefix, which] :
         {std::pair{"Plugin/", Bench::kPlugin}, std::pair{"Baseline/", Bench::kBaseline}}) {
        const SwitchOff call(which);
        measured(prefix + std::string("onEnabledChanged"), [&call] {
            call();
            return std::size_t{0};
        });
    }
    std::printf("instructions: %zu draws of each path dumped\n", draws);
}

// The value of --instructions=N, or 0.
std::size_t instructionDraws(int argc, char** argv) {
    constexpr std::string_view kOption = "--instructions=";
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument.rfind(kOption, 0) == 0) {
            std::size_t draws = 0;
            const std::string_view digits = argument.substr(kOption.size());
            const auto [end, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), draws);
            if (error != std::errc{} || end != digits.data() + digits.size() || draws == 0) {
                std::fprintf(stderr, "--instructions takes a positive number of draws\n");
                std::exit(2);
            }
            return draws;
        }
    }
    return 0;
}

}  // namespace

int run(int argc, char** argv) {
    if (const std::size_t draws = instructionDraws(argc, argv); draws != 0) {
        countInstructions(draws);
        return 0;
    }
    for (const Path& path : kPaths) {
        benchmark::RegisterBenchmark(
            (std::string("Plugin/") + path.name).c_str(),
            [&path](benchmark::State& state) { drawPath(state, path, Bench::kPlugin); });
        benchmark::RegisterBenchmark(
            (std::string("Baseline/") + path.name).c_str(),
            [&path](benchmark::State& state) { drawPath(state, path, Bench::kBaseline); });
    }
    benchmark::RegisterBenchmark("Plugin/onEnabledChanged",
                                 [](benchmark::State& state) { switchOff(state, Bench::kPlugin); });
    benchmark::RegisterBenchmark("Baseline/onEnabledChanged", [](benchmark::State& state) {
        switchOff(state, Bench::kBaseline);
    });

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    PairingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace floorlock::benchmarks

int main(int argc, char** argv) {
    return floorlock::benchmarks::run(argc, argv);
}
