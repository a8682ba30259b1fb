#include "common/platform/shell.h"
