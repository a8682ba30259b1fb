// The LADSPA host: the child-process check of faulty plug-ins built by the tests, the folder's
// rows and the profile names, real plug-ins on deck A against applyplugin of the LADSPA SDK, a
// mono plug-in on a stereo stream, a 48 kHz track after a 44.1 kHz one, the run-time bypass,
// flushed denormals and the presets.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/audio/audio_device.h"
#include "common/audio/audio_stream.h"
#include "common/engine/audio_engine.h"
#include "common/engine/deck_sound.h"
#include "common/testsupport/testsupport.h"
#include "common/settings/ini_file.h"
#include "common/util/m3u.h"
#include "player/playback/offline_render.h"
#include "player/playback/play_report.h"
#include "player/sound/dsp_plugin_host.h"
#include "player/sound/ladspa_plugin.h"
#include "player/sound/plugin_check.h"

using ladspa_host::BypassReason;
using ladspa_host::PluginCheckResult;

namespace {

// The device runs at this rate in every test, so what Render returns is at 44.1 kHz even when the
// track on the deck is a 48 kHz file. Tones are therefore measured with kRate, not with the
// track's rate.
constexpr int kRate = 44100;
// Ends in a slash because the bare file name is appended to it directly.
const QString kSystemPlugins = QStringLiteral("/usr/lib/ladspa/");

// Qt allows one application object per process, so the first test creates it and the later ones
// return early. QCoreApplication keeps a reference to argc and uses argv for as long as it lives,
// which is why both are static. The object is left alive until the process ends.
void EnsureApp() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "test_dsp_plugins";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
}

// The macro is a string literal that the compiler joins to the text after it, so Faulty("plain")
// gives faulty_plain.so in the build's folder of test plug-ins.
QString Faulty(const QString& name) { return QStringLiteral(VALMORA_FAULTY_PLUGIN_DIR "/faulty_%1.so").arg(name); }

// Every file passes (for plug-ins the run-time guards must catch themselves).
std::vector<PluginCheckResult> PassAll(const QStringList& paths) {
  // One result per path, in the order of the paths. badPlugins stays empty, so no single plug-in
  // of a file is marked unusable either.
  std::vector<PluginCheckResult> out;
  for (const QString& p : paths) {
    PluginCheckResult r;
    r.path = p;
    r.fileUsable = true;
    out.push_back(r);
  }
  return out;
}

// The check the player runs, with the built `valmora` (the tests do not live beside it).
std::vector<PluginCheckResult> ChildCheck(const QStringList& paths) {
  return ladspa_host::CheckPluginFiles(paths, testsupport::ProgramFile(QStringLiteral("valmora")));
}

bool HavePlugin(const QString& file) { return QFile::exists(kSystemPlugins + file); }

class DspPluginTest : public ::testing::Test {
 protected:
  // If the device does not open, the fatal assertion ends SetUp and gtest skips the test body, so
  // no test runs with a null deck_. TearDown still runs then, and resetting an empty pointer is
  // harmless.
  void SetUp() override {
    EnsureApp();
    audio::SetOfflineRendering(true);
    ASSERT_TRUE(audio::DeviceInit(1, kRate));
    DeckSound::Install();
    deck_ = std::make_unique<TAudioEngine>(nullptr);
    // The slash at the end matters: Link and the tests append file names to folder_ without adding
    // one.
    folder_ = station_.Path(QStringLiteral("Plugins/LADSPA/"));
    QDir().mkpath(folder_);
  }
  // The deck goes before FreeAll, while the audio layer it plays through still exists. Hosts are
  // locals of the test bodies and so are gone before either.
  void TearDown() override {
    deck_.reset();
    audio::FreeAll();
  }

