// Arbitrary bytes as a profile file, a history file and the command-line block's contents, read
// as the player reads them at start-up and written back.
#include <QByteArray>
#include <QTemporaryFile>
#include <cstddef>
#include <cstdint>

#include "common/settings/ini_file.h"
#include "player/frame/profile_data.h"
#include "player/frame/profile_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  IniFile file;
  file.FromBytes(bytes);
  ProfileData profile = DefaultProfile("/station/");
  ReadProfileData(file, profile, {"/station/", true, true});
  IniFile out;
  WriteProfileData(out, profile, {size % 2 == 0, std::nullopt, true});
  (void)out.ToBytes();
  (void)PlacementFromProfile(profile.formWidth, profile.formHeight, QRect(0, 0, 1920, 1080));

  QTemporaryFile history;
  if (history.open()) {
    history.write(bytes);
    history.flush();
    QStringList lines;
    if (ReadHistoryFile(history.fileName(), lines) && lines.size() > kMaxHistoryLines) __builtin_trap();
  }
  return 0;
}
