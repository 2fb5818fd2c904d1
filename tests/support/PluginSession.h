#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "loader/PluginModule.h"
#include "standin/World.h"

namespace floorlock::support {

inline constexpr const char* kModulePath = FLOORLOCK_MODULE_PATH;
inline constexpr Vector2 kFullHd{1920, 1080};

// A fresh stand-in host with the built module loaded, its plug-in created, its services filled
// and onLoad called, as the host does it. Tear-down releases the plug-in, unloads the module
// and checks that no handle the plug-in was given or made outlives it.
class PluginSession : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // SetUp stops before onLoad when this returns false.
    virtual bool loadOnSetUp() const { return true; }

    // A fresh host and a freshly loaded module, its plug-in created and, if asked, loaded.
    void restart(bool load);

    standin::World& world() { return standin::world(); }
    loader::PluginModule& module() { return *module_; }

    // Sets a console variable and insists that the console took the value.
    void set(const std::string& name, const std::string& text);
    // The host's own share of a setting's bound value, written as the host would write it.
    float& floatCell(const std::string& name);
    bool& boolCell(const std::string& name);

    // The setting "Floorlock_Enabled 1", free play, and a car at the given height.
    void enforcingWithCarAt(float height);

    // One drawn frame; returns the host operations the frame caused, the host's own
    // host.drawFrame first.
    std::vector<std::string> drawOperations(Vector2 size = kFullHd);
    standin::Canvas lastCanvas() const { return lastCanvas_; }

private:
    std::optional<loader::PluginModule> module_;
    standin::Canvas lastCanvas_;
};

// What the fixture's tear-down checks once the module is gone: no handle of any kind alive.
void expectNoHandleAlive();

// The texts a frame drew, in the order it drew them.
std::vector<std::string> drawnTexts(const standin::Canvas& canvas);

// The operations of one readout as the canvas sees them.
std::vector<std::string> canvasOperations(const std::vector<std::string>& operations);

}  // namespace floorlock::support
