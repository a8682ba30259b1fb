#include "common/util/atomic_file.h"
