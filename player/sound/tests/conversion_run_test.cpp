// A conversion run: the progress protocol with a stand-in helper (captions, termination, files
// that cannot start), then the real helper with lame, oggenc, flac and opusenc: lengths and tags
// of the results, hostile file names, an encoder that exits 1, and a stop during the second file.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/audio/audio_stream.h"
#include "common/tags/file_info.h"
#include "common/testsupport/testsupport.h"
#include "player/sound/conversion_run.h"
#include "player/sound/encoder_presets.h"

namespace {

// Makes the one application object that a process may have, unless there is one already.
void EnsureApp() {
  if (QCoreApplication::instance()) return;
  // QCoreApplication keeps referring to argc and argv after its constructor returns, so both must
  // live as long as it does. The object is never deleted and serves all later tests.
  static int argc = 1;
  static char name[] = "test_conversion";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
}

// ---- the protocol, with a stand-in helper ----

class RunProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureApp(); }
  // Builds a run whose launcher starts no process: it notes the file name and reports success or
  // failure. Tests then play the helper's part through HandleMessage, so no event loop is needed.
  std::unique_ptr<ConversionRun> MakeRun(const QStringList& files) {
    auto run = std::make_unique<ConversionRun>(files, [this] {
      return ConversionRun::Settings{station_.Path("Out"), "mp3", "lame %i %o", "MP3"};
    });
    run->SetLauncher([this](uint32_t, const EncoderJob& job, QString* error) {
      // Noted before the refusal below, so started_ lists attempts to start and includes
      // broken.wav.
      started_ << QFileInfo(job.source).fileName();
      if (job.source.endsWith("broken.wav")) {
        *error = "cannot start";
        return false;
      }
      return true;
    });
    return run;
  }
  testsupport::TempStation station_;
  QStringList started_;
};

// Message 0 sets the bar's maximum, 1 its position, and 2 ends the current file with a result,
// where 0 means success.
TEST_F(RunProtocolTest, ThreeRowsRunThreeHelpersCountingInTheCaption) {
  auto run = MakeRun({"/m/a.wav", "/m/b.wav", "/m/c.wav"});
  QStringList captions;
  run->Begin();
  captions << run->Caption();
  EXPECT_EQ(run->PresetLabel(), "MP3");
  // The maximum before the helper has sent its own; message 0 then raises it to 100.
  EXPECT_EQ(run->BarMaximum(), 10);
  // The return value is the answer to the helper; 0 lets it go on.
  EXPECT_EQ(run->HandleMessage(0, 100), 0);
  EXPECT_EQ(run->HandleMessage(1, 40), 0);
  EXPECT_EQ(run->BarMaximum(), 100);
  EXPECT_EQ(run->BarPosition(), 40);
  // The end of a file starts the next one within the same call, so the caption can be read
  // straight afterwards.
  run->HandleMessage(2, 0);
  captions << run->Caption();
  run->HandleMessage(2, 0);
  captions << run->Caption();
  // Two of the three files have ended here; only the end of the last one closes the run.
  EXPECT_FALSE(run->Closed());
  run->HandleMessage(2, 0);
  EXPECT_TRUE(run->Closed());
  EXPECT_EQ(captions, QStringList({"Encoding file 1 of 3...", "Encoding file 2 of 3...", "Encoding file 3 of 3..."}));
  EXPECT_EQ(started_, QStringList({"a.wav", "b.wav", "c.wav"}));
  EXPECT_TRUE(run->Failures().isEmpty());
}

