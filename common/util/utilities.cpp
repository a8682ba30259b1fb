#include "common/util/utilities.h"
