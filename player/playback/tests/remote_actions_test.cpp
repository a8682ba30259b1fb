// What `valmora player` does to the playback side, on the offline device in simulated time: the
// status (the row on air, the next row without taking its mark), the transport rules and loading
// a list into Main.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include "common/audio/audio_device.h"
#include "common/ipc/protocol.h"
#include "common/testsupport/testsupport.h"
#include "common/util/m3u.h"
#include "player/playback/playback_profile.h"
#include "player/playback/playlist_editor.h"
#include "player/playback/remote_actions.h"
#include "player/playback/row_factory.h"
#include "player/playback/sequencer.h"

namespace {

// Runs the sequencer, a Main list and the remote functions in one process. The fixture writes
// short tone files and starts the sequencer on the offline device; tests fill the list, call the
// remote functions and compare their answers with the marks in the list and the state of the deck.
// Playback moves on only when Advance renders sound, so checks made between two calls see no time
// pass.
constexpr int kRate = 44100;

class RemoteActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt allows one application object per process, and another test may have made it already. Qt
    // keeps references to argc and argv, so they are static and outlive this call.
    if (!QCoreApplication::instance()) {
      static int argc = 1;
      static char name[] = "test_playback";
      static char* argv[] = {name, nullptr};
      new QCoreApplication(argc, argv);  // lives to the end of the run
    }
    // Set before InitDevices, so that the devices are opened for offline rendering.
    audio::SetOfflineRendering(true);
    seq_ = std::make_unique<PlaybackSequencer>(main_);
    seq_->InitDevices(1, false, SilenceThresholdFromSetting(50));
    for (const char* name : {"Lena Vale - Harbour Lights", "Northern Echo - Open Road", "Third - Song"})
      tracks_ << Tone(QString::fromUtf8(name));
  }
  void TearDown() override {
    // The sequencer owns the decks, so it is destroyed before the audio layer is freed.
    seq_.reset();
    audio::FreeAll();
  }

  // The WAV carries no tag, so its row takes the file name as title; that is how "Lena Vale -
  // Harbour Lights" gets into the status.
  QString Tone(const QString& name, double seconds = 3.0) {
    const QString path = station_.Path("Temp/" + name + ".wav");
    // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(testsupport::WriteWav(path, testsupport::MakeTone({{seconds, 440, 0.3}}, kRate, 2), kRate, 2));
    return path;
  }
  QString List(const QString& name, const QStringList& paths) {
    QList<M3uEntry> entries;
    for (const QString& p : paths) entries << M3uEntry{p, 3, QFileInfo(p).completeBaseName(), true};
    const QString path = station_.Path(name);
    // The file closes when it goes out of scope, so its bytes are written out before a caller
    // loads the list.
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(M3uToBytes(entries));
    return path;
  }
  void Advance(int ms) {
    // One step is 50 ms: 44100 / 20 = 2205 frames, two floats each. The decks are ticked after
    // every step, and a time that is no multiple of 50 is rounded up.
    std::vector<float> block(kRate / 20 * 2);
    for (int t = 0; t < ms; t += 50) {
      audio::Render(kRate / 20, block.data());
      seq_->TickDecks();
    }
  }
  void AddAll() {
    for (const QString& t : tracks_) main_.AppendRow(MakeFileRow(t));
    main_.Renumber(QStringLiteral("Треков"));
  }
  void PlayRow(int index) {
    main_.SelectOnly(index);
    seq_->PlaySelected();
  }
  QJsonObject Status() { return QJsonDocument::fromJson(PlayerStatusJson(*seq_, {})).object(); }
  QStringList Paths() const {
    QStringList paths;
    for (const TVirtualItem& row : main_.Rows()) paths << row.Path();
    return paths;
  }

  testsupport::TempStation station_;
  // The editor and the sequencer are built on the lists, so the lists are declared first and
  // destroyed last.
  PlaylistModel main_{PlaylistModel::Kind::Main};
  PlaylistModel temp_{PlaylistModel::Kind::Temp};
  PlaylistEditor editor_{main_, temp_};
  std::unique_ptr<PlaybackSequencer> seq_;
  QStringList tracks_;
};