  // Links `target` into the scanned folder under its own file name, or under `name` if one is
  // given. The target need not exist, which is how a dangling link is made. A link name that is
  // already taken makes the call fail, and the assertion then leaves only this helper, not the
  // calling test.
  void Link(const QString& target, const QString& name = QString()) {
    ASSERT_TRUE(QFile::link(target, folder_ + (name.isEmpty() ? QFileInfo(target).fileName() : name)));
  }
  // A WAV at `rate` (stereo: 440 Hz left at 0.5, 1000 Hz right at 0.25, 16-bit so that the
  // reference tool reads the same samples).
  QString Tone(const QString& name, int rate, double seconds = 3.0) {
    // Interleaved stereo: 0.5 s at 44100 is 22050 frames, so 44100 floats. The channels differ in
    // both frequency and level, so a test can tell swapped or mixed channels from a wrong gain.
    std::vector<float> s(static_cast<size_t>(seconds * rate) * 2);
    for (size_t i = 0; i < s.size() / 2; ++i) {
      s[2 * i] = static_cast<float>(0.5 * std::sin(2 * M_PI * 440 * double(i) / rate));
      s[2 * i + 1] = static_cast<float>(0.25 * std::sin(2 * M_PI * 1000 * double(i) / rate));
    }
    const QString path = station_.Path("Temp/" + name);
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
    // returns void.
    EXPECT_TRUE(testsupport::WriteWav(path, s, rate, 2));
    return path;
  }
  // One channel of a 16-bit stereo WAV as a mono WAV.
  QString Channel(const QString& stereo, int channel, const QString& name) {
    const std::vector<float> all = testsupport::ReadWavPcm16(stereo);
    std::vector<float> one;
    // Starts at the channel's index and steps over whole frames: channel 1 takes samples 1, 3, 5
    // and so on. The copy is written at kRate, so the source must be at kRate too.
    for (size_t i = static_cast<size_t>(channel); i < all.size(); i += 2) one.push_back(all[i]);
    const QString path = station_.Path("Temp/" + name);
    EXPECT_TRUE(testsupport::WriteWav(path, one, kRate, 1));
    return path;
  }
  // Deck A plays `path` (opened paused, as the sequencer does, so that the plug-in is on from
  // the first sample).
  audio::Stream PlayPaused(const QString& path) {
    // The caller starts the plug-in on the returned stream and only then calls Resume. Resuming
    // first would let samples through without the plug-in.
    deck_->Play(path, true);
    return deck_->GetOutputHandle();
  }
  std::vector<float> Render(int frames) {
    // `frames` counts stereo frames, so the buffer holds twice as many floats, left at the even
    // indices. Each call continues where the one before it ended.
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    audio::Render(frames, out.data());
    return out;
  }

  // Declared first and so destroyed last: the temporary folder outlives the other members.
  testsupport::TempStation station_;
  // A pointer, so that the engine can be built in SetUp after the application and the device
  // exist, and destroyed in TearDown at a chosen moment.
  std::unique_ptr<TAudioEngine> deck_;
  QString folder_;
};

// ---- the child-process check ----

TEST_F(DspPluginTest, TheCheckFindsEveryFaultInAChildAndTheRestPass) {
  const QString valmora = testsupport::ProgramFile(QStringLiteral("valmora"));
  // The results come back in this order, so r[1] below is the crashing file and r[5] the missing
  // one. Changing the list means changing the indices.
  const QStringList files = {Faulty("plain"), Faulty("crash"), Faulty("hang"), Faulty("nan"), Faulty("no_descriptor"),
                             station_.Path("Temp/missing.so")};
  const std::vector<PluginCheckResult> r = ladspa_host::CheckPluginFiles(files, valmora);
  ASSERT_EQ(r.size(), 6u);
  EXPECT_TRUE(r[0].fileUsable) << r[0].fileReason.toStdString();
  EXPECT_TRUE(r[0].badPlugins.empty());
  // A crash kills the child only (under the address sanitizer it may end with its report instead).
  EXPECT_FALSE(r[1].fileUsable);
  EXPECT_TRUE(r[1].fileReason.contains("crashed") || r[1].fileReason.contains("exit code")) << r[1].fileReason.toStdString();
  // The number is the index of the plug-in that was under check when the child died.
  EXPECT_TRUE(r[1].fileReason.contains("(plug-in 0)")) << r[1].fileReason.toStdString();
  EXPECT_FALSE(r[2].fileUsable);
  EXPECT_TRUE(r[2].fileReason.startsWith("did not finish its check within 2 s")) << r[2].fileReason.toStdString();
  // NaN output: the file loads, its plug-in is unusable.
  EXPECT_TRUE(r[3].fileUsable);
  // badPlugins is keyed by the plug-in's index in its file. The assertion comes first because at()
  // throws on a key that is not there.
  ASSERT_EQ(r[3].badPlugins.count(0), 1u);
  EXPECT_EQ(r[3].badPlugins.at(0), "gives values that are not numbers on noise");
  EXPECT_FALSE(r[4].fileUsable);
  EXPECT_EQ(r[4].fileReason, "has no ladspa_descriptor");
  EXPECT_FALSE(r[5].fileUsable);
  EXPECT_TRUE(r[5].fileReason.startsWith("cannot be loaded")) << r[5].fileReason.toStdString();
}

