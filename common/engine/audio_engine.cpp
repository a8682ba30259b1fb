#include "common/engine/audio_engine.h"
