#include "platform/devices/machine.h"

namespace pc {

Machine machine;

}  // namespace pc
