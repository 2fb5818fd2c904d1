#pragma once

#include <memory>
#include <utility>

#include "bakkesmod/wrappers/CVarManagerWrapper.h"
#include "bakkesmod/wrappers/GameWrapper.h"

// What a module shows the host: its record, its two entry functions and the members of the
// plug-in base class. A build may set its own form before including this header.
#ifndef BAKKESMOD_PLUGIN_EXPORT
#if defined(_WIN32)
#define BAKKESMOD_PLUGIN_EXPORT __declspec(dllexport)
#else
#define BAKKESMOD_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif
#endif

// The base class's members are built into every module that derives from it. The host expects
// to find all of them there, also those the module never calls itself, so each is kept.
#if defined(__GNUC__)
#define BAKKESMOD_PLUGIN_KEEP __attribute__((used))
#else
#define BAKKESMOD_PLUGIN_KEEP
#endif

// MSVC warns of an exported class with members of standard-library types that are not exported
// themselves (C4251). The host and the module are built with one toolchain against one shared
// C++ runtime, so both sides agree on those types: the SDK relies on it throughout.
#if defined(_MSC_VER)
#pragma warning(push)
#pragma warning(disable : 4251)
#endif

namespace BakkesMod::Plugin {

class BAKKESMOD_PLUGIN_EXPORT BakkesModPlugin {
public:
    BakkesModPlugin();
    BakkesModPlugin(const BakkesModPlugin& other);
    BakkesModPlugin(BakkesModPlugin&& other) noexcept;
    BakkesModPlugin& operator=(const BakkesModPlugin& other);
    BakkesModPlugin& operator=(BakkesModPlugin&& other) noexcept;
    // Deliberately not virtual: the host's vtable has exactly the two hooks,
    // and a plug-in is destroyed through the shared pointer made for its own class.
    ~BakkesModPlugin();

    virtual void onLoad();
    virtual void onUnload();

    // Filled by the host before it calls onLoad.
    std::shared_ptr<CVarManagerWrapper> settingsService;
    std::shared_ptr<GameWrapper> gameService;
};

// Defined apart from the class, so that toolchains which export no member defined inside an
// exported class's body still export these.
BAKKESMOD_PLUGIN_KEEP inline BakkesModPlugin::BakkesModPlugin() {}

BAKKESMOD_PLUGIN_KEEP inline BakkesModPlugin::BakkesModPlugin(const BakkesModPlugin& other)
    : settingsService(other.settingsService), gameService(other.gameService) {}

BAKKESMOD_PLUGIN_KEEP inline BakkesModPlugin::BakkesModPlugin(BakkesModPlugin&& other) noexcept
    : settingsService(std::move(other.settingsService)),
      gameService(std::move(other.gameService)) {}

BAKKESMOD_PLUGIN_KEEP inline BakkesModPlugin& BakkesModPlugin::operator=(
    const BakkesModPlugin& other) {
    settingsService = other.settingsService;
    gameService = other.gameService;
    return *this;
}

BAKKESMOD_PLUGIN_KEEP inline BakkesModPlugin& BakkesModPlugin::operator=(
    BakkesModPlugin&& other) noexcept {
    settingsService = std::move(other.settingsService);
    gameService = std::move(other.gameService);
    return *this;
}

BAKKESMOD_PLUGIN_KEEP inline BakkesModPlugin::~BakkesModPlugin() {}

BAKKESMOD_PLUGIN_KEEP inline void BakkesModPlugin::onLoad() {}

BAKKESMOD_PLUGIN_KEEP inline void BakkesModPlugin::onUnload() {}

}  // namespace BakkesMod::Plugin

#if defined(_MSC_VER)
#pragma warning(pop)
#endif
