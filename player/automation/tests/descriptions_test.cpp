// Track descriptions: their names, files and row marks, and the notepad's rules for loading and
// saving them, including the three ways the notepad used to lose text.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "common/testsupport/testsupport.h"
#include "common/util/atomic_file.h"
#include "player/automation/description_notepad.h"
#include "player/automation/description_store.h"
#include "player/playback/playlist_model.h"

namespace {

QByteArray Bytes(const QString& path) {
  QByteArray data;
  ReadWholeFile(path, data);
  return data;
}

void Touch(const QString& path, const QByteArray& data = "x") {
  QDir().mkpath(QFileInfo(path).absolutePath());
  ASSERT_TRUE(WriteFileAtomic(path, data));
}

TEST(DescriptionNames, FromTheAbsolutePath) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"/music/Rock/song.mp3", "_music_Rock_song.txt"},
      {"/music/Jazz/song.mp3", "_music_Jazz_song.txt"},  // same name, other folder
      {"/music/song", "_music_song.txt"},                // no extension
      {"/music/v1.2/song", "_music_v1.2_song.txt"},      // a dot in a folder is no extension
      {"/music/a.b.wav", "_music_a.b.txt"},
      {"/mnt/c:/x.ogg", "_mnt_c__x.txt"},
      {"/music/../music/./Ария.mp3", "_music_Ария.txt"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DescriptionFileName(QString::fromUtf8(c.path)), QString::fromUtf8(c.name)) << c.path;
}

TEST(DescriptionNames, LongNamesAreCutAndKeepTheirPathApart) {
  // 2-byte characters, so that 255 bytes fall inside one of them.
  const QString folder = QStringLiteral("/music/") + QString(120, QChar(0x0416)) + QLatin1Char('/');
  const QString a = folder + QStringLiteral("первая песня.mp3");
  const QString b = folder + QStringLiteral("вторая песня.mp3");
  const QString nameA = DescriptionFileName(a);
  const QString nameB = DescriptionFileName(b);
  EXPECT_NE(nameA, nameB);
  for (const QString& name : {nameA, nameB}) {
    const QByteArray bytes = name.toUtf8();
    EXPECT_LE(bytes.size(), 255);
    EXPECT_GE(bytes.size(), 254);  // cut no shorter than a whole character needs
    EXPECT_EQ(QString::fromUtf8(bytes).toUtf8(), bytes);  // no broken character
    EXPECT_EQ(name.at(name.size() - 9), QLatin1Char('~'));
    EXPECT_TRUE(name.startsWith(QStringLiteral("_music_ЖЖЖ")));
  }
  // Exactly at the limit: left whole.
  const QString fits = QStringLiteral("/") + QString(250, QLatin1Char('a')) + QStringLiteral(".mp3");
  EXPECT_EQ(DescriptionFileName(fits).toUtf8().size(), 255);
  EXPECT_TRUE(DescriptionFileName(fits).endsWith(QStringLiteral(".txt")));
}

class DescriptionFiles : public ::testing::Test {
 protected:
  QString Audio(const QString& relative) {
    const QString path = dir_.filePath(relative);
    Touch(path);
    return path;
  }
  QString Folder() const { return dir_.filePath(QStringLiteral("Txt")) + QLatin1Char('/'); }
  QTemporaryDir dir_;
};

TEST_F(DescriptionFiles, SameFileNameInTwoFoldersHasTwoDescriptions) {
  const QString rock = DescriptionFileFor(Audio(QStringLiteral("Rock/song.mp3")), Folder());
  const QString jazz = DescriptionFileFor(Audio(QStringLiteral("Jazz/song.mp3")), Folder());
  ASSERT_FALSE(rock.isEmpty());
  EXPECT_NE(rock, jazz);
  EXPECT_TRUE(rock.startsWith(Folder()));
  // A file that does not exist (or "line.in") has no description.
  EXPECT_EQ(DescriptionFileFor(dir_.filePath(QStringLiteral("gone.mp3")), Folder()), QString());
  EXPECT_EQ(DescriptionFileFor(QString(), Folder()), QString());
}

TEST_F(DescriptionFiles, LinesInCrLfAndBack) {
  const QString path = Folder() + QStringLiteral("new/a.txt");  // folders are made
  QString error;
  ASSERT_TRUE(WriteDescription(path, QStringLiteral("Первая\nвторая\n\nчетвёртая"), &error)) << error.toStdString();
  EXPECT_EQ(Bytes(path), QStringLiteral("Первая\r\nвторая\r\n\r\nчетвёртая\r\n").toUtf8());
  QString text;
  ASSERT_TRUE(ReadDescription(path, &text, &error));
  EXPECT_EQ(text, QStringLiteral("Первая\nвторая\n\nчетвёртая"));
  // A file made on Windows (or by hand) with bare line ends reads the same way.
  Touch(path, "one\rtwo\nthree");
  ASSERT_TRUE(ReadDescription(path, &text, &error));
  EXPECT_EQ(text, QStringLiteral("one\ntwo\nthree"));
  EXPECT_TRUE(DeleteDescription(path, &error));
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_TRUE(DeleteDescription(path, &error));  // already gone
}