TEST_F(RemoteActionsTest, StatusShowsTheRowOnAirAndTheNextOneWithoutTakingItsMark) {
  QJsonObject status = Status();
  EXPECT_TRUE(status["on_air"].isNull());
  EXPECT_TRUE(status["next"].isNull());
  EXPECT_EQ(status["state"].toObject()["current"].toString(), "stop");

  AddAll();
  PlayRow(0);
  Advance(1000);
  status = Status();
  const QJsonObject onAir = status["on_air"].toObject();
  EXPECT_EQ(onAir["index"].toInt(), 0);
  EXPECT_EQ(onAir["title"].toString(), "Lena Vale - Harbour Lights");
  EXPECT_EQ(onAir["file"].toString(), tracks_[0]);
  EXPECT_EQ(onAir["kind"].toString(), "music");
  EXPECT_EQ(onAir["length_ms"].toInt(), 3000);
  // The position may be off by some block lengths, but the remaining time must match it exactly,
  // as both come from the same status.
  EXPECT_NEAR(onAir["position_ms"].toInt(), 1000, 150);
  EXPECT_EQ(onAir["remaining_ms"].toInt(), 3000 - onAir["position_ms"].toInt());
  EXPECT_EQ(status["state"].toObject()["current"].toString(), "play");
  EXPECT_EQ(status["main_rows"].toInt(), 3);
  EXPECT_EQ(status["next"].toObject()["index"].toInt(), 1);

  // A next-row mark shows as the next row and stays for the sequencer.
  main_.SetNext(2);
  // The mark wins over the row that follows in order, which was 1 just above.
  EXPECT_EQ(Status()["next"].toObject()["index"].toInt(), 2);
  EXPECT_EQ(main_.NextMark(), 2);
  // Taken off again so that the mark does not decide the random step below.
  main_.SetNext(-1);

  // Random play: the row shown is the one the next step starts, and asking twice moves nothing.
  seq_->SetRandomPlay(true);
  seq_->Random().Rebuild(main_.Count());
  const int shown = Status()["next"].toObject()["index"].toInt();
  EXPECT_EQ(Status()["next"].toObject()["index"].toInt(), shown);
  EXPECT_EQ(seq_->NextIndex(1), shown);
  seq_->SetRandomPlay(false);

  // At the last row: none, or the first with Repeat playlist.
  PlayRow(2);
  EXPECT_TRUE(Status()["next"].isNull());
  // The last row, 2, is on air, so the next one wraps round to 0.
  seq_->SetRepeatPlaylist(true);
  EXPECT_EQ(Status()["next"].toObject()["index"].toInt(), 0);
}

