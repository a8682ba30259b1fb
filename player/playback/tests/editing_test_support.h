#pragma once
// Fixtures of the editing tests: a station folder, tone files with an ID3v1 tag, a host that
// answers the dialogs as the test says and records what the window would show.
#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>

#include "common/testsupport/testsupport.h"
#include "player/playback/playlist_editor.h"

namespace editing_test {

void EnsureApp();

// The 128-byte ID3v1 tag with these texts (genre byte 12 "Other").
QByteArray Id3v1(const QByteArray& title, const QByteArray& artist, uint8_t genre = 12);
// A short stereo tone (`seconds`) as WAV, with an ID3v1 tag when artist or title is given.
void WriteTaggedWav(const QString& path, double seconds, const QByteArray& artist = {}, const QByteArray& title = {});
// A short MP3 (encoded once per run by lame, then copied) with the ID3v1 tag; false without lame.
bool WriteTaggedMp3(const QString& path, const QByteArray& artist, const QByteArray& title);
void WriteFile(const QString& path, const QByteArray& bytes);
QByteArray ReadFile(const QString& path);

QStringList Names(const PlaylistModel& list);
QStringList Paths(const PlaylistModel& list);
TVirtualItem Row(const QString& name, const QString& path, const QString& duration = QStringLiteral("03:00"));

class FakeHost : public PlaylistEditorHost {
 public:
  // Dialog answers, taken in order (empty: cancelled).
  std::deque<QString> openChoices, saveChoices, folderChoices;
  QStringList filesToAdd;
  std::optional<QString> textAnswer;
  SaveAnswer saveAnswer = SaveAnswer::No;
  // The progress window: cancel once this many steps have been shown (-1 never).
  int cancelAfterSteps = -1;
  std::function<void()> onStep;

  QString title;
  QStringList recent;
  QList<int> positions;  // bar positions shown (not the -1 steps)
  QStringList details;   // every detail line shown
  QStringList progressCaptions;
  int steps = 0;
  int tagRefreshes = 0;
  int locks = 0;
  bool progressVisible = false;
  QString summary;

  QString ChoosePlaylistToOpen(const QString&) override { return Take(openChoices); }
  QString ChoosePlaylistToSave(const QString&) override { return Take(saveChoices); }
  QString ChooseFolder(const QString&) override { return Take(folderChoices); }
  QStringList ChooseFilesToAdd() override { return filesToAdd; }
  std::optional<QString> AskText(const QString&, const QString&, const QString&) override { return textAnswer; }
  SaveAnswer AskSaveCurrent(const QString&) override { return saveAnswer; }
  void ProgressShow(const QString& caption) override;
  void ProgressStep(int position, const QString& detail) override;
  void ProgressHide() override { progressVisible = false; }
  bool ProgressCancelled() override { return cancelled_; }
  void ListRenumbered(PlaylistModel&, const QString& s) override { summary = s; }
  void TitleChanged(const QString& t) override { title = t; }
  void RecentChanged(const QStringList& captions) override { recent = captions; }
  void RefreshTagPage() override { ++tagRefreshes; }
  void LockForDrop(bool locked) override { locks += locked ? 1 : 0; }

 private:
  static QString Take(std::deque<QString>& q);
  bool cancelled_ = false;
};

}  // namespace editing_test
