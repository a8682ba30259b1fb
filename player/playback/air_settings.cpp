/*
 * Moves the settings of the streams, the recording and the now-playing output between an ini file
 * and AirOutputSettings. Reading repairs what it finds, by trimming, clamping and falling back to
 * defaults, so its callers get values within range. Writing stores the values unchanged under the
 * same sections and keys. Saving sets the file's access mode before any password is written to it.
 */
#include "player/playback/air_settings.h"

#include <QFile>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/settings/ini_file.h"

namespace {
// Sections count from 1 while indexes count from 0: index 0 is "Stream1". Reading and writing both
// take the name from here, so they cannot drift apart.
QString StreamSection(int index) { return QStringLiteral("Stream%1").arg(index + 1); }
const QString kRecord = QStringLiteral("Record");
const QString kNowPlaying = QStringLiteral("NowPlaying");
}  // namespace

AirOutputSettings ReadAirOutputSettings(const IniFile& ini) {
  AirOutputSettings s;
  for (int i = 0; i < kMaxAirStreams; ++i) {
    const QString section = StreamSection(i);
    StreamSettings& t = s.streams[static_cast<size_t>(i)];
    // A default-constructed object supplies the fallback for each key, so the defaults live in the
    // struct alone.
    const StreamSettings d;
    t.on = ini.ReadBool(section, QStringLiteral("On"), d.on);
    t.host = ini.ReadString(section, QStringLiteral("Host"), d.host).trimmed();
    // Out-of-range numbers move to the nearest limit instead of the default: 0 becomes 1 and 70000
    // becomes 65535.
    t.port = std::clamp(ini.ReadInteger(section, QStringLiteral("Port"), d.port), 1, 65535);
    t.mount = ini.ReadString(section, QStringLiteral("Mount"), d.mount).trimmed();
    // "live" becomes "/live" and an empty mount becomes "/". Trimming comes first, or a leading
    // space would hide a slash already there.
    if (!t.mount.startsWith(QLatin1Char('/'))) t.mount.prepend(QLatin1Char('/'));
    // User and password are not trimmed, unlike host and mount, so spaces in them count.
    t.user = ini.ReadString(section, QStringLiteral("User"), d.user);
    t.password = ini.ReadString(section, QStringLiteral("Password"), d.password);
    t.format = audio::AirFormatFromName(ini.ReadString(section, QStringLiteral("Format")), d.format);
    if (t.format == audio::AirFormat::Flac) t.format = d.format;  // servers take MP3 and Ogg
    t.bitrateKbps = std::clamp(ini.ReadInteger(section, QStringLiteral("Bitrate"), d.bitrateKbps), 8, 320);
    // Only the range is enforced: 96000 becomes 48000, but an odd rate such as 12345 passes
    // through.
    t.sampleRate = std::clamp(ini.ReadInteger(section, QStringLiteral("SampleRate"), d.sampleRate), 8000, 48000);
    t.channels = std::clamp(ini.ReadInteger(section, QStringLiteral("Channels"), d.channels), 1, 2);
    t.name = ini.ReadString(section, QStringLiteral("Name"), d.name);
  }
  const RecordSettings r;
  s.record.on = ini.ReadBool(kRecord, QStringLiteral("On"), r.on);
  s.record.folder = ini.ReadString(kRecord, QStringLiteral("Folder"), r.folder).trimmed();
  // Catches a key that is present but blank. An empty folder would otherwise make
  // AirOutputs::Apply record straight into the program folder.
  if (s.record.folder.isEmpty()) s.record.folder = r.folder;
  s.record.format = audio::AirFormatFromName(ini.ReadString(kRecord, QStringLiteral("Format")), r.format);
  // The reverse of the streams' rule: here Vorbis is refused and Flac may stay.
  if (s.record.format == audio::AirFormat::Vorbis) s.record.format = r.format;
  s.record.bitrateKbps = std::clamp(ini.ReadInteger(kRecord, QStringLiteral("Bitrate"), r.bitrateKbps), 8, 320);
  // At least 1, so a 0 in the file is read as one day.
  s.record.keepDays = std::clamp(ini.ReadInteger(kRecord, QStringLiteral("KeepDays"), r.keepDays), 1, 3650);
  const NowPlayingSettings n;
  s.nowPlaying.on = ini.ReadBool(kNowPlaying, QStringLiteral("On"), n.on);
  s.nowPlaying.command = ini.ReadString(kNowPlaying, QStringLiteral("Command"), n.command).trimmed();
  return s;
}

// Changes only the given IniFile object; the caller saves it. A key added here needs its
// counterpart in ReadAirOutputSettings, or the value is lost on the next read.
void WriteAirOutputSettings(IniFile& ini, const AirOutputSettings& s) {
  for (int i = 0; i < kMaxAirStreams; ++i) {
    const QString section = StreamSection(i);
    const StreamSettings& t = s.streams[static_cast<size_t>(i)];
    ini.WriteBool(section, QStringLiteral("On"), t.on);
    ini.WriteString(section, QStringLiteral("Host"), t.host);
    ini.WriteInteger(section, QStringLiteral("Port"), t.port);
    ini.WriteString(section, QStringLiteral("Mount"), t.mount);
    ini.WriteString(section, QStringLiteral("User"), t.user);
    ini.WriteString(section, QStringLiteral("Password"), t.password);
    ini.WriteString(section, QStringLiteral("Format"), audio::AirFormatName(t.format));
    ini.WriteInteger(section, QStringLiteral("Bitrate"), t.bitrateKbps);
    ini.WriteInteger(section, QStringLiteral("SampleRate"), t.sampleRate);
    ini.WriteInteger(section, QStringLiteral("Channels"), t.channels);
    ini.WriteString(section, QStringLiteral("Name"), t.name);
  }
  ini.WriteBool(kRecord, QStringLiteral("On"), s.record.on);
  ini.WriteString(kRecord, QStringLiteral("Folder"), s.record.folder);
  ini.WriteString(kRecord, QStringLiteral("Format"), audio::AirFormatName(s.record.format));
  ini.WriteInteger(kRecord, QStringLiteral("Bitrate"), s.record.bitrateKbps);
  ini.WriteInteger(kRecord, QStringLiteral("KeepDays"), s.record.keepDays);
  ini.WriteBool(kNowPlaying, QStringLiteral("On"), s.nowPlaying.on);
  ini.WriteString(kNowPlaying, QStringLiteral("Command"), s.nowPlaying.command);
}

// Returns false with a text in `error`, which may be null, when the mode cannot be set; nothing
// has been written by then. If the later save fails, the file keeps its new mode, and one that did
// not exist before stays behind empty.
bool SaveAirOutputSettings(const QString& path, const AirOutputSettings& settings, QString* error) {
  // The atomic save keeps the mode of the file it replaces: make that 0600 first (creating an
  // empty file when there is none yet).
  const QByteArray native = QFile::encodeName(path);
  // The mode given to open counts only when the file is created, so fchmod is needed for one that
  // exists. There is no O_TRUNC: the old contents must survive in case the save fails.
  const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0 || ::fchmod(fd, 0600) != 0) {
    if (fd >= 0) ::close(fd);
    if (error) *error = QStringLiteral("cannot protect \"%1\"").arg(path);
    return false;
  }
  ::close(fd);
  IniFile ini(path);
  WriteAirOutputSettings(ini, settings);
  return ini.Save(error);
}
