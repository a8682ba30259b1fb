#pragma once
// The decoders FFmpeg offers for the suite's audio files (the "Input plug-ins:" of the player).
#include <QString>
#include <QStringList>

namespace audio {

// Names of the FFmpeg decoders available in this build that serve the supported extensions
// (".wav", ".mp3", ".ogg", ".wma", ".aac", ".mp4", ".ac3", ".alac", ".mpc", ".tta", ".wv", ".spx",
// ".flac", ...), each once, in the order of the extensions. Any thread.
QStringList AvailableDecoders();

// True when FFmpeg has a demuxer and a decoder for files with this extension (with dot, any case).
bool CanDecodeExtension(const QString& extension);

}  // namespace audio
