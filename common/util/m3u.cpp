#include "common/util/m3u.h"