// Feeds the parser its text directly, without a child process. A child announces the file's number
// of plug-ins, writes "checking i" before each one and "ok i" or "bad i reason" after it. A
// "checking" line without an answer therefore names the plug-in that was running when the child
// stopped.
TEST(PluginCheckOutput, TruncatedOrFailedChildrenMakeTheFileUnusable) {
  struct Case {
    const char* output;
    int exitCode, signal;
    bool timedOut, usable;
    const char* reason;
  };
  // In the second case plug-in 0 was answered and plug-in 1 was not, so the crash is laid to
  // plug-in 1. With empty output no plug-in was begun and the reason carries no number. In the
  // last case the child's own "error" line is the reason, in place of its exit code 2.
  const Case cases[] = {
      {"file 2\nchecking 0\nok 0\nchecking 1\nbad 1 oops\n", 0, 0, false, true, ""},
      {"file 2\nchecking 0\nok 0\nchecking 1\n", 0, 11, false, false, "crashed in its check (signal 11) (plug-in 1)"},
      {"file 1\nchecking 0\n", 0, 0, true, false, "did not finish its check within 2 s (plug-in 0)"},
      {"file 1\nchecking 0\n", 0, 0, false, false, "its check failed (exit code 0) (plug-in 0)"},  // ended mid-way
      {"", 0, 0, false, false, "its check failed (exit code 0)"},
      {"error has no ladspa_descriptor\n", 2, 0, false, false, "has no ladspa_descriptor"},
  };
  for (const Case& c : cases) {
    // The last argument is the time limit in milliseconds, which the time-out reason shows as "2
    // s".
    const PluginCheckResult r = ladspa_host::ParsePluginCheckOutput("x.so", c.output, c.exitCode, c.signal, c.timedOut, 2000);
    EXPECT_EQ(r.fileUsable, c.usable) << c.output;
    // The one usable case reports plug-in 1 as bad with "oops". Another usable case would need its
    // own expectation here.
    if (c.usable) {
      ASSERT_EQ(r.badPlugins.count(1), 1u);
      EXPECT_EQ(r.badPlugins.at(1), "oops");
    } else {
      EXPECT_EQ(r.fileReason, c.reason) << c.output;
    }
  }
}

// ---- rows and names ----

TEST_F(DspPluginTest, RowsFollowLinksListUnusableShapesAndMatchProfileNames) {
  if (!HavePlugin("amp.so") || !HavePlugin("sine.so")) GTEST_SKIP() << "ladspa-sdk not installed";
  Link(kSystemPlugins + "amp.so");
  Link(kSystemPlugins + "sine.so");
  Link(Faulty("no_descriptor"));
  // The target gone.so is never created, so this link dangles. Neither it nor notes.txt has a row
  // in the expected list below.
  Link(folder_ + "gone.so", "dangling.so");
  QFile(folder_ + "notes.txt").open(QIODevice::WriteOnly);
  DspPluginHost host(&ChildCheck);
  host.Scan(folder_);
  QStringList keys;
  // An unusable row is marked with " !". A file that fails as a whole gives a single row whose key
  // is the bare file name, while a file that loads gives one row per plug-in, usable or not.
  for (const DspPluginRow& row : host.Rows()) keys << row.Key() + (row.usable ? "" : " !");
  // sine_faac and sine_fcaa have one audio input (frequency or amplitude) and one output: usable as mono.
  EXPECT_EQ(keys.join(", ").toStdString(),
            "amp.so:amp_mono, amp.so:amp_stereo, faulty_no_descriptor.so !, sine.so:sine_faaa !, sine.so:sine_faac, "
            "sine.so:sine_fcaa, sine.so:sine_fcac !");
  // The indices follow the list above: 2 is the file without a descriptor, 3 is sine_faaa and 6 is
  // sine_fcac.
  EXPECT_EQ(host.Rows()[3].reason.toStdString(), "2 audio inputs and 1 outputs (1/1 or 2/2 are usable)");
  EXPECT_EQ(host.Rows()[6].reason.toStdString(), "a generator (no audio input)");
  EXPECT_EQ(host.Rows()[2].DisplayText().toStdString(), "faulty_no_descriptor.so - unusable: has no ladspa_descriptor");
  EXPECT_EQ(host.Rows()[0].DisplayText().toStdString(), "Mono Amplifier (amp.so:amp_mono)");

  EXPECT_EQ(host.FindRow("amp.so:amp_stereo"), 1);
  EXPECT_EQ(host.FindRow("amp.so"), 0);  // a bare file name: its first plug-in
  EXPECT_EQ(host.FindRow("?none?"), -1);
  EXPECT_EQ(host.FindRow("-"), -1);
  EXPECT_EQ(host.FindRow("removed.so:x"), -1);

  QString error;
  // Starting an unusable row is refused with the row's own reason and leaves nothing active. The
  // paused stream stays on the deck, so the next Start uses the same handle.
  EXPECT_FALSE(host.Start(6, PlayPaused(Tone("a.wav", kRate)), &error));
  EXPECT_EQ(error.toStdString(), "a generator (no audio input)");
  EXPECT_EQ(host.ActiveRow(), -1);
  EXPECT_EQ(host.ActivePluginName(), "");
  ASSERT_TRUE(host.Start(1, deck_->GetOutputHandle(), &error)) << error.toStdString();
  EXPECT_EQ(host.ActivePluginName(), "amp.so:amp_stereo");
  // Starting another one stops the first: one DSP on the stream.
  ASSERT_TRUE(host.Start(0, deck_->GetOutputHandle()));
  EXPECT_EQ(host.ActivePluginName(), "amp.so:amp_mono");
  host.Stop();
  EXPECT_EQ(host.AttachedStream(), audio::Stream::None);
}

