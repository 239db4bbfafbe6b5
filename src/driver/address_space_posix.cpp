/*
 * On glibc only, and only under an address-space limit, caps the allocator at two arenas and
 * lowers the default stack size of new threads; elsewhere the body is empty.
 */
#include "driver/address_space.h"

#include <sys/resource.h>

#include <cstddef>

#if defined(__GLIBC__)
#include <malloc.h>
#include <pthread.h>
#endif

namespace driver {

void FitToAddressLimit() {
#if defined(__GLIBC__)
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
  mallopt(M_ARENA_MAX, 2);
  pthread_attr_t attr;
  if (pthread_getattr_default_np(&attr) != 0) return;
  std::size_t stack = 0;
  // The stack is only ever lowered, never raised, and the default is replaced only when both
  // reading and setting the size succeed.
  if (pthread_attr_getstacksize(&attr, &stack) == 0 && stack > kThreadStackBytes &&
      pthread_attr_setstacksize(&attr, kThreadStackBytes) == 0)
    pthread_setattr_default_np(&attr);
  pthread_attr_destroy(&attr);
#endif
}

}  // namespace driver
