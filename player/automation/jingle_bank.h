#pragma once
// The jingles of the player: nine slots the operator fires by hand (menu, toolbar, digit keys)
// plus the hidden slot 0 for auditioning from the jingle list, the jingle volume and the music
// level while jingles play, and every open player window's logic (JinglePlayer), including the
// schedule's windows that play files over the air. The bank owns the players; the windows that
// show them are created on Opened and go on Closing. One 50 ms tick drives every open player.
// UI thread only.
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "player/automation/jingle_player.h"
#include "player/automation/music_level.h"

class QTimer;

constexpr int kJingleSlotCount = 9;

// The marker of the jingles' report lines.
extern const QString kJingleReportMarker;     // "[Jingle] "
extern const QString kAboveAirReportMarker;   // "[Above air] "

class JingleBank : public QObject {
  Q_OBJECT
 public:
  explicit JingleBank(MusicLevelControl& music, QObject* parent = nullptr);
  ~JingleBank() override;

  // --- slots and settings ---------------------------------------------------------------
  // Slots 0..9 (0 is the hidden audition slot); "" is an empty slot.
  const QString& Slot(int slot) const;
  void SetSlot(int slot, const QString& path);
  // Slots 1..9 (the profile's "Jingles" section, the jingle list's rows).
  std::array<QString, kJingleSlotCount> Slots() const;
  void SetSlots(const std::array<QString, kJingleSlotCount>& paths);

  int JingleVolume() const { return jingleVolume_; }  // "JinglVolume"
  void SetJingleVolume(int volume);
  int MusicLevelWhilePlaying() const { return jVol_; }  // "JVol"
  void SetMusicLevelWhilePlaying(int level);

  void SetOutput(const JingleOutput& output) { output_ = output; }
  const JingleOutput& Output() const { return output_; }
  // One line of the play report for each jingle and each file played over the air.
  void SetReport(std::function<void(const QString&)> report) { report_ = std::move(report); }

  // --- playing --------------------------------------------------------------------------
  // PlayJingl: a player for the slot's file (relative paths from the program folder), shown at
  // once. nullptr for an empty slot or a slot out of range.
  JinglePlayer* PlayJingl(int slot);
  // A schedule window: `file` over the air with the music at `level`.
  JinglePlayer* PlayAboveAir(const QString& file, int level, const QString& caption);
  // The players' 50 ms tick: progress, and every player whose file ended is closed.
  void Tick();
  void StartTimer();
  // Cancel, Esc: closes the player's window and frees its deck.
  void Close(JinglePlayer* player);
  // Before the player shuts down: every window closed, every deck freed.
  void CloseAll();
  int OpenCount() const { return static_cast<int>(players_.size()); }
  const std::vector<std::unique_ptr<JinglePlayer>>& Players() const { return players_; }

 signals:
  void Opened(JinglePlayer* player);
  // The player is about to be freed: its window must go now.
  void Closing(JinglePlayer* player);
  // The players moved on (their windows refresh).
  void Ticked();
  // A jingle window's slider changed the jingle volume.
  void JingleVolumeChanged(int volume);

 private:
  JinglePlayer* Open(std::unique_ptr<JinglePlayer> player, int volume);

  MusicLevelControl& music_;
  std::array<QString, kJingleSlotCount + 1> slots_;
  int jingleVolume_ = 100;
  int jVol_ = 100;
  JingleOutput output_;
  std::function<void(const QString&)> report_;
  std::vector<std::unique_ptr<JinglePlayer>> players_;
  std::unique_ptr<QTimer> timer_;
};

// --- texts of the menu items and toolbar buttons ----------------------------------------------

// The hint of a jingle button: `pattern` (the first jingle button's hint + ": %s") filled with
// the file name without folder and extension; "" for an empty slot.
QString JingleHint(const QString& pattern, const QString& path);
// The caption of a jingle menu item: the slot number, a space and the full path.
QString JingleMenuCaption(int slot, const QString& path);

// --- the ".lst" file ------------------------------------------------------------------------------

// Nine lines in slot order, CR LF, station code page, an empty line for an empty slot; written
// atomically (a failed save keeps the old file and gives the reason).
bool SaveJingleList(const QString& path, const std::array<QString, kJingleSlotCount>& rows, QString* error = nullptr);
// The nine rows of a file; lines past the ninth are ignored, missing ones are empty. False with
// `error` when the file cannot be read.
bool LoadJingleList(const QString& path, std::array<QString, kJingleSlotCount>& rows, QString* error = nullptr);
std::array<QString, kJingleSlotCount> JingleListFromBytes(const QByteArray& bytes);
