#pragma once
// What the application frame asks of the player's main window (TForm1). The frame owns the
// rules (settings files, profiles, start-up order, single instance, closing); the window owns
// the controls, lists and decks and carries out these requests. Every call comes on the UI
// thread.
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "player/frame/profile_data.h"
#include "player/frame/profile_files.h"

// What LoadProfile has worked out beside the profile's values.
struct ProfileApplyInfo {
  QString profilePath;                  // the file that was read
  bool fileExisted = false;
  // The folder for the explorer panel; none leaves the panel as it is.
  std::optional<QString> explorerFolder;
  MainWindowPlacement placement;        // from "FormWidth" / "FormHeight"
  QString scheduleFile;                 // load it after the schedule box is set
};

// The window's state that is saved beside its values, gathered at each save.
struct ProfileLiveState {
  bool windowMaximised = false;
  std::optional<int> gainBeforeMute;  // set while the Mute button is down
};

class PlayerFrameHost {
 public:
  virtual ~PlayerFrameHost() = default;

  // --- profiles ---------------------------------------------------------------------------
  // Fills `data` with the values the window holds now (fonts, colours, volume, column widths,
  // window size while not maximised, explorer folder, ...). Values of parts the window does not
  // have yet are left as they are: the frame keeps them from the last profile.
  virtual void GatherProfile(ProfileData& data, ProfileLiveState& live) = 0;
  // Applies a profile that has been read, in the order of the profile's sections. "ID_A" and
  // "ID_J" go in lower case to both views; the font to the main view and a copy to the second;
  // the placement to the window (maximised, or the normal rectangle); the schedule file is
  // loaded after the schedule box and its handler.
  virtual void ApplyProfile(const ProfileData& data, const ProfileApplyInfo& info) = 0;
  // The desktop's work area for centring the window.
  virtual QRect DesktopWorkArea() const = 0;
  // Saves the schedule of the profile (within the profile save).
  virtual void SaveSchedule(const QString& scheduleFile) = 0;
  // Restarts the database program in its hidden search role with `databaseFile`.
  virtual void RestartSearchDatabase(const QString& databaseFile) = 0;
  // Shows the items under "Загрузить профиль"; the submenu is enabled only when there are some.
  virtual void ShowProfileMenu(const QList<ProfileMenuItem>& items) = 0;
  // The recent-playlists items: the paths in order, for the history file; and the paths read
  // from a history file (items beyond them keep their state).
  virtual QStringList RecentPlaylists() const = 0;
  virtual void ApplyRecentPlaylists(const QStringList& paths) = 0;

  // --- playlists and playback ------------------------------------------------------------
  // Writes the active playlist in M3U form; false with `error` set.
  virtual bool WriteActivePlaylist(const QString& m3uPath, QString* error) = 0;
  // Loads the playlist saved beside the default profile into Main at start-up, without making
  // it Main's playlist file.
  virtual void RestoreMainPlaylist(const QString& m3uPath) = 0;
  // Verb "file": appends the file to Main as an ordinary row, recalculates the times, selects
  // the new last row and executes Play.
  virtual void AppendFileAndPlay(const QString& path) = 0;
  // Verb "list": opens the playlist as the playlist-open command does.
  virtual void OpenPlaylist(const QString& path) = 0;
  // autoexec "startplaylist": selects the first row of Main (when there is one) and plays.
  virtual void SelectFirstRowAndPlay() = 0;
  // Makes the main playlist the active one (before the exit save).
  virtual void MakeMainPlaylistActive() = 0;
  // Stops both main engines and the audio output at once, without a fade.
  virtual void StopPlaybackNow() = 0;

  // --- the window -------------------------------------------------------------------------
  // Restores the application from the tray and brings the main window to the front (what a
  // left click on the tray icon does).
  virtual void BringToFront() = 0;
  // The close box with "Close" 0: the close is refused and the application goes to the tray.
  virtual void MinimiseToTray() = 0;
  // First steps of closing: stop the main timer, close the debug window.
  virtual void PrepareToClose() = 0;
  // Closes the main window (the close handler then decides; the exit flag is already set).
  virtual void CloseMainWindow() = 0;
  // First show: called after the default profile is loaded (second output device, language
  // texts, playlist times), and at its end (decoder plug-ins, repaint).
  virtual void OnDefaultProfileLoaded() {}
  virtual void OnFirstShowDone() {}
  // Window messages the frame does not answer itself (UM_LOAD_TEMP_LIST, UM_SEARCH, ...).
  virtual int64_t HandleWindowMessage(uint32_t message, int64_t wParam, int64_t lParam) {
    (void)message, (void)wParam, (void)lParam;
    return 0;
  }
};
