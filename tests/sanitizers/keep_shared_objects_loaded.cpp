// Compiled into the sanitized build only. GLX unloads the GL driver when the display closes, and an unloaded
// object takes with it both the globals through which its heap blocks are reachable and the names of its
// code: LeakSanitizer would then report the driver's own bookkeeping as leaks from "<unknown module>", which
// no suppression can name. Keeping every shared object loaded until exit keeps those reports away and lets
// the real ones name their frames.

#include <dlfcn.h>

extern "C" int dlclose(void*) noexcept { return 0; }
