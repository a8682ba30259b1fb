/*
 * Turns a slot's path or a scheduled file into a running JinglePlayer and keeps it until it ends.
 * PlayJingl and PlayAboveAir build the player and pass it to Open, which stores it, starts it,
 * reports the result and emits Opened. Tick then advances the players and hands those that ended
 * to Close, which CloseAll and the destructor use too. The functions at the end build the slot
 * texts and convert the slot rows to and from the list file.
 */
#include "player/automation/jingle_bank.h"

#include <QTimer>
#include <algorithm>

#include "common/engine/audio_engine.h"
#include "common/platform/program_folder.h"
#include "common/util/atomic_file.h"
#include "common/util/codepage.h"
#include "common/util/utilities.h"

const QString kJingleReportMarker = QStringLiteral("[Jingle] ");
const QString kAboveAirReportMarker = QStringLiteral("[Above air] ");

JingleBank::JingleBank(MusicLevelControl& music, QObject* parent) : QObject(parent), music_(music) {}

// Closing a player lets go of its hold on music_, so the MusicLevelControl must outlive the bank.
JingleBank::~JingleBank() { CloseAll(); }

// Returns a reference, so an out-of-range slot gets a static empty string that outlives the call.
const QString& JingleBank::Slot(int slot) const {
  static const QString kNone;
  return slot >= 0 && slot <= kJingleSlotCount ? slots_[static_cast<size_t>(slot)] : kNone;
}

void JingleBank::SetSlot(int slot, const QString& path) {
  if (slot >= 0 && slot <= kJingleSlotCount) slots_[static_cast<size_t>(slot)] = path;
}

std::array<QString, kJingleSlotCount> JingleBank::Slots() const {
  std::array<QString, kJingleSlotCount> paths;
  // Row i is slot i + 1: rows[0] is slot 1 and rows[8] is slot 9, so the audition slot stays out.
  for (int i = 0; i < kJingleSlotCount; ++i) paths[static_cast<size_t>(i)] = slots_[static_cast<size_t>(i + 1)];
  return paths;
}

void JingleBank::SetSlots(const std::array<QString, kJingleSlotCount>& paths) {
  for (int i = 0; i < kJingleSlotCount; ++i) slots_[static_cast<size_t>(i + 1)] = paths[static_cast<size_t>(i)];
}

// Stores and announces the volume without touching the open players; PlayJingl reads it for the
// next jingle.
void JingleBank::SetJingleVolume(int volume) {
  jingleVolume_ = std::clamp(volume, 0, 100);
  emit JingleVolumeChanged(jingleVolume_);
}

void JingleBank::SetMusicLevelWhilePlaying(int level) { jVol_ = std::clamp(level, 0, 100); }

JinglePlayer* JingleBank::PlayJingl(int slot) {
  const QString& path = Slot(slot);
  if (path.isEmpty()) return nullptr;
  const QString file = StationFilePath(path);
  return Open(std::make_unique<JinglePlayer>(JingleKind::Jingle, file, QStringLiteral("Jingle"), music_, jVol_, output_),
              jingleVolume_);
}

JinglePlayer* JingleBank::PlayAboveAir(const QString& file, int level, const QString& caption) {
  return Open(std::make_unique<JinglePlayer>(JingleKind::Schedule, file, caption, music_, level, output_), -1);
}

JinglePlayer* JingleBank::Open(std::unique_ptr<JinglePlayer> player, int volume) {
  // Taken before the move empties `player`; the object itself stays put when the vector grows.
  JinglePlayer* p = player.get();
  players_.push_back(std::move(player));
  const QString& marker = p->Kind() == JingleKind::Jingle ? kJingleReportMarker : kAboveAirReportMarker;
  // The player is already in players_ here, so one that fails to start is still owned and is
  // closed by the next Tick.
  if (p->Start(volume)) {
    if (report_) report_(marker + p->File());
  } else if (report_) {
    // It closes at its first tick, as the window of a file that cannot be played does.
    report_(marker + QStringLiteral("Unable to play! Error code =  %1. %2").arg(p->LastError()).arg(p->File()));
  }
  emit Opened(p);
  return p;
}

void JingleBank::Tick() {
  // Collected first: closing a player removes it from the list.
  std::vector<JinglePlayer*> ended;
  for (const auto& p : players_)
    if (!p->Tick()) ended.push_back(p.get());
  for (JinglePlayer* p : ended) Close(p);
  emit Ticked();
}

void JingleBank::StartTimer() {
  // A second call keeps the running timer, so the players are not ticked twice per interval.
  if (timer_) return;
  timer_ = std::make_unique<QTimer>();
  timer_->setInterval(50);
  timer_->callOnTimeout([this] { Tick(); });
  timer_->start();
}

void JingleBank::Close(JinglePlayer* player) {
  // The pointer is only compared, not followed, so one that is no longer in the list is ignored.
  const auto it = std::find_if(players_.begin(), players_.end(), [player](const auto& p) { return p.get() == player; });
  if (it == players_.end()) return;
  // Out of the list before Closing is emitted: a handler sees the reduced OpenCount, and a nested
  // Close of the same player returns early. The object lives until this function ends.
  std::unique_ptr<JinglePlayer> owned = std::move(*it);
  players_.erase(it);
  emit Closing(owned.get());
  owned->Close();
}

void JingleBank::CloseAll() {
  while (!players_.empty()) Close(players_.back().get());
}

// --- texts --------------------------------------------------------------------------------------

QString JingleHint(const QString& pattern, const QString& path) {
  if (path.isEmpty()) return QString();
  // Only the pattern's own last "%s" takes the title: a "%" of the translated hint stays text.
  const qsizetype at = pattern.lastIndexOf(QLatin1String("%s"));
  // A pattern without "%s" is returned unchanged, without the title.
  if (at < 0) return pattern;
  // The + 2 skips the "%s" itself: "Play: %s" with "news.mp3" gives "Play: news".
  return pattern.left(at) + FileTitle(path) + pattern.mid(at + 2);
}

QString JingleMenuCaption(int slot, const QString& path) { return QString::number(slot) + QLatin1Char(' ') + path; }

// --- file ---------------------------------------------------------------------------------------

bool SaveJingleList(const QString& path, const std::array<QString, kJingleSlotCount>& rows, QString* error) {
  QByteArray bytes;
  for (const QString& row : rows) bytes += codepage::FromUnicode(row) + "\r\n";
  return WriteFileAtomic(path, bytes, error);
}

std::array<QString, kJingleSlotCount> JingleListFromBytes(const QByteArray& bytes) {
  std::array<QString, kJingleSlotCount> rows;
  // The CR LF after the last row leaves one extra empty piece, which the limit of nine rows drops.
  const QList<QByteArray> lines = bytes.split('\n');
  for (int i = 0; i < kJingleSlotCount && i < lines.size(); ++i) {
    QByteArray line = lines[i];
    // Only a CR at the end is cut, so files with bare LF line ends load as well.
    if (line.endsWith('\r')) line.chop(1);
    rows[static_cast<size_t>(i)] = codepage::ToUnicode(line);
  }
  return rows;
}

bool LoadJingleList(const QString& path, std::array<QString, kJingleSlotCount>& rows, QString* error) {
  QByteArray bytes;
  // On failure `rows` keeps what the caller had in it.
  if (!ReadWholeFile(path, bytes)) {
    if (error) *error = QStringLiteral("cannot read \"%1\"").arg(path);
    return false;
  }
  rows = JingleListFromBytes(bytes);
  return true;
}
