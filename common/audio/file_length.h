#pragma once
// The audio length of a file, as the catalogue, the scanner and the playlist need it.
#include <QString>
#include <cstdint>

// Audio length in ms (truncated): the samples a deck plays from the file, from its headers where
// they tell it exactly (MP3, WAV, Ogg Vorbis and Opus, WMA), else by decoding it. 0 when the file
// cannot be opened or holds no audio.
// Any thread (it opens the file with its own decoder context and touches no device).
uint32_t FileLengthMs(const QString& path);
// The same without ever decoding the file through: when only decoding would tell the length, the
// container's estimate, with `*exact` false (the player shows it until the file is measured).
uint32_t FileLengthMsWithoutDecoding(const QString& path, bool* exact);