TEST_F(DspPluginTest, AMissingFolderGivesAnEmptyList) {
  DspPluginHost host(&PassAll);
  host.Scan(station_.Path("Plugins/None/"));
  EXPECT_TRUE(host.Rows().empty());
}

// ---- real plug-ins on deck A against the SDK's applyplugin ----

TEST_F(DspPluginTest, RealPluginsOnDeckAMatchApplyplugin) {
  VALMORA_REQUIRE_TOOL("applyplugin");
  struct Case {
    const char* file;
    const char* label;
    // In the order of the plug-in's control inputs. The same list goes to SetValue by index and to
    // applyplugin as arguments, so both sides run with equal settings.
    std::vector<float> controls;
  };
  const Case cases[] = {
      {"single_para_1203.so", "singlePara", {-12.0f, 440.0f, 1.0f}},                     // swh, mono on stereo
      {"tap_echo.so", "tap_stereo_echo", {50, 40, 80, 30, -12, -12, -6, 0, 0, 0}},         // tap, stereo
      {"cmt.so", "delay_1s", {0.02f, 0.5f}},                                           // cmt, mono
  };
  // Half a second is 22050 frames, exactly what Render(kRate / 2) asks for below.
  const QString input = Tone("ref_in.wav", kRate, 0.5);
  const QString left = Channel(input, 0, "ref_left.wav");
  const QString right = Channel(input, 1, "ref_right.wav");
  // The deck's own start (the frames before its first sample is heard), measured without a plug-in.
  PlayPaused(input);
  deck_->Resume();
  const std::vector<float> plain = Render(4096);
  deck_->Stop();
  const std::vector<float> source = testsupport::ReadWavPcm16(input);
  // Frame 0 of the tone is sin(0) = 0 and looks like the silence before it, so the search compares
  // frame 1, which is about 0.5 × 0.0626 = 0.031 on the left. The result is the number of frames
  // the deck gives before the track's first one. The limit of 512 keeps the index well inside the
  // 4096 rendered frames.
  size_t lag = 0;
  while (lag < 512 && std::fabs(plain[2 * lag + 2] - source[2]) > 1e-6f) ++lag;
  ASSERT_LT(lag, 512u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (!HavePlugin(c.file)) continue;
    // The folder is emptied for each case, so the host sees one file only. The test for a single
    // refused row below relies on that.
    QDir(folder_).removeRecursively();
    QDir().mkpath(folder_);
    Link(kSystemPlugins + c.file);
    DspPluginHost host(&ChildCheck);
    host.Scan(folder_);
    // cmt's fbdelay plug-ins write past their port array in connect_port: the sanitizer build
    // catches that in the child check, which then rightly refuses the whole file.
    if (QString(c.file) == "cmt.so" && host.Rows().size() == 1 && !host.Rows()[0].usable) {
      std::printf("cmt.so refused by its check: %s\n", qPrintable(host.Rows()[0].reason));
      continue;
    }
    const int row = host.FindRow(QStringLiteral("%1:%2").arg(c.file, c.label));
    ASSERT_GE(row, 0);
    for (size_t i = 0; i < c.controls.size(); ++i) host.SetValue(row, static_cast<int>(i), c.controls[i]);
    QString error;
    ASSERT_TRUE(host.Start(row, PlayPaused(input), &error)) << error.toStdString();
    deck_->Resume();
    const std::vector<float> ours = Render(kRate / 2);
    // The plug-in is taken off while its stream still exists, then the deck stops.
    host.Stop();
    deck_->Stop();

    // applyplugin runs a mono plug-in on a mono file only: each channel is its own reference.
    const bool mono = host.Info(row)->shape == ladspa_host::PluginShape::Mono;
    std::vector<float> theirs;
    // A mono plug-in takes two runs, left then right, and a stereo one takes a single run on the
    // whole file.
    for (const QString& in : mono ? QStringList{left, right} : QStringList{input}) {
      const QString reference = station_.Path("Temp/ref_out.wav");
      QStringList args = {in, reference, kSystemPlugins + c.file, c.label};
      for (float v : c.controls) args << QString::number(v);
      QString output;
      ASSERT_TRUE(testsupport::RunTool("applyplugin", args, &output)) << output.toStdString();
      const std::vector<float> one = testsupport::ReadWavPcm16(reference);
      if (!mono) {
        theirs = one;
      } else if (theirs.empty()) {
        // The first run finds `theirs` empty, sizes it for stereo and fills the even samples. The
        // second run finds it filled and writes the odd ones.
        theirs.assign(one.size() * 2, 0.0f);
        for (size_t i = 0; i < one.size(); ++i) theirs[2 * i] = one[i];
      } else {
        for (size_t i = 0; i < one.size() && 2 * i + 1 < theirs.size(); ++i) theirs[2 * i + 1] = one[i];
      }
    }
    // The reference may be at most four samples, two stereo frames, shorter than ours. Without
    // this a cut-off reference would pass after comparing only a few samples.
    ASSERT_GE(theirs.size() + 4, ours.size());
    // applyplugin writes 16-bit samples (floor of value × 32768): ours, quantised so, are within 1e-6.
    double worst = 0;
    // Our output starts `lag` frames late, so sample i of the reference belongs to sample i + 2 *
    // lag of ours, and that many fewer can be compared.
    const size_t n = std::min(ours.size() - 2 * lag, theirs.size());
    for (size_t i = 0; i < n; ++i) {
      // For example 0.1 × 32768 = 3276.8 becomes 3276 and then 0.09998. A value of 1.0 would give
      // 32768, which 16 bits cannot hold, and is clamped to 32767.
      const float q = std::clamp(std::floor(ours[i + 2 * lag] * 32768.0f), -32768.0f, 32767.0f) / 32768.0f;
      worst = std::max(worst, double(std::fabs(q - theirs[i])));
    }
    EXPECT_LE(worst, 1e-6);

  }
}