TEST_F(RunProtocolTest, ClosingDuringFileTwoStopsItAndFileThreeNeverStarts) {
  auto run = MakeRun({"/m/a.wav", "/m/b.wav", "/m/c.wav"});
  run->Begin();
  run->HandleMessage(2, 0);  // file 2 runs
  run->RequestTermination();
  EXPECT_EQ(run->Caption(), "Encoding file 2 of 3... [terminating]");
  EXPECT_FALSE(run->Closed());  // hidden only, still answering
  // The answer 1 is how a helper learns that it should stop. It comes with the next progress
  // report after the request.
  EXPECT_EQ(run->HandleMessage(1, 5), 1);
  // Finished is already true while Closed is still false: the run waits for the helper's last
  // message.
  EXPECT_TRUE(run->Finished());
  run->HandleMessage(2, static_cast<int>(EncoderResult::Stopped));
  EXPECT_TRUE(run->Closed());
  EXPECT_EQ(started_, QStringList({"a.wav", "b.wav"}));
  // Only b.wav counts as a failure. c.wav was never started, so it is not listed.
  ASSERT_EQ(run->Failures().size(), 1);
  EXPECT_EQ(run->Failures()[0].reason, "stopped");
}

TEST_F(RunProtocolTest, FilesThatFailAreListedAndTheRunGoesOn) {
  // This source already lies in the output folder with the output's extension, so its result would
  // have the very same path.
  const QString source = station_.Path("Out/same.mp3");
  QDir().mkpath(station_.Path("Out"));
  // The temporary QFile closes at the end of the statement, leaving an empty file on disk.
  QFile(source).open(QIODevice::WriteOnly);
  // a.wav and a.flac share a base name, so both ask for a.mp3.
  auto run = MakeRun({"/m/broken.wav", source, "/m/a.wav", "/m/a.flac"});
  run->Begin();  // broken.wav cannot start, same.mp3 would overwrite itself: a.wav starts
  // Files that could not start still count, so a.wav is number 3 although it is the first one
  // running.
  EXPECT_EQ(run->CurrentNumber(), 3);
  // same.mp3 is missing here because it was refused before the launcher was called.
  EXPECT_EQ(started_, QStringList({"broken.wav", "a.wav"}));
  // Ends a.wav with an error, which starts a.flac; the next message ends that one successfully.
  run->HandleMessage(2, static_cast<int>(EncoderResult::EncoderFailed));
  run->HandleMessage(2, 0);
  EXPECT_TRUE(run->Closed());
  ASSERT_EQ(run->Failures().size(), 3);
  EXPECT_EQ(run->Failures()[0].reason, "cannot start");
  EXPECT_EQ(run->Failures()[1].reason, "the output would overwrite the source");
  EXPECT_EQ(run->Failures()[2].reason, "the encoder failed");
  // a.flac was named after the failed a.wav's output was given back.
  EXPECT_EQ(run->Outputs(), QStringList({station_.Path("Out/a.mp3")}));
}

// With nothing to wait for, the run closes inside Begin, and no message is needed.
TEST_F(RunProtocolTest, NoRowsClosesAtOnce) {
  auto run = MakeRun({});
  run->Begin();
  EXPECT_TRUE(run->Closed());
  EXPECT_TRUE(started_.isEmpty());
}

// ---- the real helper and encoders ----

class RealConversionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApp();
    QDir().mkpath(station_.Path("Music"));
    QDir().mkpath(station_.Path("Out"));
  }
  // A 3 s stereo tone with an ID3v1 tag.
  QString Source(const QString& name, double seconds = 3.0) {
    const QString path = station_.Path("Music/" + name);
    // EXPECT is used because the function returns a value, and gtest's ASSERT macros only work in
    // functions returning void.
    EXPECT_TRUE(testsupport::WriteWav(path, testsupport::MakeTone({{seconds, 440, 0.3}}, 44100, 2), 44100, 2));
    TagRecord tag = EmptyTagRecord();
    // ID3v1 tags begin with the letters TAG, so the record gets its marker before it is written.
    std::memcpy(tag.marker, "TAG", 3);
    SetTagField(tag.title, QByteArray("Morning Show"));
    SetTagField(tag.artist, QByteArray("Valmora Band"));
    SetTagField(tag.album, QByteArray("Air"));
    SetTagField(tag.year, QByteArray("2026"));
    SetTagField(tag.comment, QByteArray("jingle"));
    EXPECT_TRUE(SetFileTag(path, tag, 12));  // "Other"
    return path;
  }
  // Runs to the end; `onProgress` is called at every progress report.
  std::unique_ptr<ConversionRun> RunAll(const QStringList& files, const EncoderPreset& preset,
                                        std::function<void(ConversionRun&)> onProgress = {}) {
    // The preset is captured by value, so the settings callback does not depend on the caller's
    // argument staying alive.
    auto run = std::make_unique<ConversionRun>(files, [this, preset] {
      return ConversionRun::Settings{station_.Path("Out"), preset.ext, preset.command, preset.name};
    });
    run->SetHelperProgram(testsupport::ProgramFile("valmora-encoder"));
    QEventLoop loop;
    QObject::connect(run.get(), &ConversionRun::closed, &loop, &QEventLoop::quit);
    if (onProgress) QObject::connect(run.get(), &ConversionRun::changed, run.get(), [&] { onProgress(*run); });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(120000);  // a safety net for a broken helper, not a timing
    run->Begin();
    // Begin can close the run before it returns, for example when no file starts. The quit would
    // then come before exec, where it has no effect, and the loop would wait for the guard timer.
    if (!run->Closed()) loop.exec();
    // Tells a real end from a loop that was ended by the guard timer.
    EXPECT_TRUE(run->Closed());
    return run;
  }
  static double Seconds(const QString& path) {
    audio::StreamOwner s(audio::StreamCreateFile(path, audio::kStreamDecodeOnly));
    // A file that cannot be opened gives -1, which fails the length comparisons in the tests.
    if (!s) return -1;
    return audio::BytesToSeconds(s.Get(), audio::GetLength(s.Get()));
  }
  // Asks for container tags and stream tags, because formats differ in where ffprobe reports them.
  static QString ProbeTags(const QString& path) {
    QString out;
    testsupport::RunTool("ffprobe", {"-v", "quiet", "-show_entries", "format_tags:stream_tags", "-of", "compact", path}, &out);
    return out;
  }
  testsupport::TempStation station_;
};

TEST_F(RealConversionTest, EachStarterEncoderGivesAFileOfTheSameLengthWithTheTags) {
  for (const EncoderPreset& preset : StarterEncoderPresets()) {
    // The first word of the command is the program, as in "lame" from "lame %i %o".
    const QString program = preset.command.section(' ', 0, 0);
    SCOPED_TRACE(program.toStdString());
    // An encoder that is not installed is passed over, so the others are still checked.
    if (!testsupport::HaveTool(program)) continue;
    const QString source = Source("show.wav");
    auto run = RunAll({source}, preset);
    // The text after << is evaluated only when the check fails, and then the list has a first
    // entry.
    ASSERT_TRUE(run->Failures().isEmpty()) << run->Failures()[0].reason.toStdString();
    const QString out = station_.Path("Out/show." + preset.ext);
    ASSERT_TRUE(QFile::exists(out));
    // The result is written under a .part name; none may remain after a successful run.
    EXPECT_FALSE(QFile::exists(out + ".part"));
    // Encoders may pad the sound. The 0.06 s allow about two mp3 frames of 1152 samples at 44100
    // Hz, 0.026 s each.
    EXPECT_NEAR(Seconds(out), 3.0, 0.06);
    if (preset.ext == "mp3" || preset.ext == "ogg") {
      TagRecord tag;
      ASSERT_TRUE(GetFileInfo(out, tag));
      EXPECT_EQ(TagFieldText(tag.title), "Morning Show");
      EXPECT_EQ(TagFieldText(tag.artist), "Valmora Band");
      // Album and year are compared through GetFileInfo for mp3 only; for ogg, title, artist,
      // comment and genre are.
      if (preset.ext == "mp3") {
        EXPECT_EQ(TagFieldText(tag.album), "Air");
        EXPECT_EQ(TagFieldText(tag.year), "2026");
      }
      EXPECT_EQ(TagFieldText(tag.comment), "jingle");
      EXPECT_EQ(TagGenreText(tag), "Other");
    } else {
      // Upper case on both sides makes the comparison independent of how a format writes its tag
      // names.
      const QString tags = ProbeTags(out).toUpper();
      for (const char* t : {"TITLE=MORNING SHOW", "ARTIST=VALMORA BAND", "ALBUM=AIR", "DATE=2026", "COMMENT=JINGLE", "GENRE=OTHER"})
        EXPECT_TRUE(tags.contains(t)) << t << " in " << tags.toStdString();
    }
  }
}

