/*
 * Gives tests a throwaway station folder, recorded message boxes, synthetic audio and a way to run
 * external programs. Audio can go full circle: MakeTone builds interleaved floats, WriteWav stores
 * them, FfmpegEncode converts the file through RunTool, and the ReadWav functions bring samples
 * back for ToneAmplitude to measure. TempStation and CapturedMessages act on program-wide
 * settings: their constructors install a folder or reporter, and their destructors set an empty
 * path or null.
 */
#include "common/testsupport/testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <cmath>
#include <cstring>

#include "common/platform/program_folder.h"

namespace testsupport {

namespace {

// QFile::copy creates no folders, so each folder must exist before its files arrive. Copy results
// are not checked, and a target that already exists is left as it is.
void CopyTree(const QString& from, const QString& to) {
  QDir().mkpath(to);
  QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString source = it.next();
    // With `from` "/src/station", the source "/src/station/Lang/a.txt" gives "Lang/a.txt", which
    // is then placed under `to`.
    const QString target = to + "/" + QDir(from).relativeFilePath(source);
    if (it.fileInfo().isDir())
      QDir().mkpath(target);
    else
      QFile::copy(source, target);
  }
}

}  // namespace

TempStation::TempStation() {
  CopyTree(QStringLiteral(VALMORA_SOURCE_DIR) + "/station", dir_.path());
  SetProgramFolder(Folder());
}

TempStation::~TempStation() { SetProgramFolder(QString()); }

QString TempStation::Folder() const { return dir_.path() + "/"; }

QString TempStation::Path(const QString& relative) const { return Folder() + relative; }

CapturedMessages::CapturedMessages() { SetMessageReporter(this); }

CapturedMessages::~CapturedMessages() { SetMessageReporter(nullptr); }

void CapturedMessages::ShowMessage(MessageKind kind, const QString& caption, const QString& text) {
  messages.append({kind, caption, text});
}

// The caller's default is ignored: the reply comes from `answer`, so a test sets that before
// triggering the question.
bool CapturedMessages::AskYesNo(const QString& caption, const QString& text, bool) {
  messages.append({MessageKind::Question, caption, text});
  return answer;
}

// Correlates the window with a cosine and a sine, so the starting phase does not matter. Over
// whole periods a sine of peak 0.5 sums to 0.5 * count / 2, and the factor 2 / count restores 0.5.
// Values are taken consecutively, so interleaved stereo must be split into channels first.
double ToneAmplitude(const std::vector<float>& samples, int sampleRate, double hz, long start, int count) {
  if (start < 0 || count <= 0 || start + count > static_cast<long>(samples.size())) return 0;
  double re = 0, im = 0;
  for (int i = 0; i < count; ++i) {
    const double phase = 2 * M_PI * hz * i / sampleRate;
    re += samples[static_cast<size_t>(start + i)] * std::cos(phase);
    im += samples[static_cast<size_t>(start + i)] * std::sin(phase);
  }
  return 2 * std::hypot(re, im) / count;
}

std::vector<float> MakeTone(const std::vector<ToneSegment>& segments, int sampleRate, int channels) {
  std::vector<float> out;
  double phase = 0;
  for (const ToneSegment& s : segments) {
    const long frames = std::lround(s.seconds * sampleRate);
    for (long i = 0; i < frames; ++i) {
      const float v = static_cast<float>(s.amplitude * std::sin(phase));
      // The phase runs on across segments, so a change of frequency causes no jump in the wave.
      phase += 2 * M_PI * s.hz / sampleRate;
      // One subtraction is enough while `hz` stays below `sampleRate`, as each step is then under
      // a full turn.
      if (phase > 2 * M_PI) phase -= 2 * M_PI;
      for (int c = 0; c < channels; ++c) out.push_back(v);
    }
  }
  return out;
}

