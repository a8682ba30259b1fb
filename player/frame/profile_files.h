#pragma once
// The small files that travel with the profiles: the profile menu ("Profile/*.prf"), the
// history file of recent playlists (the profile's path with ".hst") and "autoexec.ini".
// UI thread.
#include <QList>
#include <QString>
#include <QStringList>

// The items of "Загрузить профиль".
struct ProfileMenuItem {
  QString caption;  // the file name without its last four characters
  QString path;     // full path, given to LoadProfile
};

class ProfileMenuModel {
 public:
  static constexpr int kMaxProfiles = 50;

  // Lists the ".prf" files (extension in any case) of `folder`, sorted by name without regard
  // to case. Only the first 50 are kept: the menu holds 50 profiles.
  void Rebuild(const QString& folder);
  const QList<ProfileMenuItem>& Items() const { return items_; }
  // The submenu is enabled only when it has items.
  bool Enabled() const { return !items_.isEmpty(); }

 private:
  QList<ProfileMenuItem> items_;
};

// The recent playlists of a profile: one path per line, at most 9. Blank lines are skipped and
// lines past the ninth are dropped (the menu has nine items). False when the file is missing.
constexpr int kMaxHistoryLines = 9;
bool ReadHistoryFile(const QString& path, QStringList& lines);
// Writes at most nine paths (CR LF, station code page) atomically; false with `error` set.
bool WriteHistoryFile(const QString& path, const QStringList& lines, QString* error = nullptr);

// "autoexec.ini": true when a line is the word "startplaylist" alone (case ignored, blanks
// around it ignored).
bool AutoexecStartsPlaylist(const QString& path);
// The settings dialog's "Запускать плейлист": adds the line when `on` and it is absent, removes
// every such line when off; other lines are kept; the file is rewritten only when it changes.
// A missing file is created only when the line is to be added. False when the write fails.
bool SetAutoexecStartPlaylist(const QString& path, bool on, QString* error = nullptr);
