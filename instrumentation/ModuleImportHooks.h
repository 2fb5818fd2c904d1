#pragma once

namespace floorlock::instrumentation {

// On Windows every DLL carries its own C++ runtime, whose allocation functions call the C
// runtime's heap through the DLL's imports. This points the imports of malloc, realloc and free
// of the program's own DLLs (those beside the program: the module and the SDK library) at the
// counting heap, so that the module's allocations are counted, and can be made to fail, as the
// program's are. calloc is left alone: C++'s allocation functions never call it, and the C
// runtime's own bookkeeping that does (winpthreads' pthread_once) crashes when it fails.
// A module loaded afterwards is hooked by the next call. Elsewhere this does nothing: the
// module's allocations reach the program's replacement of the global allocation functions.
void hookModuleAllocations();

}  // namespace floorlock::instrumentation
