#include "driver/address_space.h"

namespace driver {

// Windows sets no limit of this kind on a process's address space.
void FitToAddressLimit() {}

}  // namespace driver