TEST_F(DspPluginTest, AMonoPluginRunsEachChannelOfAStereoStreamOnItsOwn) {
  Link(Faulty("plain"));  // gain 0.5 by default (the middle of 0..1)
  DspPluginHost host(&ChildCheck);
  host.Scan(folder_);
  ASSERT_EQ(host.Rows().size(), 1u);
  ASSERT_TRUE(host.Start(0, PlayPaused(Tone("t.wav", kRate))));
  deck_->Resume();
  const std::vector<float> out = Render(kRate / 2);
  std::vector<float> left, right;
  for (size_t i = 0; i < out.size(); i += 2) {
    left.push_back(out[i]);
    right.push_back(out[i + 1]);
  }
  // Measures 4410 frames after skipping the first 4410. That is 0.1 s, or 44 whole periods of 440
  // Hz and 100 of 1000 Hz, so neither tone leaks into the measurement of the other. Halved, 0.5
  // and 0.25 become 0.25 and 0.125, and the two zero checks show that the channels are not mixed.
  EXPECT_NEAR(testsupport::ToneAmplitude(left, kRate, 440, 4410, 4410), 0.25, 1e-3);
  EXPECT_NEAR(testsupport::ToneAmplitude(left, kRate, 1000, 4410, 4410), 0.0, 1e-3);
  EXPECT_NEAR(testsupport::ToneAmplitude(right, kRate, 1000, 4410, 4410), 0.125, 1e-3);
  EXPECT_NEAR(testsupport::ToneAmplitude(right, kRate, 440, 4410, 4410), 0.0, 1e-3);
}