// A 16-bit WAV goes to the encoder as it is; other sources are decoded by the audio layer (in the
// helper's decoder module). Through the lossless flac, the result's samples show which bytes the
// helper sent: exactly the source's for 16-bit WAV (mono, stereo, with chunks before the data and
// a tag after it), within one step of 16 bits for decoded ones.
TEST_F(RealConversionTest, EverySourceFormatReachesTheEncoderWithItsSamples) {
  VALMORA_REQUIRE_TOOL("flac");
  VALMORA_REQUIRE_TOOL("ffmpeg");
  // exact asks for identical samples; without it a small rounding difference is allowed.
  struct Case {
    const char* name;
    int channels;
    bool exact;
  };
  const std::vector<Case> cases = {{"stereo.wav", 2, true}, {"mono.wav", 1, true}, {"chunks.wav", 2, true},
                                   {"float.wav", 2, false}, {"tone.flac", 2, false}};
  QStringList sources;
  std::vector<std::vector<float>> expected;
  for (const Case& c : cases) {
    const std::vector<float> tone = testsupport::MakeTone({{0.7, 440, 0.5}, {0.3, 1000, 0.9}}, 44100, c.channels);
    const QString path = station_.Path(QStringLiteral("Music/") + c.name);
    // The added .wav keeps the plain copies apart by case: tone.flac gets tone.flac.wav.
    const QString plain = station_.Path(QStringLiteral("Temp/") + c.name + ".wav");
    QDir().mkpath(station_.Path("Temp"));
    ASSERT_TRUE(testsupport::WriteWav(plain, tone, 44100, c.channels));
    // The expected samples are read back from the 16-bit file, so the rounding to 16 bits is
    // already in them.
    expected.push_back(testsupport::ReadWavPcm16(plain));
    const QString name = c.name;
    if (name == "chunks.wav") {
      // ffmpeg puts a LIST chunk before the data; the ID3v1 tag follows it.
      ASSERT_TRUE(testsupport::FfmpegEncode(plain, path, {"-c:a", "pcm_s16le"}));
      TagRecord tag = EmptyTagRecord();
      std::memcpy(tag.marker, "TAG", 3);
      SetTagField(tag.title, QByteArray("Chunks"));
      ASSERT_TRUE(SetFileTag(path, tag, 12));
    } else if (name == "float.wav") {
      // Written from the tone itself and not from the plain 16-bit copy, so its samples have not
      // been rounded to 16 bits beforehand.
      ASSERT_TRUE(testsupport::WriteWav(path, tone, 44100, c.channels, true));
    } else if (name.endsWith(".flac")) {
      ASSERT_TRUE(testsupport::FfmpegEncode(plain, path));
    } else {
      ASSERT_TRUE(QFile::copy(plain, path));
    }
    sources << path;
  }
  EncoderPreset flac;
  for (const EncoderPreset& p : StarterEncoderPresets())
    if (p.ext == "flac") flac = p;
  auto run = RunAll(sources, flac);
  ASSERT_TRUE(run->Failures().isEmpty()) << run->Failures()[0].reason.toStdString();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const QString out = station_.Path("Out/" + QFileInfo(sources[static_cast<qsizetype>(i)]).completeBaseName() + ".flac");
    const QString back = station_.Path(QStringLiteral("Temp/back-%1.wav").arg(i));
    ASSERT_TRUE(testsupport::RunTool("ffmpeg", {"-v", "error", "-y", "-i", out, "-c:a", "pcm_s16le", back}));
    const std::vector<float> got = testsupport::ReadWavPcm16(back);
    // Equal sizes are required before the loop below uses one index for both vectors.
    ASSERT_EQ(got.size(), expected[i].size());
    size_t differing = 0;
    float worst = 0;
    for (size_t k = 0; k < got.size(); ++k) {
      // The comparison adds 1 for each sample that is not identical, while worst keeps the largest
      // distance.
      differing += got[k] != expected[i][k];
      worst = std::max(worst, std::abs(got[k] - expected[i][k]));
    }
    // One 16-bit step is 1/32768, so the limit of 1.5 steps accepts a difference of one and fails
    // a difference of two.
    if (cases[i].exact)
      EXPECT_EQ(differing, 0u);
    else
      EXPECT_LE(worst, 1.5f / 32768);
  }
}

