// A stand-in for a system that runs out of threads, for the tests: loaded
// with LD_PRELOAD, it lets at most KESTRIX_TEST_THREAD_LIMIT threads live at
// once beside the main thread, and pthread_create answers EAGAIN past that,
// as it does when a process reaches its limit on processes (RLIMIT_NPROC or
// a container's pids.max, which do not bind the tests' root user).
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

namespace {

std::atomic<int> live{0};

struct Start {
  void* (*routine)(void*);
  void* arg;
};

void* Run(void* opaque) {
  const Start start = *static_cast<Start*>(opaque);
  delete static_cast<Start*>(opaque);
  void* result = start.routine(start.arg);
  --live;
  return result;
}

int Limit() {
  const char* text = std::getenv("KESTRIX_TEST_THREAD_LIMIT");
  return text ? std::atoi(text) : 1 << 20;
}

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*routine)(void*), void* arg) {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const Create real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  if (!real) return EAGAIN;
  if (++live > Limit()) {
    --live;
    return EAGAIN;
  }
  auto* start = new (std::nothrow) Start{routine, arg};
  if (!start) {
    --live;
    return EAGAIN;
  }
  const int err = real(thread, attr, Run, start);
  if (err != 0) {
    delete start;
    --live;
  }
  return err;
}
