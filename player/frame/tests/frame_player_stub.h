#pragma once
// What the tests send to frame_player_stub beside the protocol's messages.
#include <cstdint>

constexpr uint32_t kStubMarkMessage = 0x7F0;  // prints "mark", returns 1
