/*
 * Runs a module against the one shared world that standin::world() returns, releasing the plug-in
 * before the library that holds its code is unloaded. The helpers set variables, spawn a car or
 * draw a frame through that same world, and the last canvas drawn stays in the fixture for a test
 * to read.
 */
#include "PluginSession.h"

#include <algorithm>

namespace floorlock::support {

void PluginSession::SetUp() {
    restart(loadOnSetUp());
}

void PluginSession::restart(bool load) {
    if (module_) {
        module_->deleteMe();
        module_->unload();
        module_.reset();
    }
    // The reset waits until the old module is gone, because its teardown may still call into the
    // world it was loaded with.
    world().reset();
    module_.emplace(kModulePath, loader::servicesOf(standin::world()));
    module_->create();
    if (load) {
        module_->plugin()->onLoad();
    }
}

void PluginSession::TearDown() {
    world().calls().clearFaults();
    if (module_) {
        module_->deleteMe();
        module_->unload();
        module_.reset();
    }
    expectNoHandleAlive();
}

void expectNoHandleAlive() {
    const standin::CallLog& calls = standin::world().calls();
    EXPECT_EQ(calls.liveHandles(standin::HandleKind::CVar), 0) << "a CVarWrapper is alive";
    EXPECT_EQ(calls.liveHandles(standin::HandleKind::Car), 0) << "a CarWrapper is alive";
    EXPECT_EQ(calls.liveHandles(standin::HandleKind::Canvas), 0) << "a CanvasWrapper is alive";
    EXPECT_EQ(calls.liveHandles(standin::HandleKind::SettingsService), 0)
        << "a settings service is alive";
    EXPECT_EQ(calls.liveHandles(standin::HandleKind::GameService), 0) << "a game service is alive";
}

void PluginSession::set(const std::string& name, const std::string& text) {
    const standin::ConsoleResult result = world().variables().set(name, text);
    // A failed assertion leaves only this helper; the caller carries on with the failure recorded.
    ASSERT_TRUE(result.ok) << result.message;
}

float& PluginSession::floatCell(const std::string& name) {
    const standin::Setting* setting = world().variables().find(name);
    // An unknown name and a setting with nothing bound end in the same exception. Writing through
    // the returned reference does not pass through set().
    if (setting == nullptr || setting->floatCells.empty()) {
        throw std::logic_error(name + " has no bound float cell");
    }
    return *setting->floatCells.front();
}

bool& PluginSession::boolCell(const std::string& name) {
    const standin::Setting* setting = world().variables().find(name);
    if (setting == nullptr || setting->boolCells.empty()) {
        throw std::logic_error(name + " has no bound bool cell");
    }
    return *setting->boolCells.front();
}

void PluginSession::enforcingWithCarAt(float height) {
    set("Floorlock_Enabled", "1");
    world().game().setFreeplay(true);
    world().game().spawnCar(Vector{0.0F, 0.0F, height});
}

std::vector<std::string> PluginSession::drawOperations(Vector2 size) {
    // Emptied first, so that the list returned below holds no call from before this frame.
    world().calls().clear();
    lastCanvas_ = world().drawing().drawFrame(size);
    return world().calls().operations();
}

std::vector<std::string> drawnTexts(const standin::Canvas& canvas) {
    std::vector<std::string> texts;
    for (const standin::DrawnText& line : canvas.drawn) {
        texts.push_back(line.text);
    }
    return texts;
}

std::vector<std::string> canvasOperations(const std::vector<std::string>& operations) {
    std::vector<std::string> canvas;
    // rfind from position 0 can match only at the very start, which makes this a prefix test:
    // "host.drawFrame" is dropped.
    std::copy_if(operations.begin(), operations.end(), std::back_inserter(canvas),
                 [](const std::string& op) { return op.rfind("CanvasWrapper::", 0) == 0; });
    return canvas;
}

}  // namespace floorlock::support
