// Does what the host does with Floorlock.dll under a real Windows loader, checking each step:
// load it, look up its names, read its relocated record, create, fill and load the plug-in,
// draw frames, change a setting, delete it and unload it, and let the exit list do its work.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "standin/PluginModule.h"
#include "standin/World.h"

namespace {

int checks = 0;
int failures = 0;

// Returns normally on failure too, so a caller that needs the tested condition for its next step
// must test it again itself. The detail is printed only for a failure.
void check(bool passed, const std::string& what, const std::string& detail = "") {
    ++checks;
    if (passed) {
        std::printf("ok    %s\n", what.c_str());
    } else {
        ++failures;
        std::printf("FAIL  %s%s%s\n", what.c_str(), detail.empty() ? "" : ": ", detail.c_str());
    }
}

// Both arguments must deduce the same T, which is why the results of wordAt are compared with 0U:
// a plain 0 would be an int and would not compile.
template <class T>
void checkEqual(const T& actual, const T& expected, const std::string& what) {
    check(actual == expected, what);
}

// A null actual text fails the check and is reported as null; strcmp is reached only with a real
// pointer. The expected text must not be null.
void checkText(const char* actual, const char* expected, const std::string& what) {
    const bool same = actual != nullptr && std::strcmp(actual, expected) == 0;
    check(same, what + " is \"" + expected + "\"",
          actual == nullptr ? "null" : std::string("got \"") + actual + "\"");
}

// Copies the bytes out instead of casting the pointer, so the offset needs no particular
// alignment. It reads the gaps that the named fields skip, such as bytes 4-7 between sdkVersion
// and the pointer at offset 8.
std::uint32_t wordAt(const void* record, std::size_t offset) {
    std::uint32_t value = 0;
    std::memcpy(&value, static_cast<const unsigned char*>(record) + offset, sizeof value);
    return value;
}

// The first flag makes Windows take the argument as an address inside a module, not as a module
// name. The second leaves the load count alone; without it each call would add a reference, and
// the later close would not unload the DLL. An address outside every module gives null.
HMODULE moduleContaining(const void* address) {
    HMODULE owner = nullptr;
    GetModuleHandleExA(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        static_cast<LPCSTR>(address), &owner);
    return owner;
}

// An empty log gives an empty string, so the comparison fails as an ordinary check instead of
// calling back() on an empty vector.
std::string lastOperation() {
    const std::vector<std::string> operations = standin::world().operations();
    return operations.empty() ? "" : operations.back();
}

// Leaves out the two service handles, because the plug-in holds those until it is destroyed; they
// are checked separately after that.
void checkNoHandleLeft(const std::string& when) {
    standin::World& host = standin::world();
    check(host.liveHandles(standin::HandleKind::CVar) == 0 &&
              host.liveHandles(standin::HandleKind::Car) == 0 &&
              host.liveHandles(standin::HandleKind::Canvas) == 0,
          "no CVarWrapper, CarWrapper or CanvasWrapper alive " + when);
}

void fillServices(BakkesMod::Plugin::BakkesModPlugin& plugin) {
    plugin.settingsService = standin::world().makeSettingsService();
    plugin.gameService = standin::world().makeGameService();
}

void moduleFaceAndLifeCycle(const std::string& path) {
    std::printf("-- Floorlock.dll as the host finds it\n");
    standin::world().reset();
    standin::LoadedModule module(path);
    const void* exports = module.symbol("exports");
    void* getPlugin = module.symbol("getPlugin");
    void* deleteMe = module.symbol("deleteMe");
    check(exports != nullptr, "GetProcAddress finds exports");
    check(getPlugin != nullptr, "GetProcAddress finds getPlugin");
    check(deleteMe != nullptr, "GetProcAddress finds deleteMe");
    // Everything below reads or calls through these three addresses. The failed check is already
    // counted, so returning early still makes the run fail.
    if (exports == nullptr || getPlugin == nullptr || deleteMe == nullptr) {
        return;
    }

    const standin::RecordView record = standin::readRecord(exports);
    checkEqual(record.sdkVersion, 95, "record offset 0: sdkVersion is 95");
    checkEqual(wordAt(exports, 4), 0U, "record offsets 4-7 are zero bytes");
    checkText(record.sourceFile, FLOORLOCK_SOURCE_FILE, "record offset 8: sourceFile");
    checkText(record.classLabel, "Floorlock", "record offset 16: classLabel");
    checkText(record.displayText, "Limit freeplay practice to the ground",
              "record offset 24: displayText");
    checkText(record.versionText, "1.0", "record offset 32: versionText");
    checkEqual(record.typeFlags, 1, "record offset 40: typeFlags is 1");
    checkEqual(wordAt(exports, 44), 0U, "record offsets 44-47 are zero bytes");
    check(record.createFn == getPlugin, "record offset 48: createFn is getPlugin, relocated");
    check(record.deleteFn == deleteMe, "record offset 56: deleteFn is deleteMe, relocated");
    // The null test matters: moduleContaining gives null for an address in no module, so without
    // it five such addresses would compare equal and pass.
    const HMODULE image = moduleContaining(exports);
    check(image != nullptr && moduleContaining(record.sourceFile) == image &&
              moduleContaining(record.classLabel) == image &&
              moduleContaining(record.displayText) == image &&
              moduleContaining(record.versionText) == image,
          "the record's texts lie in Floorlock.dll's image");

    std::printf("-- one plug-in object\n");
    const auto create = standin::createFnOf(record);
    const auto remove = standin::deleteFnOf(record);
    standin::PluginHandle* handle = standin::callCreate(create);
    check(handle != nullptr && handle->get() != nullptr, "getPlugin makes the plug-in");
    check(standin::callCreate(create) == handle && handle->use_count() == 1,
          "a second getPlugin hands out the same handle and makes nothing");
    // Refers to the object the handle owns, so it must not be used once callDelete has run.
    BakkesMod::Plugin::BakkesModPlugin& plugin = *handle->get();
    fillServices(plugin);
    standin::world().clearLog();
    plugin.onLoad();
    check(standin::world().settingNames().size() == 4 && standin::world().drawableCount() == 1,
          "onLoad through the base class registers four settings and one drawable");
    check(standin::world().cellsMatchSettings(), "every bound cell holds its setting");
    checkNoHandleLeft("after onLoad");

    std::printf("-- frames\n");
    standin::World& host = standin::world();
    // The car is high enough and free play is on before the first frame, so the switched-off
    // setting is the only thing that keeps the plug-in from acting.
    host.spawnCar(Vector{0.0F, 0.0F, 500.0F});
    host.setFreeplay(true);
    host.clearLog();
    host.drawFrame(Vector2{1920, 1080});
    check(host.operations() == std::vector<std::string>{"host.drawFrame(1920, 1080)"},
          "while off, a frame reaches no host operation");
    check(host.setCvar("Floorlock_Enabled", "1").ok, "console: Floorlock_Enabled 1");
    host.setFreeplay(false);
    host.clearLog();
    host.drawFrame(Vector2{1920, 1080});
    check(lastOperation() == "GameWrapper::IsInFreeplay()",
          "outside free play, a frame only asks IsInFreeplay");
    host.setFreeplay(true);
    host.clearLog();
    const standin::Canvas canvas = host.drawFrame(Vector2{1920, 1080});
    // The size is tested first, so forces[0] is read only when it exists. Exact float comparison
    // works here because -3500, 0.5, -2 and 1.5 all have exact binary forms.
    check(host.car()->forces.size() == 1 && host.car()->forces[0].force.Z == -3500.0F &&
              host.car()->forces[0].mode == 1,
          "in free play, a car at 500 is pushed with (0, 0, -3500) in force mode 1");
    check(host.car()->stickyForce.Ground == 0.5F && host.car()->stickyForce.Wall == -2.0F,
          "its sticky force is (0.5, -2)");
    check(canvas.drawn.size() == 3 &&
              canvas.drawn[1].text == "Height Threshold: 350.00, Downward Force: 3500.00",
          "the readout draws three lines with the values line formatted");
    checkNoHandleLeft("after the frames");

    // The fault strikes inside a frame that is enabled and in free play, so it has to unwind
    // through the plug-in's own code. The handle check afterwards shows that the wrappers alive at
    // that moment were destroyed on the way out.
    host.failNext("ActorWrapper::GetLocation");
    bool thrown = false;
    try {
        host.drawFrame(Vector2{1920, 1080});
    } catch (const standin::HostFault&) {
        thrown = true;
    }
    check(thrown, "a host fault passes out of the DLL to the host as thrown");
    checkNoHandleLeft("after the fault");

    check(host.setCvar("Floorlock_Enabled", "0").ok, "console: Floorlock_Enabled 0");
    // No frame is drawn between the console command and this check, so the wall value goes from -2
    // to 1.5 through the setting change itself.
    check(host.car()->stickyForce.Wall == 1.5F, "switching off sets the sticky force (0.5, 1.5)");

    std::printf("-- deleteMe and FreeLibrary\n");
    standin::callDelete(remove);
    check(handle->get() == nullptr, "deleteMe empties the handle");
    check(host.liveHandles(standin::HandleKind::SettingsService) == 0 &&
              host.liveHandles(standin::HandleKind::GameService) == 0,
          "deleteMe destroys the plug-in, which gives up both service handles");
    host.forgetPlugin();
    host.clearLog();
    // Closed explicitly, not left to the end of the scope, so that the log can still be examined
    // afterwards.
    module.close();
    check(host.log().empty(), "FreeLibrary after deleteMe does nothing more to the plug-in");
}

// Skips callDelete, so the module still owns the plug-in when it is unloaded, and the destruction
// has to happen inside module.close().
void exitListWithoutDeleteMe(const std::string& path) {
    std::printf("-- FreeLibrary without deleteMe\n");
    standin::World& host = standin::world();
    host.reset();
    standin::LoadedModule module(path);
    const standin::RecordView record = standin::readRecord(module.symbol("exports"));
    BakkesMod::Plugin::BakkesModPlugin& plugin =
        *standin::callCreate(standin::createFnOf(record))->get();
    fillServices(plugin);
    plugin.onLoad();
    check(host.setCvar("Floorlock_Enabled", "1").ok, "console: Floorlock_Enabled 1");
    host.setFreeplay(true);
    host.drawFrame(Vector2{1920, 1080});  // makes the readout's two constant texts

    // One share of a cell outlives the module. Its count record's code leaves with the
    // module, so it can be read but never released: it is deliberately kept until exit.
    auto* outliving =
        new std::shared_ptr<float>(host.findSetting("Floorlock_HeightThreshold")->floatCells.at(0));
    host.forgetPlugin();
    // Once the host has forgotten the plug-in, two shares remain: the one held here and the
    // plug-in's. Unloading must bring the count from 2 to 1.
    check(outliving->use_count() == 2, "before FreeLibrary the plug-in holds its share of a cell");
    host.clearLog();
    module.close();
    check(outliving->use_count() == 1,
          "the exit list destroys the plug-in: the cell lost its share");
    check(host.liveHandles(standin::HandleKind::SettingsService) == 0 &&
              host.liveHandles(standin::HandleKind::GameService) == 0,
          "both service handles are given up");
    // Comparing the whole log proves more than the order: destroying the plug-in at unload reaches
    // no other logged host operation.
    check(host.log() == std::vector<std::string>{"GameWrapper::~GameWrapper()",
                                                 "CVarManagerWrapper::~CVarManagerWrapper()"},
          "gameService goes first, then settingsService");
}

}  // namespace

// Exit codes: 0 when all checks passed, 1 when at least one failed, 2 when the DLL path is missing
// or extra arguments are given.
int main(int argc, char** argv) {
    // No dialog may ever wait for a click on a test machine.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    if (argc != 2) {
        std::printf("usage: windows_host_test path\\to\\Floorlock.dll\n");
        return 2;
    }
    // An exception from the first scenario skips the second, but it is counted as a failed check,
    // so the run still prints its totals and returns 1.
    try {
        moduleFaceAndLifeCycle(argv[1]);
        exitListWithoutDeleteMe(argv[1]);
    } catch (const std::exception& error) {
        check(false, "the run ends without an exception", error.what());
    }
    if (failures != 0) {
        std::printf("windows host test: %d of %d checks FAILED\n", failures, checks);
        return 1;
    }
    std::printf("windows host test: all %d checks passed\n", checks);
    return 0;
}
