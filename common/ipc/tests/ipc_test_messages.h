#pragma once
// Messages understood by ipc_test_peer.
#include <cstdint>

constexpr uint32_t kTestEcho = 0x500;         // returns wParam + lParam
constexpr uint32_t kTestNested = 0x501;       // sends kTestNestedInner(lParam) to window wParam, returns its answer + 1
constexpr uint32_t kTestNestedInner = 0x502;  // handled by the test's own window
constexpr uint32_t kTestCalls = 0x503;        // number of kTestEcho handled so far
constexpr uint32_t kTestPost = 0x504;         // counted when it arrives
constexpr uint32_t kTestPosts = 0x505;        // number of kTestPost handled so far
constexpr uint32_t kTestQuit = 0x506;         // ends the peer