TEST_F(RealConversionTest, HostileNamesConvertLikeAnyOtherAndDoNotCollide) {
  VALMORA_REQUIRE_TOOL("lame");
  // Quotes, a semicolon, a command substitution, backticks and a leading dash must all reach the
  // encoder as plain text. If a shell ran one of the touch commands, a file named PWNED would
  // appear.
  const QStringList names = {"it's \"quoted\".wav", "a; touch PWNED.wav", "$(touch PWNED).wav", "-V 0 --help.wav",
                             "`id`.wav"};
  QStringList sources;
  for (const QString& n : names) sources << Source(n, 1.0);
  // The same name again from another folder: " (2)" instead of overwriting the first.
  QDir().mkpath(station_.Path("Music/other"));
  // Shares its base name with the first source, so both ask for the same output in one run.
  const QString again = station_.Path("Music/other/" + names[0]);
  ASSERT_TRUE(QFile::copy(sources[0], again));
  sources << again;
  auto run = RunAll(sources, StarterEncoderPresets()[0]);
  EXPECT_TRUE(run->Failures().isEmpty()) << run->Failures().value(0).reason.toStdString();
  for (const QString& n : names)
    EXPECT_NEAR(Seconds(station_.Path("Out/" + QFileInfo(n).completeBaseName() + ".mp3")), 1.0, 0.06) << n.toStdString();
  EXPECT_TRUE(QFile::exists(station_.Path("Out/it's \"quoted\" (2).mp3")));
  // The file could appear in whichever folder a command ran in, so the output folder, the music
  // folder and the test's own working folder are checked.
  EXPECT_FALSE(QFile::exists(station_.Path("Out/PWNED")));
  EXPECT_FALSE(QFile::exists(station_.Path("Music/PWNED")));
  EXPECT_FALSE(QFile::exists("PWNED"));
  EXPECT_EQ(QDir(station_.Path("Out")).entryList({"*.part"}, QDir::Files), QStringList());
}

TEST_F(RealConversionTest, AFailingOrMissingEncoderIsReportedPerFileAndLeavesNothing) {
  // An encoder of the station's "plugins" folder that reads its input and exits 1.
  const QString script = station_.Path("plugins/fails.sh");
  QFile f(script);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The second argument is the output path. The script fills that file before it fails, so the
  // empty folder checked below shows that a failed result is removed.
  f.write("#!/bin/sh\ncat > \"$2\"\nexit 1\n");
  f.close();
  // Without the execute permission the script could not be started, and the test would meet the
  // other error message.
  f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
  const QString a = Source("a.wav", 1.0);
  const QString b = Source("b.wav", 1.0);
  auto run = RunAll({a, b}, {"Fails", "fails.sh %i %o", "xyz"});
  // Two entries show that the failure of the first file did not end the run.
  ASSERT_EQ(run->Failures().size(), 2);
  EXPECT_EQ(run->Failures()[0].source, a);
  EXPECT_EQ(run->Failures()[0].reason, "the encoder failed");
  EXPECT_EQ(QDir(station_.Path("Out")).entryList(QDir::Files), QStringList());

  // Here the program does not exist at all, which is reported with a different reason from an
  // encoder that ran and failed.
  auto missing = RunAll({a}, {"None", "no-such-encoder-here %i %o", "xyz"});
  ASSERT_EQ(missing->Failures().size(), 1);
  EXPECT_EQ(missing->Failures()[0].reason, "the encoder program is missing or cannot start");
}