TEST_F(DspPluginTest, A48kTrackAfterA44kOneGetsAnInstanceAtItsRate) {
  if (!HavePlugin("filter.so")) GTEST_SKIP() << "ladspa-sdk not installed";
  Link(kSystemPlugins + "filter.so");
  DspPluginHost host(&ChildCheck);
  host.Scan(folder_);
  const int lpf = host.FindRow("filter.so:lpf");
  ASSERT_GE(lpf, 0);
  host.SetValue(lpf, 0, 1000.0f);  // cutoff 1 kHz: 440 Hz passes nearly whole
  ASSERT_TRUE(host.Start(lpf, PlayPaused(Tone("a44.wav", kRate))));
  EXPECT_EQ(host.Processor().SampleRate(), 44100);
  deck_->Resume();
  Render(4410);

  // The next track starts on the deck: the plug-in follows it, instantiated at 48 kHz.
  const audio::Stream next = PlayPaused(Tone("b48.wav", 48000));
  ASSERT_TRUE(host.FollowOutput(next));
  EXPECT_EQ(host.AttachedStream(), next);
  EXPECT_EQ(host.Processor().SampleRate(), 48000);
  // The value set before the first start survives the change of instance.
  EXPECT_EQ(host.Values(lpf)[0], 1000.0f);
  deck_->Resume();
  const std::vector<float> out = Render(kRate / 2);
  std::vector<float> left;
  for (size_t i = 0; i < out.size(); i += 2) left.push_back(out[i]);
  // A one-pole low-pass at 1 kHz keeps 440 Hz at about 1 / sqrt(1 + 0.44²) = 0.915 of 0.5 when it
  // runs at the stream's true rate.
  EXPECT_NEAR(testsupport::ToneAmplitude(left, kRate, 440, 8820, 8820), 0.5 * 0.915, 0.02);
}

// ---- the run-time guards ----

int64_t ASecondPerCall() {
  // Each reading is a full second after the last, so any processing timed with two readings seems
  // to take at least that long. The count is never reset, since only differences matter.
  static int64_t now = 0;
  return now += 1000000000;
}

TEST_F(DspPluginTest, ATooSlowPluginIsBypassedAndTheAirGoesOn) {
  Link(Faulty("plain"));
  DspPluginHost host(&ChildCheck);
  host.SetProcessorClock(&ASecondPerCall);
  host.Scan(folder_);
  ASSERT_TRUE(host.Start(0, PlayPaused(Tone("t.wav", kRate))));
  deck_->Resume();
  // Nothing has been rendered yet, so there is no bypass to report.
  EXPECT_EQ(host.Poll(), "");
  Render(kRate / 2);
  EXPECT_EQ(host.Processor().Bypassed(), BypassReason::TooSlow);
  EXPECT_EQ(host.Poll(), "Plug-in faulty_plain.so:faulty is too slow for the air and is bypassed");
  EXPECT_EQ(host.Poll(), "");  // once
  // Bypassed: the track passes as it is (0.5, not halved).
  const std::vector<float> out = Render(kRate / 4);
  std::vector<float> left;
  for (size_t i = 0; i < out.size(); i += 2) left.push_back(out[i]);
  EXPECT_NEAR(testsupport::ToneAmplitude(left, kRate, 440, 0, 4410), 0.5, 1e-3);
}

TEST_F(DspPluginTest, NonFiniteOutputIsSilenceThenThePluginIsBypassed) {
  Link(Faulty("nan"));
  DspPluginHost host(&PassAll);  // as if it had passed its check
  host.Scan(folder_);
  ASSERT_TRUE(host.Start(0, PlayPaused(Tone("t.wav", kRate))));
  deck_->Resume();
  const std::vector<float> first = Render(1024);
  // Not a sample of the NaN output or of the dry track may come through before the bypass: the
  // blocks are exact zeros.
  for (float v : first) ASSERT_EQ(v, 0.0f);
  // One more second gives the processor enough bad blocks in a row to reach its limit. The 3 s
  // tone is still playing afterwards, so the dry track can be measured.
  Render(kRate);
  EXPECT_EQ(host.Processor().Bypassed(), BypassReason::NotFinite);
  EXPECT_GE(host.Processor().SilencedBlocks(), ladspa_host::LadspaProcessor::kNonFiniteBlocksInRow);
  EXPECT_EQ(host.Poll(), "Plug-in faulty_nan.so:faulty gives values that are not numbers and is bypassed");
  const std::vector<float> after = Render(4410);
  std::vector<float> left;
  for (size_t i = 0; i < after.size(); i += 2) left.push_back(after[i]);
  EXPECT_NEAR(testsupport::ToneAmplitude(left, kRate, 440, 0, 4410), 0.5, 1e-3);
}

