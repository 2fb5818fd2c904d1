// What one drawn frame costs with Floorlock on each of its paths, beside a baseline that makes
// the same host calls with no plug-in in between: the floor the host's own operations set.
// Prints each pair's times, their ratio and the plug-in's allocations per draw.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "bakkesmod/wrappers/CVarWrapper.h"
#include "standin/PluginModule.h"
#include "standin/World.h"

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

// The plug-in's state as the baseline drawable needs it: the settings' values, no cells.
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
        standin::World& host = standin::world();
        host.setRecording(true);
        host.setCvar("Floorlock_Enabled", path.enabled ? "1" : "0");
        host.setCvar("Floorlock_Render", path.render ? "1" : "0");
        host.setFreeplay(path.freeplay);
        if (path.car) {
            host.spawnCar(Vector{0.0F, 0.0F, path.height});
            host.car()->forces.reserve(kForceHistory);
        } else {
            host.removeCar();
        }
        host.clearLog();
        host.setRecording(false);
        baseline_ = BaselineSettings{path.enabled, path.render, 350.0F};
    }

    // The stand-in keeps every push; forget them now and then so that memory stays flat.
    static void trimForces(std::size_t iteration) {
        if ((iteration & (kForceHistory - 1)) == 0) {
            if (standin::Car* car = standin::world().car()) {
                car->forces.clear();
                car->forcesIntegrated = 0;
            }
        }
    }

    static constexpr std::size_t kPlugin = 0;
    static constexpr std::size_t kBaseline = 1;

private:
    static constexpr std::size_t kForceHistory = 4096;

    Bench() : module_(std::in_place, FLOORLOCK_MODULE_PATH) {
        standin::world().reset();
        module_->create();
        module_->load();
        game_ = standin::world().makeGameService();
        standin::world().registerDrawable([this](CanvasWrapper canvas) { baseline(canvas); });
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

    std::optional<standin::PluginModule> module_;
    std::shared_ptr<GameWrapper> game_;
    BaselineSettings baseline_;
    const std::string banner_ = "Floorlock is enabled";
    const std::string values_ = "Height Threshold: 350.00, Downward Force: 3500.00";
    const std::string warning_ = "Car is above threshold";
};

void drawPath(benchmark::State& state, const Path& path, std::size_t drawable) {
    Bench& bench = Bench::get();
    bench.enter(path);
    std::size_t iteration = 0;
    const testsupport::AllocationCounter counter;
    for (auto _ : state) {
        benchmark::DoNotOptimize(standin::world().drawWith(drawable, kScreen));
        Bench::trimForces(++iteration);
    }
    state.counters["allocs/draw"] = benchmark::Counter(static_cast<double>(counter.allocations()),
                                                       benchmark::Counter::kAvgIterations);
}

void switchOff(benchmark::State& state, bool throughPlugin) {
    Bench& bench = Bench::get();
    bench.enter(Path{"", true, true, true, 17.0F, false});
    standin::World& host = standin::world();
    std::shared_ptr<GameWrapper> game = host.makeGameService();
    const standin::Setting& enabled = *host.findSetting("Floorlock_Enabled");
    for (const auto& cell : enabled.boolCells) {
        *cell = false;  // the host has written the new value; now it calls back
    }
    const CVarWrapper handle(reinterpret_cast<std::uintptr_t>(&enabled));
    const auto& callback = enabled.changeCallbacks.at(0);
    const std::string previous = "1";
    const testsupport::AllocationCounter counter;
    for (auto _ : state) {
        if (throughPlugin) {
            callback(previous, handle);
        } else {
            CarWrapper car = game->GetLocalCar();
            if (!car.IsNull()) {
                car.SetStickyForce(StickyForceData{0.5F, 1.5F});
            }
        }
    }
    state.counters["allocs/draw"] = benchmark::Counter(static_cast<double>(counter.allocations()),
                                                       benchmark::Counter::kAvgIterations);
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
            const auto allocations = run.counters.find("allocs/draw");
            results_[run.benchmark_name()] =
                Result{run.GetAdjustedRealTime(),
                       allocations == run.counters.end() ? 0.0 : allocations->second.value};
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-24s %12s %12s %8s %14s\n", "path", "plug-in ns", "baseline ns", "ratio",
                    "allocs/draw");
        for (const auto& [name, plugin] : results_) {
            if (name.rfind("Plugin/", 0) != 0) {
                continue;
            }
            const std::string path = name.substr(7);
            const auto baseline = results_.find("Baseline/" + path);
            if (baseline == results_.end()) {
                continue;
            }
            std::printf("%-24s %12.1f %12.1f %8.2f %14.2f\n", path.c_str(), plugin.nanoseconds,
                        baseline->second.nanoseconds,
                        plugin.nanoseconds / baseline->second.nanoseconds, plugin.allocations);
        }
    }

private:
    struct Result {
        double nanoseconds = 0.0;
        double allocations = 0.0;
    };
    std::map<std::string, Result> results_;
};

}  // namespace

int main(int argc, char** argv) {
    for (const Path& path : kPaths) {
        benchmark::RegisterBenchmark(
            (std::string("Plugin/") + path.name).c_str(),
            [&path](benchmark::State& state) { drawPath(state, path, Bench::kPlugin); });
        benchmark::RegisterBenchmark(
            (std::string("Baseline/") + path.name).c_str(),
            [&path](benchmark::State& state) { drawPath(state, path, Bench::kBaseline); });
    }
    benchmark::RegisterBenchmark("Plugin/onEnabledChanged",
                                 [](benchmark::State& state) { switchOff(state, true); });
    benchmark::RegisterBenchmark("Baseline/onEnabledChanged",
                                 [](benchmark::State& state) { switchOff(state, false); });

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    PairingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
