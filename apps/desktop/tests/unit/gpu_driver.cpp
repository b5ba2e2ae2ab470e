// Commands that render (exports, stills, covers) draw on the software GPU driver; it stays mapped
// after the loader lets it go, so the leak checker at exit can still name its one-time
// allocations (the sanitizer suppressions list them).
#include <dlfcn.h>

namespace {

void* const driver = ::dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);

}  // namespace