TEST_F(RealConversionTest, StopDuringTheSecondFileEndsItAndRemovesItsPartialFile) {
  VALMORA_REQUIRE_TOOL("lame");
  // The second file is 20 times as long as the others, which leaves time for the request to arrive
  // while it is being encoded.
  const QStringList files = {Source("one.wav", 1.0), Source("two.wav", 20.0), Source("three.wav", 1.0)};
  bool stopped = false;
  auto run = RunAll(files, StarterEncoderPresets()[0], [&](ConversionRun& r) {
    // Waits for real progress in file 2, so the encoder is known to be at work. The flag is set
    // before the request, so a change reported during that call does not ask again.
    if (!stopped && r.CurrentNumber() == 2 && r.BarPosition() > 0) {
      stopped = true;
      r.RequestTermination();
    }
  });
  EXPECT_TRUE(stopped);
  // A file completed before the stop is kept; only the interrupted one is removed.
  EXPECT_TRUE(QFile::exists(station_.Path("Out/one.mp3")));
  EXPECT_FALSE(QFile::exists(station_.Path("Out/two.mp3")));
  EXPECT_FALSE(QFile::exists(station_.Path("Out/two.mp3.part")));
  EXPECT_FALSE(QFile::exists(station_.Path("Out/three.mp3")));
  ASSERT_EQ(run->Failures().size(), 1);
  EXPECT_EQ(run->Failures()[0].reason, "stopped");
}

}  // namespace

namespace {

TEST_F(RealConversionTest, AHelperThatIgnoresTheStopIsKilledAndItsPartialFileRemoved) {
  // A helper that leaves a partial file, ignores SIGTERM and never reports.
  const QString helper = station_.Path("Temp/stubborn-helper");
  QFile f(helper);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The sixth argument is taken as the output path. The signal is ignored before the partial file
  // is made, so once that file exists a polite stop no longer works, and the endless loop leaves
  // killing as the only end.
  f.write("#!/bin/sh\ntrap '' TERM\n: > \"$6.part\"\nwhile :; do sleep 1; done\n");
  f.close();
  f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
  const QString source = Source("a.wav", 1.0);
  auto run = std::make_unique<ConversionRun>(QStringList{source, Source("b.wav", 1.0)}, [this] {
    return ConversionRun::Settings{station_.Path("Out"), "mp3", "lame %i %o", "MP3"};
  });
  run->SetHelperProgram(helper);
  // With no delay, the kill does not wait for the helper to react first.
  run->SetKillDelay(0);
  QEventLoop loop;
  QObject::connect(run.get(), &ConversionRun::closed, &loop, &QEventLoop::quit);
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
  guard.start(60000);  // a safety net, not a timing
  run->Begin();
  // Once the helper has made its partial file, the operator closes the window.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, run.get(), [&] {
    // The timer fires every 10 ms, so the second condition keeps it from asking again while the
    // run is closing.
    if (QFile::exists(station_.Path("Out/a.mp3.part")) && !run->TerminationRequested()) run->RequestTermination();
  });
  poll.start(10);
  loop.exec();
  // The loop also ends when the guard timer fires, so this check comes before anything is read
  // from the run.
  ASSERT_TRUE(run->Closed());
  ASSERT_EQ(run->Failures().size(), 1);
  EXPECT_EQ(run->Failures()[0].reason, "the encoder helper was killed");
  EXPECT_FALSE(QFile::exists(station_.Path("Out/a.mp3.part")));
  EXPECT_FALSE(QFile::exists(station_.Path("Out/b.mp3.part")));  // b.wav never started
  // The killed file gives its output name back, so nothing is listed as a result.
  EXPECT_TRUE(run->Outputs().isEmpty());
}

}  // namespace
