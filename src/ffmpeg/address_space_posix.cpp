/*
 * Works out how much address space the process may still map under RLIMIT_AS, and how much stack a
 * thread started with default attributes takes. The figures come from the system's limits,
 * /proc/self/statm and glibc's default thread attributes. Any figure that cannot be read falls
 * back to "no limit" or to the 8 MiB stack default.
 */
#include "ffmpeg/address_space.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace ffmpeg {

std::size_t AddressSpaceLeft() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  // The first figure of /proc/self/statm: the pages mapped now.
  const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return SIZE_MAX;
  char text[64];
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return SIZE_MAX;
  text[n] = '\0';
  char* end = nullptr;
  const unsigned long long pages = std::strtoull(text, &end, 10);
  const long page = sysconf(_SC_PAGESIZE);
  if (end == text || page <= 0) return SIZE_MAX;
  const unsigned long long mapped = pages * static_cast<unsigned long long>(page);
  // With 25000 pages of 4096 bytes mapped under a 200000000-byte limit, 97600000 bytes are left;
  // at the limit or past it, the answer is 0.
  return mapped >= limit.rlim_cur ? 0 : static_cast<std::size_t>(limit.rlim_cur - mapped);
}

std::size_t ThreadStackBytes() {
  std::size_t stack = std::size_t{8} << 20;  // glibc's usual default
#if defined(__GLIBC__)
  pthread_attr_t attr;
  if (pthread_getattr_default_np(&attr) == 0) {
    std::size_t set = 0;
    if (pthread_attr_getstacksize(&attr, &set) == 0 && set > 0) stack = set;
    pthread_attr_destroy(&attr);
  }
#endif
  return stack;
}

}  // namespace ffmpeg