TEST_F(DescriptionFiles, RowMarksLeaveBlockRowsAlone) {
  PlaylistModel list(PlaylistModel::Kind::Main);
  const QString with = Audio(QStringLiteral("with.mp3"));
  const QString without = Audio(QStringLiteral("without.mp3"));
  const QString gone = dir_.filePath(QStringLiteral("gone.mp3"));
  Touch(Folder() + DescriptionFileName(with));
  Touch(Folder() + DescriptionFileName(gone));  // a description left behind by a deleted file
  const struct {
    QString path;
    int32_t before;
    int32_t after;
  } rows[] = {
      {with, kImagePlain, kImageDescription},
      {without, kImageDescription, kImagePlain},  // its description was deleted
      {gone, kImagePlain, kImagePlain},
      {with, kImageBlockWaiting, kImageBlockWaiting},
      {with, kImageBlockPlayed, kImageBlockPlayed},
      {QStringLiteral("line.in"), kImagePlain, kImagePlain},
      {with, kImagePlain, kImagePlain},  // beyond the range marked
  };
  for (const auto& r : rows) {
    TVirtualItem row;
    row.text[kTextPath] = r.path;
    row.imageIndex = r.before;
    list.AppendRow(row);
  }
  const int count = list.Count();
  MarkDescriptionRows(list, -3, count - 2, Folder());
  for (int i = 0; i < count; ++i) EXPECT_EQ(list.Row(i).imageIndex, rows[i].after) << i;

  // A long range reads the folder once instead of looking for each name: the same marks.
  for (int i = 0; i < count; ++i) list.SetImageIndex(i, rows[i].before);
  TVirtualItem plain;
  plain.text[kTextPath] = without;
  constexpr int kAhead = 300;
  for (int i = 0; i < kAhead; ++i) list.InsertRow(0, plain);
  MarkDescriptionRows(list, 0, kAhead + count - 2, Folder());
  for (int i = 0; i < count; ++i) EXPECT_EQ(list.Row(kAhead + i).imageIndex, rows[i].after) << i;
  EXPECT_EQ(list.Row(0).imageIndex, kImagePlain);
  MarkDescriptionRows(list, 0, list.Count() + 5, Folder());
  EXPECT_EQ(list.Row(kAhead + count - 1).imageIndex, kImageDescription);
}

// The memo and window of the notepad.
class FakeNotepad : public NotepadHost {
 public:
  QString MemoText() const override { return text; }
  bool MemoModified() const override { return modified; }
  void SetMemoText(const QString& t) override {
    text = t;
    modified = false;
  }
  void MarkMemoSaved() override { modified = false; }
  void ShowNotepad(bool on) override { shown = on; }
  void RefreshVisibleRowMarks() override { ++markRefreshes; }
  void Type(const QString& t) {
    text = t;
    modified = true;
  }
  QString text;
  bool modified = false;
  bool shown = false;
  int markRefreshes = 0;
};

class NotepadTest : public DescriptionFiles {
 protected:
  void SetUp() override { notepad_.SetDontReadAutomatically(false); }
  QString Description(const QString& audioName, const QByteArray& text) {
    const QString path = DescriptionFileFor(Audio(audioName), Folder());
    if (!text.isNull()) Touch(path, text);
    return path;
  }
  FakeNotepad memo_;
  DescriptionNotepad notepad_{memo_};
  testsupport::CapturedMessages messages_;
};

TEST_F(NotepadTest, FollowsRowsAndSavesOnlyWhatWasChanged) {
  const QString a = Description(QStringLiteral("a.mp3"), "about a\r\n");
  const QString b = Description(QStringLiteral("b.mp3"), QByteArray());  // none yet
  notepad_.ShowDescription(a);
  EXPECT_TRUE(memo_.shown);
  EXPECT_EQ(memo_.text, QStringLiteral("about a"));
  EXPECT_EQ(memo_.markRefreshes, 1);

  // A row without a description clears and hides; what is typed then becomes its description.
  notepad_.ShowDescription(b);
  EXPECT_FALSE(memo_.shown);
  EXPECT_EQ(memo_.text, QString());
  EXPECT_EQ(Bytes(a), "about a\r\n");  // unchanged: not rewritten
  memo_.Type(QStringLiteral("about b"));
  notepad_.ShowDescription(a);
  EXPECT_EQ(Bytes(b), "about b\r\n");
  EXPECT_EQ(memo_.text, QStringLiteral("about a"));

  // Erasing the whole text and moving on deletes the description.
  memo_.Type(QString());
  notepad_.ShowDescription(b);
  EXPECT_FALSE(QFile::exists(a));
  EXPECT_EQ(memo_.text, QStringLiteral("about b"));

  // A row without a description path: nothing is loaded, nothing saved for it later.
  notepad_.ShowDescription(QString());
  EXPECT_FALSE(memo_.shown);
  memo_.Type(QStringLiteral("free notes"));
  notepad_.ShowDescription(b);
  EXPECT_EQ(Bytes(b), "about b\r\n");
  EXPECT_TRUE(messages_.messages.isEmpty());
}