bool WriteWav(const QString& path, const std::vector<float>& samples, int sampleRate, int channels, bool asFloat) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  const uint16_t bits = asFloat ? 32 : 16;
  const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * (bits / 8));
  // Integers go out in host byte order, which matches RIFF only on a little-endian machine.
  auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  f.write("RIFF");
  // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
  // for the data header make 36.
  u32(36 + dataBytes);
  f.write("WAVEfmt ");
  u32(16);
  // Format tag 3 is IEEE float, 1 is integer PCM.
  u16(asFloat ? 3 : 1);
  u16(static_cast<uint16_t>(channels));
  u32(static_cast<uint32_t>(sampleRate));
  u32(static_cast<uint32_t>(sampleRate * channels * bits / 8));
  u16(static_cast<uint16_t>(channels * bits / 8));
  u16(bits);
  f.write("data");
  u32(dataBytes);
  QByteArray data(static_cast<qsizetype>(dataBytes), 0);
  if (asFloat) {
    std::memcpy(data.data(), samples.data(), dataBytes);
  } else {
    auto* p = reinterpret_cast<int16_t*>(data.data());
    for (size_t i = 0; i < samples.size(); ++i) {
      // Clamping keeps the cast within int16_t: 1.5 becomes 32767 and -1.5 becomes -32767. Float
      // output is not clamped.
      const double v = std::clamp(static_cast<double>(samples[i]), -1.0, 1.0);
      p[i] = static_cast<int16_t>(std::lround(v * 32767));
    }
  }
  f.write(data);
  return f.error() == QFile::NoError;
}

bool HaveTool(const QString& program) { return !QStandardPaths::findExecutable(program).isEmpty(); }

bool RunTool(const QString& program, const QStringList& args, QString* output) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  if (!p.waitForStarted(10000)) return false;
  // A tool that reads standard input sees its end at once instead of waiting for data.
  p.closeWriteChannel();
  p.waitForFinished(120000);
  if (output) *output = QString::fromLocal8Bit(p.readAll());
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool FfmpegEncode(const QString& wav, const QString& out, const QStringList& extraArgs) {
  QStringList args{"-nostdin", "-loglevel", "error", "-y", "-i", wav};
  // ffmpeg applies options to the next file named, so `extraArgs` must stand between the input and
  // `out`.
  args << extraArgs << out;
  return RunTool("ffmpeg", args);
}

QCoreApplication& CoreApplication() {
  if (QCoreApplication* existing = QCoreApplication::instance()) return *existing;
  // Qt keeps references to argc and argv, so they must live as long as the application.
  static int argc = 1;
  static char name[] = "valmora-test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);  // torn down by nobody
  return *app;
}

QString ProgramFile(const QString& name) {
  const QString bin = qEnvironmentVariable("VALMORA_TEST_BIN", QStringLiteral(VALMORA_BINARY_DIR "/bin"));
  return bin + "/" + name;
}

QString TestDataFile(const QString& relative) {
  const QString path = QStringLiteral(VALMORA_TESTDATA_DIR) + "/" + relative;
  // A missing file also yields an empty string, even when the folder exists.
  return QFile::exists(path) ? path : QString();
}

bool HaveTestData() { return QDir(QStringLiteral(VALMORA_TESTDATA_DIR)).exists(); }

namespace {

// The bytes of the "data" chunk, walking the RIFF chunks after the 12-byte header.
QByteArray WavDataChunk(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  qsizetype at = 12;
  while (at + 8 <= bytes.size()) {
    uint32_t size;
    std::memcpy(&size, bytes.constData() + at + 4, 4);
    // A declared size beyond the end of the file is cut to the bytes present.
    if (bytes.mid(at, 4) == "data") return bytes.mid(at + 8, std::min<qsizetype>(size, bytes.size() - at - 8));
    // RIFF pads odd chunks to an even length: a size of 5 advances 8 + 5 + 1 = 14 bytes.
    at += 8 + qsizetype(size) + (size & 1);
  }
  return {};
}

}  // namespace

// The format chunk is not consulted, so the caller must know that the file holds floats; up to
// three leftover bytes are dropped.
std::vector<float> ReadWavFloat32(const QString& path) {
  const QByteArray data = WavDataChunk(path);
  std::vector<float> out(static_cast<size_t>(data.size() / 4));
  std::memcpy(out.data(), data.constData(), out.size() * 4);
  return out;
}

std::vector<float> ReadWavPcm16(const QString& path) {
  const QByteArray data = WavDataChunk(path);
  std::vector<float> out(static_cast<size_t>(data.size() / 2));
  for (size_t i = 0; i < out.size(); ++i) {
    int16_t v;
    std::memcpy(&v, data.constData() + i * 2, 2);
    // WriteWav scales by 32767, so a written 1.0 returns as 32767 / 32768, about 0.99997;
    // comparisons need a tolerance.
    out[i] = v / 32768.0f;
  }
  return out;
}

}  // namespace testsupport