TEST_F(DspPluginTest, DenormalInputIsFlushedWhileThePluginRuns) {
  // Declared before the processor and so destroyed after it: the descriptor the processor uses
  // lives in the loaded library.
  ladspa_host::LadspaLibrary library;
  QString error;
  ASSERT_TRUE(library.Open(Faulty("plain"), &error)) << error.toStdString();
  const ladspa_host::PluginInfo info = ladspa_host::DescribePlugin(library.Descriptor(0), 0);
  ladspa_host::LadspaProcessor processor;
  // Gain 1, so the zeros expected below can only come from flushing and not from the plug-in's own
  // gain. The 64 floats are 32 stereo frames.
  ASSERT_TRUE(processor.Prepare(library.Descriptor(0), info, kRate, 2, {1.0f}, &error));
  std::vector<float> block(64, 1e-40f);  // denormal
  processor.Process(block.data(), 32);
  for (float v : block) EXPECT_EQ(v, 0.0f);
  // Ordinary values must pass unchanged. 0.25 is exact in binary, so plain equality holds.
  float normal[2] = {0.25f, -0.25f};
  processor.Process(normal, 1);
  EXPECT_EQ(normal[0], 0.25f);
  EXPECT_EQ(normal[1], -0.25f);
}

// ---- presets ----

TEST_F(DspPluginTest, ValuesAreKeptPerPluginAndRestoredWhenItStarts) {
  Link(Faulty("plain"));
  {
    // This host ends with its block. The second one can know 0.125 only from the saved preset
    // file.
    DspPluginHost host(&ChildCheck);
    host.Scan(folder_);
    ASSERT_EQ(host.Values(0), std::vector<float>({0.5f}));  // the default
    host.SetValue(0, 0, 0.125f);
    host.SetValue(0, 0, 7.0f);  // beyond the port's bounds: kept at the bound
    EXPECT_EQ(host.Values(0), std::vector<float>({1.0f}));
    // Set again because the value is now 1.0, the upper bound that 7.0 was held at.
    host.SetValue(0, 0, 0.125f);
    ASSERT_TRUE(host.SavePreset(0));
    // The name is built from the file without its .so and the plug-in's label, so two plug-ins of
    // one file do not share a preset.
    EXPECT_EQ(host.PresetPath(0), station_.Path("Presets/LADSPA/faulty_plain.faulty.ini"));
  }
  DspPluginHost host(&ChildCheck);
  host.Scan(folder_);
  ASSERT_TRUE(host.Start(0, PlayPaused(Tone("t.wav", kRate))));
  EXPECT_EQ(host.Values(0), std::vector<float>({0.125f}));
  deck_->Resume();
  const std::vector<float> out = Render(4410);
  std::vector<float> left;
  for (size_t i = 0; i < out.size(); i += 2) left.push_back(out[i]);
  EXPECT_NEAR(testsupport::ToneAmplitude(left, kRate, 440, 0, 4410), 0.5 * 0.125, 1e-3);
}