TEST_F(NotepadTest, FailedWriteKeepsTheTextAndTheDescription) {
  const QString a = Description(QStringLiteral("a.mp3"), "old\r\n");
  const QString b = Description(QStringLiteral("b.mp3"), "about b\r\n");
  notepad_.ShowDescription(a);
  memo_.Type(QStringLiteral("new text"));
  // The description cannot be replaced: its place is taken by a folder.
  ASSERT_TRUE(QFile::remove(a));
  ASSERT_TRUE(QDir().mkdir(a));
  notepad_.ShowDescription(b);
  EXPECT_EQ(memo_.text, QStringLiteral("new text"));
  EXPECT_TRUE(memo_.modified);
  EXPECT_TRUE(memo_.shown);
  EXPECT_EQ(notepad_.CurrentPath(), a);
  ASSERT_EQ(messages_.messages.size(), 1);
  EXPECT_EQ(messages_.messages[0].caption, QStringLiteral("Player: Error"));
  EXPECT_TRUE(messages_.messages[0].text.contains(a));
  // Once it can be written, moving on saves it.
  ASSERT_TRUE(QDir().rmdir(a));
  notepad_.ShowDescription(b);
  EXPECT_EQ(Bytes(a), "new text\r\n");
  EXPECT_EQ(memo_.text, QStringLiteral("about b"));
}

TEST_F(NotepadTest, FailedLoadDeletesNothing) {
  // A description that exists but cannot be read (a link to a file whose reading fails, which
  // fails even for root).
  const QString a = Description(QStringLiteral("a.mp3"), QByteArray());
  const QString b = Description(QStringLiteral("b.mp3"), "about b\r\n");
  QDir().mkpath(Folder());
  ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), a));
  QString text, error;
  ASSERT_FALSE(ReadDescription(a, &text, &error));
  notepad_.ShowDescription(a);
  EXPECT_EQ(messages_.messages.size(), 1);
  EXPECT_EQ(memo_.text, QString());
  notepad_.ShowDescription(b);
  EXPECT_TRUE(QFileInfo(a).isSymLink());
  // Typing over the unreadable one does not replace it either.
  notepad_.ShowDescription(a);
  memo_.Type(QStringLiteral("typed"));
  notepad_.ShowDescription(b);
  EXPECT_TRUE(QFileInfo(a).isSymLink());
  EXPECT_EQ(Bytes(b), "about b\r\n");
}

TEST_F(NotepadTest, DontReadAutomaticallySavesFirstAndThenWritesNothing) {
  const QString a = Description(QStringLiteral("a.mp3"), "old\r\n");
  const QString b = Description(QStringLiteral("b.mp3"), "about b\r\n");
  notepad_.ShowDescription(a);
  memo_.Type(QStringLiteral("edited"));
  notepad_.SetDontReadAutomatically(true);
  EXPECT_EQ(Bytes(a), "edited\r\n");
  EXPECT_EQ(memo_.text, QStringLiteral("edited"));  // the memo stays as it is

  // Selecting rows leaves the notepad alone, and its text goes nowhere, also at closing.
  memo_.Type(QStringLiteral("free notes"));
  notepad_.ShowDescription(b);
  EXPECT_EQ(memo_.text, QStringLiteral("free notes"));
  EXPECT_TRUE(notepad_.SavePending());
  EXPECT_EQ(Bytes(a), "edited\r\n");
  EXPECT_EQ(Bytes(b), "about b\r\n");
}

TEST_F(NotepadTest, ClosingSavesTheMemo) {
  const QString a = Description(QStringLiteral("a.mp3"), "old\r\n");
  notepad_.ShowDescription(a);
  EXPECT_TRUE(notepad_.SavePending());  // unchanged: nothing written
  EXPECT_EQ(Bytes(a), "old\r\n");
  memo_.Type(QStringLiteral("last words"));
  EXPECT_TRUE(notepad_.SavePending());
  EXPECT_EQ(Bytes(a), "last words\r\n");
  EXPECT_FALSE(memo_.modified);
}

}  // namespace
