// Runs LeakSanitizer's check while many threads each hold a block of a loaded library's
// thread-local data, which is how the program's threads (Qt's, Mesa's) end. The check must
// neither die on those blocks nor take the blocks they point to for leaks: either fails the
// sanitizer run with its report.
//   asan_thread_locals_check LIBRARY THREADS
#include <dlfcn.h>
#include <sanitizer/lsan_interface.h>

#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s LIBRARY THREADS\n", argv[0]);
    return 2;
  }
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
    return 2;
  }
  auto touch = reinterpret_cast<void* (*)()>(dlsym(library, "touch_thread_locals"));
  auto release = reinterpret_cast<void (*)()>(dlsym(library, "release_thread_locals"));
  if (!touch || !release) {
    std::fprintf(stderr, "%s lacks touch_thread_locals or release_thread_locals\n", argv[1]);
    return 2;
  }
  const int count = std::atoi(argv[2]);
  // Every thread has touched its block before the check, and none ends before it is over.
  std::barrier started(count + 1), checked(count + 1);
  std::vector<std::jthread> threads;
  for (int i = 0; i < count; ++i)
    threads.emplace_back([&] {
      touch();
      started.arrive_and_wait();
      checked.arrive_and_wait();
      release();
    });
  started.arrive_and_wait();
  const int leaked = __lsan_do_recoverable_leak_check();
  checked.arrive_and_wait();
  threads.clear();
  std::printf("leak check over %d threads' loaded thread-locals: %s\n", count,
              leaked ? "leaks reported" : "no leaks");
  return leaked ? 1 : 0;
}
