// A fault the ABI check must catch: a module that exports a name the host never looks up.
extern "C" __declspec(dllexport) void floorlockTrialExtraExport() {}
