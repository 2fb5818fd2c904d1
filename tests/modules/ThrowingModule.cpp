// A plug-in that throws out of one of the calls the host makes into it, chosen when it is built:
//   THROW_IN_GET_PLUGIN, THROW_IN_ON_LOAD (after it registered its setting and drawable),
//   THROW_IN_ON_RELOAD (its second onLoad, once loaded and unloaded), THROW_IN_ON_UNLOAD,
//   THROW_IN_DRAW, THROW_IN_CALLBACK (of its setting Hostile_Enabled)
// and what it throws: with THROW_INT an int, which is no std::exception, else a
// std::runtime_error. Its drawable and callback reach the object, so that a host calling them
// after the object is gone reads freed memory. With SWALLOW_IN_DRAW it throws nothing, and its
// drawable instead catches whatever the host's free-play question throws. With
// REGISTER_WHILE_UNLOADED it throws nothing, and keeps a share of its game service for a static
// destructor, which registers a drawable with it while the module is being unmapped.
#include <memory>
#include <stdexcept>
#include <string>

#include "ModuleExport.h"
#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "bakkesmod/wrappers/CVarManagerWrapper.h"
#include "bakkesmod/wrappers/CVarWrapper.h"
#include "bakkesmod/wrappers/CanvasWrapper.h"
#include "bakkesmod/wrappers/GameWrapper.h"

namespace {

[[noreturn, maybe_unused]] void fail(const char* where) {
#if defined(THROW_INT)
    (void)where;
    throw 42;
#else
    throw std::runtime_error(std::string("the throwing plug-in's ") + where + " failed");
#endif
}

#if defined(REGISTER_WHILE_UNLOADED)
std::shared_ptr<GameWrapper> keptGameService;

// Destroyed after the plug-in's owning handle, when the module is unmapped.
struct RegistersWhenDestroyed {
    RegistersWhenDestroyed() = default;
    RegistersWhenDestroyed(const RegistersWhenDestroyed&) = delete;
    RegistersWhenDestroyed& operator=(const RegistersWhenDestroyed&) = delete;
    ~RegistersWhenDestroyed() {
        if (keptGameService) {
            keptGameService->RegisterDrawable([](CanvasWrapper) {});
        }
    }
} registersWhenDestroyed;
#endif

class Throwing final : public BakkesMod::Plugin::BakkesModPlugin {
public:
    void onLoad() override {
#if defined(REGISTER_WHILE_UNLOADED)
        keptGameService = gameService;
#endif
        CVarWrapper setting = settingsService->registerCvar("Hostile_Enabled", "0",
                                                            "A setting of the throwing plug-in",
                                                            true, true, 0.0F, true, 1.0F, true);
        setting.addOnValueChanged([this](std::string, CVarWrapper) {
            ++calls_;
#if defined(THROW_IN_CALLBACK)
            fail("change callback");
#endif
        });
        gameService->RegisterDrawable([this](CanvasWrapper) {
            ++calls_;
#if defined(THROW_IN_DRAW)
            fail("drawable");
#endif
#if defined(SWALLOW_IN_DRAW)
            try {
                (void)gameService->IsInFreeplay();
            } catch (...) {
                ++calls_;
            }
#endif
        });
#if defined(THROW_IN_ON_LOAD)
        fail("onLoad");
#endif
#if defined(THROW_IN_ON_RELOAD)
        static int loads = 0;
        if (++loads > 1) {
            fail("onLoad");
        }
#endif
    }

    void onUnload() override {
#if defined(THROW_IN_ON_UNLOAD)
        fail("onUnload");
#endif
    }

private:
    long calls_ = 0;
};

std::shared_ptr<Throwing> handle;

}  // namespace

extern "C" {

TEST_MODULE_EXPORT std::shared_ptr<Throwing>* getPlugin() {
#if defined(THROW_IN_GET_PLUGIN)
    fail("getPlugin");
#else
    if (!handle) {
        handle = std::make_shared<Throwing>();
    }
    return &handle;
#endif
}

TEST_MODULE_EXPORT void deleteMe() {
    handle.reset();
}

struct Record {
    int sdkVersion;
    unsigned alignmentAfterVersion;
    const char* texts[4];
    int typeFlags;
    unsigned alignmentAfterFlags;
    std::shared_ptr<Throwing>* (*createFn)();
    void (*deleteFn)();
};

TEST_MODULE_EXPORT extern const Record exports;
const Record exports = {
    95, 0, {__FILE__, "Throwing", "a plug-in that throws", "1.0"}, 1, 0, &getPlugin, &deleteMe};

}  // extern "C"
