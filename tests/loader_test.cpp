// The host's module loader: it uses only a module whose record and entry functions it can use,
// and says why it refuses any other, never reading past a record or through a null handle.
#include <gtest/gtest.h>

#include <string>

#include "CaseLabel.h"
#include "PluginSession.h"
#include "loader/PluginModule.h"
#include "standin/World.h"

namespace floorlock::test {
namespace {

struct RefusedModule {
    const char* label;
    const char* path;
    const char* reason;  // found in the loader's message
    bool refusedAtLoad;  // or only when the plug-in is made
};

class LoaderTest : public ::testing::TestWithParam<RefusedModule> {
protected:
    void SetUp() override { standin::world().reset(); }
    void TearDown() override { EXPECT_EQ(standin::world().calls().liveHandles(), 0); }
};

// Why the loader refused the module, or empty if it used it.
std::string refusalOf(const std::string& path) {
    try {
        loader::PluginModule module(path);
        module.create();
        module.deleteMe();
        module.unload();
    } catch (const loader::ModuleError& error) {
        return error.what();
    }
    return "";
}

TEST_P(LoaderTest, RefusesAModuleItCannotUseAndSaysWhy) {
    const RefusedModule& c = GetParam();
#if defined(_WIN32)
    if (std::string(c.label) == "ShortRecord") {
        GTEST_SKIP() << "PE exports carry no size: a short record is refused only when it runs "
                        "past the module's readable memory";
    }
#endif
    const std::string refusal = refusalOf(c.path);
    EXPECT_NE(refusal.find(c.reason), std::string::npos) << refusal;
    bool loaded = true;
    try {
        const loader::PluginModule module(c.path);
    } catch (const loader::ModuleError&) {
        loaded = false;
    }
    EXPECT_EQ(loaded, !c.refusedAtLoad);
}

INSTANTIATE_TEST_SUITE_P(
    Modules, LoaderTest,
    ::testing::Values(
        RefusedModule{"Missing", "/nonexistent/Floorlock.module", "cannot load /nonexistent/",
                      true},
        RefusedModule{"NoRecord", FLOORLOCK_SDK_LIBRARY, "exports no record named exports", true},
        RefusedModule{"NullPlugin", FLOORLOCK_NULL_PLUGIN_MODULE,
                      "the module's getPlugin gave no plug-in", false},
        RefusedModule{"ShortRecord", FLOORLOCK_SHORT_RECORD_MODULE,
                      "its record exports is 16 bytes, not the 64 of a record", true}),
    caseLabel<RefusedModule>);

TEST(LoaderUseTest, UsesTheBuiltModule) {
    standin::world().reset();
    EXPECT_EQ(refusalOf(kModulePath), "");
    EXPECT_EQ(standin::world().calls().liveHandles(), 0);
}

}  // namespace
}  // namespace floorlock::test
