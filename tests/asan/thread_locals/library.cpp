// A library with thread-local data of its own, which the check program loads after its start: its
// blocks are then given out by the dynamic linker, one to each thread as it first touches them.
#include <cstdlib>

namespace {
thread_local char scratch[40];
// A block reachable only through the thread's own copy of this variable.
thread_local void* held = nullptr;
}  // namespace

extern "C" __attribute__((visibility("default"))) void* touch_thread_locals() {
  scratch[0] = 1;
  if (!held) held = std::malloc(24);
  return held;
}

extern "C" __attribute__((visibility("default"))) void release_thread_locals() {
  std::free(held);
  held = nullptr;
}
