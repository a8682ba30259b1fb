#pragma once
// The settings of what leaves the player beside the sound card: up to four streams to Icecast
// servers ("Stream1".."Stream4"), the air-check recording ("Record") and the now-playing file and
// command ("NowPlaying"), kept in player.ini (or, for valmora render, in a file of the same form).
// Because the streams' passwords are kept in it, the file is saved with mode 0600.
#include <QString>
#include <array>

#include "common/audio/air_encoder.h"

class IniFile;

constexpr int kMaxAirStreams = 4;

struct StreamSettings {
  bool on = false;
  QString host = QStringLiteral("localhost");
  int port = 8000;
  QString mount = QStringLiteral("/live");
  QString user = QStringLiteral("source");
  QString password;
  audio::AirFormat format = audio::AirFormat::Mp3;
  int bitrateKbps = 128;
  int sampleRate = 44100;
  int channels = 2;
  QString name;  // the station's name shown by the server ("" : none)

  bool operator==(const StreamSettings&) const = default;
};

struct RecordSettings {
  bool on = false;
  QString folder = QStringLiteral("Record");  // relative paths are taken from the program folder
  audio::AirFormat format = audio::AirFormat::Opus;  // Opus, MP3 or FLAC
  int bitrateKbps = 96;
  int keepDays = 31;  // day folders older than this many days are removed

  bool operator==(const RecordSettings&) const = default;
};

struct NowPlayingSettings {
  bool on = true;    // "Temp/nowplaying.json"
  QString command;   // a program started at each start with the values as arguments ("" : none)

  bool operator==(const NowPlayingSettings&) const = default;
};

struct AirOutputSettings {
  std::array<StreamSettings, kMaxAirStreams> streams;
  RecordSettings record;
  NowPlayingSettings nowPlaying;

  bool operator==(const AirOutputSettings&) const = default;
};

// Values out of range are brought into it (port 1..65535, bit rate 8..320, channels 1..2,
// keep days 1..3650, a mount gets its leading "/").
AirOutputSettings ReadAirOutputSettings(const IniFile& ini);
void WriteAirOutputSettings(IniFile& ini, const AirOutputSettings& settings);
// Reads the file at `path`, replaces the three kinds of sections and saves it with mode 0600 (the
// mode is set before the passwords are written, so they are never readable by others).
bool SaveAirOutputSettings(const QString& path, const AirOutputSettings& settings, QString* error = nullptr);
