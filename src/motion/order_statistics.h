// The rank selections and sorts that motion estimation uses live in the base library.
#pragma once

#include "base/order_statistics.h"
