#pragma once

// Every class and function of the host's SDK library is reached through this macro: exported
// while the library itself is built, imported by the modules and programs that link it.
#if defined(_WIN32)
#if defined(PLUGINSDK_BUILDING)
#define PLUGINSDK_API __declspec(dllexport)
#else
#define PLUGINSDK_API __declspec(dllimport)
#endif
#else
#define PLUGINSDK_API __attribute__((visibility("default")))
#endif
