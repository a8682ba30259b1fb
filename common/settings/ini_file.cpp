#include "common/settings/ini_file.h"
