#pragma once
// The protocol between the three programs, defined once for all of them: message numbers, the
// classes of the main windows, the two ping answers and the names and sizes of the shared blocks.
// Numbers and names are fixed by the suite's protocol; a change here breaks every peer.
#include <cstdint>

constexpr uint32_t WM_USER = 0x400;

constexpr uint32_t UM_CENTRE_DIALOG = WM_USER + 1;     // 0x401, database to itself, posted
constexpr uint32_t UM_CLOSE = WM_USER + 100;           // 0x464
constexpr uint32_t UM_SHOW = WM_USER + 101;            // 0x465
constexpr uint32_t UM_HIDE = WM_USER + 102;            // 0x466
constexpr uint32_t UM_HELLO = WM_USER + 103;           // 0x467
constexpr uint32_t UM_SEARCH = WM_USER + 104;          // 0x468
constexpr uint32_t UM_LOAD_TEMP_LIST = WM_USER + 105;  // 0x469
constexpr uint32_t UM_PING = WM_USER + 106;            // 0x46A
constexpr uint32_t UM_TRAY = WM_USER + 107;            // 0x46B
constexpr uint32_t UM_ENCODER_PROGRESS = WM_USER + 108;  // 0x46C
constexpr uint32_t UM_SECOND_START = WM_USER + 109;    // 0x46D
constexpr uint32_t EngineEnded = WM_USER + 110;        // 0x46E
constexpr uint32_t EngineCue = WM_USER + 120;          // 0x478

// lParam of UM_HELLO: which program the player greets.
constexpr int64_t kHelloDatabase = 12;
constexpr int64_t kHelloGenerator = 23;

// wParam of UM_LOAD_TEMP_LIST: which temporary playlist to take.
constexpr int64_t kTempListStack = 0;     // "Temp/Stack.m3u" from the generator, replaces the list
constexpr int64_t kTempListDatabase = 1;  // "Temp/DBTemp.m3u" from the database, appended

// The answers to UM_PING. Distinct and non-zero, so that a gone, hung or foreign window (which
// answers 0 or something else) reads as "not there".
constexpr int64_t kPlayerPingAnswer = 0x566C5031;     // "VlP1"
constexpr int64_t kGeneratorPingAnswer = 0x566C4731;  // "VlG1"

// Classes of the main windows.
inline constexpr const char* kPlayerWindowClass = "TForm1";
inline constexpr const char* kDatabaseWindowClass = "TBase_main_window";
inline constexpr const char* kGeneratorWindowClass = "TWeaverWnd";
// Title prefix of the hidden search database, followed by the player's handle in decimal.
inline constexpr const char* kHiddenDatabaseTitle = "DatabaseWindow";

// The search block between the player and the database: slot 0 the request, slots 1..15000
// one 424-byte catalogue record each.
inline constexpr const char* kSearchBlockName = "SHARED_DATA_FILE";
constexpr int kSearchSlotBytes = 424;
constexpr int kSearchResultSlots = 15000;
constexpr int kSearchBlockBytes = kSearchSlotBytes * (kSearchResultSlots + 1);  // 6 360 424
constexpr int kSearchTextMax = 30;  // characters of the request, after its length byte

// --- Control of a running player from scripts (`valmora player`) ------------------------------
// Numbers above the suite's own, sent to the player's main window (TForm1) only. Every request
// travels with a per-request block (RequestBlock, request_block.h) that the sender creates: wParam
// is the block's number, the request's text argument (a path, a search text) is in the block, and
// the player writes its answer (a result code and a text: JSON for status and search, the reason
// for a refusal) into the same block. The message's result is the same code, 0 when the request
// was not carried out (no block, or the sender gave up before the player took it).
constexpr uint32_t UM_PLAYER_STATUS = WM_USER + 130;     // 0x482: the player's state as one JSON object
constexpr uint32_t UM_PLAYER_TRANSPORT = WM_USER + 131;  // 0x483: lParam one of kTransport* below
constexpr uint32_t UM_PLAYER_LOAD = WM_USER + 132;       // 0x484: M3U path in the block; lParam 0 replace Main, 1 append
constexpr uint32_t UM_PLAYER_INSERT = WM_USER + 133;     // 0x485: file in the block; lParam 0 after the row on air, 1 at once
constexpr uint32_t UM_PLAYER_SEARCH = WM_USER + 134;     // 0x486: text in the block; lParam the search field 0..7

// lParam of UM_PLAYER_TRANSPORT: the main window's transport actions.
constexpr int64_t kTransportPlay = 1;
constexpr int64_t kTransportStop = 2;
constexpr int64_t kTransportPause = 3;
constexpr int64_t kTransportNext = 4;
constexpr int64_t kTransportPrevious = 5;

// Result codes of the requests above (in the block and as the message's result).
constexpr int64_t kRemoteDone = 1;       // carried out; the block's text is the answer (may be empty)
constexpr int64_t kRemoteRefused = 2;    // not now: the player is starting, closing, loading a profile
constexpr int64_t kRemoteFailed = 3;     // could not be carried out; the text says why
constexpr int64_t kRemoteBadRequest = 4; // unknown message argument or malformed block
