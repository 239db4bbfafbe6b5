// Living within a limit on the process's address space.
//
// Under such a limit (`ulimit -v`, as small containers and shared hosts set
// it) the address space reserved ahead of use runs out long before memory
// does, and threads or buffers then cannot be had: the C library's
// allocator reserves 64 MiB for each thread that allocates (glibc), and
// each thread's stack takes the stack limit's size (8 MiB, commonly),
// though the decoders' threads use a small part of it.
// FitToAddressLimit() is called once, before any thread is started: where
// the process has such a limit, the allocator keeps to two arenas whatever
// the number of threads, and threads started without a stack size of their
// own get kThreadStackBytes. Without a limit nothing changes. Elsewhere
// (Windows) it does nothing.
#ifndef KESTRIX_DRIVER_ADDRESS_SPACE_H_
#define KESTRIX_DRIVER_ADDRESS_SPACE_H_

namespace driver {

constexpr unsigned long kThreadStackBytes = 2ul << 20;

void FitToAddressLimit();

}  // namespace driver

#endif  // KESTRIX_DRIVER_ADDRESS_SPACE_H_
