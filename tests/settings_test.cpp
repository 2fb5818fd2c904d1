// onLoad and the four settings: what reaches the host, and how the console reaches the bound
// values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PluginSession.h"

namespace floorlock::test {

using namespace floorlock::support;
namespace {

using standin::HandleKind;

// Runs onLoad itself on an emptied log, so each test begins with the four settings registered and
// the log holding what loading did and nothing from before it.
class SettingsTest : public PluginSession {
protected:
    bool loadOnSetUp() const override { return false; }
    void SetUp() override {
        PluginSession::SetUp();
        // Must come between the base set-up and onLoad: later it would erase the calls under test,
        // and without it earlier calls could show up in the expected list.
        world().calls().clear();
        module().plugin()->onLoad();
    }
};

// The host operations onLoad makes, in order; when the temporary handles of its chained calls
// go is the compiler's business, so only that none is left is checked.
TEST_F(SettingsTest, OnLoadRegistersBindsSubscribesAndDrawsInThisOrder) {
    // Each registration lists the name, default and description, then the bounds, each number
    // preceded by a flag that turns it on: the threshold runs from 0 to 2500, the force from 0 to
    // 5000. Only Floorlock_Enabled gets a change callback, and it is bound before it is
    // subscribed.
    const std::vector<std::string> expected = {
        R"(CVarManagerWrapper::registerCvar("Floorlock_Enabled", "0", "Enable the Floorlock plugin", true, true, 0, true, 1, true))",
        "CVarWrapper::bindTo(Floorlock_Enabled, bool cell)",
        "CVarWrapper::addOnValueChanged(Floorlock_Enabled)",
        R"(CVarManagerWrapper::registerCvar("Floorlock_Render", "1", "Render text showing values", true, true, 0, true, 1, true))",
        "CVarWrapper::bindTo(Floorlock_Render, bool cell)",
        R"(CVarManagerWrapper::registerCvar("Floorlock_HeightThreshold", "350", "Threshold above which car will be pushed downward", true, true, 0, true, 2500, true))",
        "CVarWrapper::bindTo(Floorlock_HeightThreshold, float cell)",
        R"(CVarManagerWrapper::registerCvar("Floorlock_DownwardForce", "3500", "Force with which car will be pushed downward", true, true, 0, true, 5000, true))",
        "CVarWrapper::bindTo(Floorlock_DownwardForce, float cell)",
        "GameWrapper::RegisterDrawable()",
    };
    EXPECT_EQ(world().calls().operations(), expected);
    // The settings stay reachable through the shared cells, so no handle has to outlive onLoad.
    EXPECT_EQ(world().calls().liveHandles(HandleKind::CVar), 0)
        << "the plug-in keeps no CVarWrapper";
}

TEST_F(SettingsTest, CellsHoldTheDefaultsRightAfterOnLoad) {
    EXPECT_FALSE(boolCell("Floorlock_Enabled"));
    EXPECT_TRUE(boolCell("Floorlock_Render"));
    // Exact comparison is sound here, as whole numbers of this size have exact float values.
    EXPECT_EQ(floatCell("Floorlock_HeightThreshold"), 350.0F);
    EXPECT_EQ(floatCell("Floorlock_DownwardForce"), 3500.0F);
    for (const char* name : {"Floorlock_Enabled", "Floorlock_Render", "Floorlock_HeightThreshold",
                             "Floorlock_DownwardForce"}) {
        const standin::Setting& setting = *world().variables().find(name);
        // A setting is bound to either a bool or a float cell, and the empty list tells which.
        // With neither bound, at(0) throws and the test fails.
        const long shares = setting.boolCells.empty() ? setting.floatCells.at(0).use_count()
                                                      : setting.boolCells.at(0).use_count();
        // A count of 1 would mean that one side had let go of the cell; 3 would mean a further
        // owner.
        EXPECT_EQ(shares, 2) << name << ": the plug-in's share and the host's";
        EXPECT_EQ(setting.changeCallbacks.size(),
                  std::string(name) == "Floorlock_Enabled" ? 1U : 0U)
            << name;
    }
    EXPECT_EQ(world().drawing().drawableCount(), 1U);
}

TEST_F(SettingsTest, AValueHeldByTheHostBeforeLoadingReachesTheCell) {
    // A second load finds the variables already declared and keeps their values.
    set("Floorlock_HeightThreshold", "200");
    module().deleteMe();
    // Drops the host's shares of the old plug-in's cells but keeps the variables. A full reset of
    // the world would lose the 200 this test is about.
    world().forgetPlugin();
    module().create();
    module().plugin()->onLoad();
    // Getting 350 here would mean that registering again had put the default back.
    EXPECT_EQ(floatCell("Floorlock_HeightThreshold"), 200.0F);
}

TEST_F(SettingsTest, ConsoleChangeReachesTheCellBeforeTheChangeCallback) {
    world().game().setFreeplay(true);
    world().game().spawnCar(Vector{0.0F, 0.0F, 17.0F});
    set("Floorlock_Enabled", "1");
    // Drops the calls made by switching on, so the list below covers the switch to "0" alone.
    world().calls().clear();
    // The callback reads the bound value: had it run first, it would still read true and do
    // nothing.
    set("Floorlock_Enabled", "0");
    // Switching off fetches the car, checks it is not null and gives it 0.5 and 1.5, the sticky
    // force a new car starts with.
    EXPECT_EQ(world().calls().operations(),
              (std::vector<std::string>{R"(host.setCvar(Floorlock_Enabled, "0"))",
                                        "GameWrapper::GetLocalCar()", "ActorWrapper::IsNull()",
                                        "VehicleWrapper::SetStickyForce(0.5, 1.5)"}));
}

TEST_F(SettingsTest, ChangesOfTheOtherSettingsRunNoPluginCode) {
    // With free play on and a car present, plug-in code run by these changes would have something
    // to act on and so leave calls in the log.
    world().game().setFreeplay(true);
    world().game().spawnCar(Vector{});
    world().calls().clear();
    set("Floorlock_Render", "0");
    set("Floorlock_HeightThreshold", "200");
    set("Floorlock_DownwardForce", "100");
    EXPECT_EQ(world().calls().operations(),
              (std::vector<std::string>{R"(host.setCvar(Floorlock_Render, "0"))",
                                        R"(host.setCvar(Floorlock_HeightThreshold, "200"))",
                                        R"(host.setCvar(Floorlock_DownwardForce, "100"))"}));
    // The cells still follow: the host writes a bound value itself, with no callback needed.
    EXPECT_FALSE(boolCell("Floorlock_Render"));
    EXPECT_EQ(floatCell("Floorlock_HeightThreshold"), 200.0F);
    EXPECT_EQ(floatCell("Floorlock_DownwardForce"), 100.0F);
}

TEST_F(SettingsTest, TheChangeCallbackIgnoresItsArguments) {
    world().game().spawnCar(Vector{});
    // Enabled is still at its default 0 and Render at 1, so the two settings disagree and the
    // result shows which one the callback read.
    const standin::Setting& enabled = *world().variables().find("Floorlock_Enabled");
    const standin::Setting& render = *world().variables().find("Floorlock_Render");
    world().calls().clear();
    // Called directly with a text that is no number and a handle to Render, built from the address
    // of its setting. A callback that trusted the handle would read "on".
    enabled.changeCallbacks.at(0)("any text at all",
                                  CVarWrapper(reinterpret_cast<std::uintptr_t>(&render)));
    // The calls are those of switching off, as the bound Enabled value says. No host.setCvar entry
    // comes first because the console was not used.
    EXPECT_EQ(world().calls().operations(),
              (std::vector<std::string>{"GameWrapper::GetLocalCar()", "ActorWrapper::IsNull()",
                                        "VehicleWrapper::SetStickyForce(0.5, 1.5)"}));
}

}  // namespace
}  // namespace floorlock::test
