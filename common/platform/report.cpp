#include "common/platform/report.h"
