#pragma once
// Helpers for tests only: temporary station folders, generated tones, fixtures encoded by the
// command-line tools, captured message boxes.
#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "common/platform/report.h"

namespace testsupport {

// A temporary station folder with the station skeleton copied in (Lang, Presets, Profile, ...),
// selected as the program folder for the lifetime of the object.
class TempStation {
 public:
  TempStation();
  ~TempStation();
  QString Folder() const;                    // with trailing "/"
  QString Path(const QString& relative) const;  // Folder() + relative
 private:
  QTemporaryDir dir_;
};

// Records every message box instead of showing it; restores the previous reporter on destruction.
class CapturedMessages : public MessageReporter {
 public:
  struct Message { MessageKind kind; QString caption; QString text; };
  CapturedMessages();
  ~CapturedMessages() override;
  void ShowMessage(MessageKind kind, const QString& caption, const QString& text) override;
  bool AskYesNo(const QString& caption, const QString& text, bool defaultAnswer) override;
  QList<Message> messages;
  bool answer = true;  // what AskYesNo returns
};

// A segment of a generated signal: `seconds` of a sine at `hz` with peak `amplitude` (0 = silence).
struct ToneSegment {
  double seconds;
  double hz;
  double amplitude;
};

// Interleaved float samples of the segments, every channel the same.
std::vector<float> MakeTone(const std::vector<ToneSegment>& segments, int sampleRate, int channels);

// The amplitude of a sine at `hz` in `count` samples of `samples` from `start` (Goertzel); 0 when
// the window does not fit. A window of a whole number of periods keeps other tones out.
double ToneAmplitude(const std::vector<float>& samples, int sampleRate, double hz, long start, int count);

// Writes 16-bit PCM (or 32-bit float) WAV. False on failure.
bool WriteWav(const QString& path, const std::vector<float>& samples, int sampleRate, int channels,
              bool asFloat = false);
// The samples of a WAV file's "data" chunk (other chunks skipped), interleaved: 32-bit float
// as they are, 16-bit PCM as value / 32768. Empty when the file or the chunk is missing.
std::vector<float> ReadWavFloat32(const QString& path);
std::vector<float> ReadWavPcm16(const QString& path);

// Runs a tool (no shell) and returns true when it exits 0; stderr is kept for the failure message.
bool RunTool(const QString& program, const QStringList& args, QString* output = nullptr);
bool HaveTool(const QString& program);

// Encodes a WAV file with ffmpeg (codec chosen by the extension of `out` unless `extraArgs` say
// otherwise). Returns false when the tool is missing or fails.
bool FfmpegEncode(const QString& wav, const QString& out, const QStringList& extraArgs = {});

// The QCoreApplication of a test program without widgets (or the application already made), made
// on first use and never destroyed.
QCoreApplication& CoreApplication();

// Absolute path of one of the built programs ("valmora", "player", ...): they live in the
// folder named by VALMORA_TEST_BIN (set by ctest), else in the build's "bin", never beside the
// tests.
QString ProgramFile(const QString& name);

// Absolute path of a file in the shared test data ("" when the folder is missing).
QString TestDataFile(const QString& relative);
bool HaveTestData();

}  // namespace testsupport

// Skips the current test when `tool` is not installed.
#define VALMORA_REQUIRE_TOOL(tool)                                   \
  do {                                                               \
    if (!testsupport::HaveTool(tool)) GTEST_SKIP() << tool " not installed"; \
  } while (0)
