// The audio layer (being filled).
#include "common/audio/audio_device.h"
#include "common/audio/audio_stream.h"
#include "common/audio/decoders.h"
#include "common/audio/file_length.h"