TEST(LadspaControls, RangesAndDefaultsFollowTheHints) {
  using ladspa_host::ControlPort;
  auto port = [](bool lo, bool hi, float l, float u, int def, bool rate = false, bool log = false, bool integer = false) {
    ControlPort c;
    c.boundedBelow = lo;
    c.boundedAbove = hi;
    c.lower = l;
    c.upper = u;
    c.defaultHint = def;
    c.sampleRateRelative = rate;
    c.logarithmic = log;
    c.integer = integer;
    return c;
  };
  struct Case {
    ControlPort c;
    float min, max, def;
  };
  // At 48000 Hz: LOW is a quarter of the way up, 0 to 4 giving 1. A rate-relative bound is
  // multiplied, 0.4 × 48000 = 19200. MIDDLE on a logarithmic port is the geometric mean, √(10 ×
  // 1000) = 100. HIGH gives 7.5, rounded to 8 on an integer port. A missing bound becomes -1000 or
  // 1000. Without a default hint the value is 0 moved into the range, so 2 for 2 to 5.
  const Case cases[] = {
      {port(true, true, 0, 4, LADSPA_HINT_DEFAULT_LOW), 0, 4, 1},
      {port(true, true, 0, 0.4f, LADSPA_HINT_DEFAULT_MAXIMUM, true), 0, 0.4f * 48000, 0.4f * 48000},
      {port(true, true, 10, 1000, LADSPA_HINT_DEFAULT_MIDDLE, false, true), 10, 1000, 100},
      {port(true, true, 0, 10, LADSPA_HINT_DEFAULT_HIGH, false, false, true), 0, 10, 8},
      {port(true, false, 0, 0, LADSPA_HINT_DEFAULT_440), 0, 1000, 440},
      {port(false, false, 0, 0, LADSPA_HINT_DEFAULT_NONE), -1000, 1000, 0},
      {port(true, true, 2, 5, LADSPA_HINT_DEFAULT_NONE), 2, 5, 2},
      {port(true, true, 0, 0.01f, LADSPA_HINT_DEFAULT_1), 0, 0.01f, 0.01f},  // a default beyond its bounds
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(ladspa_host::ControlMinimum(c.c, 48000), c.min);
    EXPECT_FLOAT_EQ(ladspa_host::ControlMaximum(c.c, 48000), c.max);
    EXPECT_NEAR(ladspa_host::ControlDefault(c.c, 48000), c.def, 1e-3);
  }
}

}  // namespace

// ---- the air of `valmora render` ----

namespace {

TEST_F(DspPluginTest, TheRenderPutsTheProfilesPluginOnTheAirAndReportsAMissingOne) {
  // Linked under another name: the key comes from the link's name, so the profile below asks for
  // gain.so:faulty.
  Link(Faulty("plain"), "gain.so");
  // Set for the whole process, because the render is given no checker through its options. The
  // empty function near the end of the test takes it away again, so that later tests do not
  // inherit it.
  DspPluginHost::SetDefaultChecker(&ChildCheck);
  IniFile system(station_.Path("system.ini"));
  system.WriteBool("Options", "AllowWinampPlugins", true);
  ASSERT_TRUE(system.Save());
  const QString list = station_.Path("Temp/air.m3u");
  ASSERT_TRUE(WriteM3u(list, {M3uEntry{Tone("t.wav", kRate, 2.0), 2, "tone", true}}));
  // Writes the profile with the given plug-in, renders the playlist through it and returns the
  // level of 440 Hz on the left channel. Measuring starts half a second in, away from the start of
  // the track.
  auto render = [&](const QString& pluginName) {
    IniFile profile(station_.Path("Profile/Test.prf"));
    profile.WriteBool("Options", "CutSilence", false);
    profile.WriteString("WinampPlugins", "ActivePluginName", pluginName);
    EXPECT_TRUE(profile.Save());
    OfflineRenderOptions options;
    options.playlist = list;
    options.out = station_.Path("Temp/air.wav");
    options.profileName = "Test";
    QString error;
    EXPECT_EQ(RenderPlaylistOffline(options, [](const QString&) {}, &error), 0) << error.toStdString();
    // Frees the audio layer after each render, so the next call starts from nothing.
    audio::FreeAll();
    std::vector<float> left;
    const std::vector<float> air = testsupport::ReadWavFloat32(options.out);
    for (size_t i = 0; i < air.size(); i += 2) left.push_back(air[i]);
    return testsupport::ToneAmplitude(left, kRate, 440, kRate / 2, 4410);
  };
  EXPECT_NEAR(render("?none?"), 0.5, 1e-3);
  EXPECT_NEAR(render("gain.so:faulty"), 0.25, 1e-3);
  // A missing plug-in does not stop the render: the track goes out at its full 0.5.
  EXPECT_NEAR(render("gone.so:echo"), 0.5, 1e-3);
  DspPluginHost::SetDefaultChecker({});
  EXPECT_TRUE(PlayReport(station_.Folder()).TodayLines().join("\n").contains(
      "Plug-in gone.so:echo is missing from \"Plugins/LADSPA\" and was not started"));
}

}  // namespace
