// Living within a limit on the process's address space.
//
// Under such a limit (`ulimit -v`, as small containers and shared hosts set
// it) the address space the C library's allocator reserves for each thread
// that allocates (64 MiB apiece with glibc) runs out long before memory
// does, and threads or buffers then cannot be had. FitAllocatorToAddressLimit()
// is called once, before any thread is started: where the process has such a
// limit, the allocator keeps to two arenas, whatever the number of threads;
// without one nothing changes. Elsewhere (Windows) it does nothing.
#ifndef KESTRIX_DRIVER_ADDRESS_SPACE_H_
#define KESTRIX_DRIVER_ADDRESS_SPACE_H_

namespace driver {

void FitAllocatorToAddressLimit();

}  // namespace driver

#endif  // KESTRIX_DRIVER_ADDRESS_SPACE_H_