TEST_F(RemoteActionsTest, TransportFollowsTheButtonsRules) {
  AddAll();
  QString message;
  // Nothing on air: Next and Previous do not act; Play without a selection says so.
  EXPECT_FALSE(RunTransportAction(*seq_, kTransportNext, &message));
  EXPECT_EQ(message, "nothing is playing");
  EXPECT_FALSE(RunTransportAction(*seq_, kTransportPrevious, &message));
  main_.ClearSelection();
  // True here does not mean that a track started: the message tells why nothing plays, and the
  // playing index stays at -1.
  EXPECT_TRUE(RunTransportAction(*seq_, kTransportPlay, &message));
  EXPECT_FALSE(message.isEmpty());
  EXPECT_EQ(main_.PlayingIndex(), -1);

  main_.SelectOnly(1);
  EXPECT_TRUE(RunTransportAction(*seq_, kTransportPlay, &message));
  // A successful action also clears the text left by the one before.
  EXPECT_TRUE(message.isEmpty());
  EXPECT_EQ(main_.PlayingIndex(), 1);
  EXPECT_TRUE(RunTransportAction(*seq_, kTransportNext, &message));
  EXPECT_EQ(main_.PlayingIndex(), 2);
  EXPECT_TRUE(RunTransportAction(*seq_, kTransportPrevious, &message));
  EXPECT_EQ(main_.PlayingIndex(), 1);
  EXPECT_TRUE(RunTransportAction(*seq_, kTransportPause, &message));
  EXPECT_EQ(seq_->Current().state, kStatePause);
  // Pause is a toggle: the second call resumes the track.
  EXPECT_TRUE(RunTransportAction(*seq_, kTransportPause, &message));
  EXPECT_EQ(seq_->Current().state, kStatePlay);

  // The lock refuses every action and leaves the air alone.
  seq_->SetBlockOverlay(true);
  for (int64_t action : {kTransportPlay, kTransportStop, kTransportPause, kTransportNext, kTransportPrevious}) {
    EXPECT_FALSE(RunTransportAction(*seq_, action, &message)) << action;
    EXPECT_TRUE(message.contains("locked"));
  }
  // Five refused actions later the same row is still playing, so none of them acted before it was
  // refused.
  EXPECT_EQ(main_.PlayingIndex(), 1);
  EXPECT_EQ(seq_->Current().state, kStatePlay);
  seq_->SetBlockOverlay(false);

  // Stop: the first press fades, the second stops at once.
  seq_->Crossfade().entry[kKindMusic].fadePoint = 2;
  seq_->Crossfade().entry[kKindMusic].fadeOn = true;
  main_.SelectOnly(0);
  ASSERT_TRUE(RunTransportAction(*seq_, kTransportPlay, &message));
  EXPECT_TRUE(RunTransportAction(*seq_, kTransportStop, &message));
  // The mark goes at the first press although the deck still sounds, so an index of -1 does not
  // mean silence.
  EXPECT_EQ(main_.PlayingIndex(), -1);
  EXPECT_EQ(seq_->Current().state, kStatePlay);  // fading
  // No time is rendered between the two presses, so it is this one that ends the sound and not the
  // fade running out.
  EXPECT_TRUE(RunTransportAction(*seq_, kTransportStop, &message));
  EXPECT_EQ(seq_->Current().state, kStateStop);
}

TEST_F(RemoteActionsTest, LoadReplacesOrAppendsOnlyWhatCanBeRead) {
  AddAll();
  PlayRow(0);
  QString message;
  const QStringList before = Paths();
  // -1 reports a failure. The flag false asks for a replacement, so the rows compared below also
  // show that the old list is not cleared before the new one has been read.
  EXPECT_EQ(LoadListIntoMain(editor_, *seq_, station_.Path("missing.m3u"), false, &message), -1);
  EXPECT_TRUE(message.contains("missing.m3u"));
  EXPECT_EQ(LoadListIntoMain(editor_, *seq_, tracks_[0], false, &message), -1);  // not a playlist
  EXPECT_EQ(Paths(), before);
  EXPECT_EQ(main_.PlayingIndex(), 0);

  const QString morning = Tone("Morning - One"), second = Tone("Morning - Two");
  const QString list = List("morning.m3u", {morning, second});
  // With true the rows are appended. The result counts the rows loaded, 2, not the 5 now in the
  // list.
  EXPECT_EQ(LoadListIntoMain(editor_, *seq_, list, true, &message), 2);
  EXPECT_EQ(Paths(), before + QStringList({morning, second}));
  EXPECT_EQ(main_.PlayingIndex(), 0);

  // Replacing while a track is on air: the new list follows that track from its first row.
  EXPECT_EQ(LoadListIntoMain(editor_, *seq_, list, false, &message), 2);
  EXPECT_EQ(Paths(), (QStringList{morning, second}));
  EXPECT_EQ(main_.FirstSelected(), 0);
  // The track on air no longer has a row, so the next mark is what leads playback into the new
  // list.
  EXPECT_EQ(main_.NextMark(), 0);
  // The old track lasts 3 seconds and none of it has been rendered yet, so 3.5 seconds pass its
  // end and reach into the first new row. Index 0 now means that row.
  Advance(3500);
  EXPECT_EQ(main_.PlayingIndex(), 0);
  EXPECT_EQ(seq_->Current().state, kStatePlay);
}

}  // namespace
