// The two variables of the C++ runtime that a module's thread-safe function-local statics
// address through thread-local storage. The linker cannot leave those references unresolved as
// it leaves the others, so the ABI check's link defines them; the image is read, never loaded.
extern "C" {
unsigned long _tls_index = 0;
__declspec(thread) int _Init_thread_epoch = 0;
}
