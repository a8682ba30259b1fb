#include "player/sound/encoder_job.h"

#include <sys/prctl.h>
#include <csignal>
#include <cstdio>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <cmath>
#include <vector>

#include "common/audio/audio_stream.h"
#include "common/platform/program_folder.h"
#include "common/tags/file_info.h"
#include "common/util/codepage.h"
#include "player/sound/encoder_presets.h"

namespace {

constexpr int kChunkFrames = 8192;
constexpr qint64 kPipeBacklog = 1 << 20;  // bytes queued for the encoder before we wait for it
constexpr int kPollMs = 100;

void PutLe(QByteArray& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

QByteArray WavHeader(int rate, int channels, uint64_t frames) {
  const uint64_t data64 = frames * static_cast<uint64_t>(channels) * 2;
  // A stream too long for RIFF sizes says "to the end" (encoders read such a stream to its end).
  const uint32_t data = data64 > 0xFFFFFFDBull ? 0xFFFFFFDBu : static_cast<uint32_t>(data64);
  QByteArray h;
  h += "RIFF";
  PutLe(h, data + 36, 4);
  h += "WAVEfmt ";
  PutLe(h, 16, 4);
  PutLe(h, 1, 2);  // PCM
  PutLe(h, static_cast<uint32_t>(channels), 2);
  PutLe(h, static_cast<uint32_t>(rate), 4);
  PutLe(h, static_cast<uint32_t>(rate * channels * 2), 4);
  PutLe(h, static_cast<uint32_t>(channels * 2), 2);
  PutLe(h, 16, 2);
  h += "data";
  PutLe(h, data, 4);
  return h;
}

// Frames of the source, counted by decoding it once (a demuxer's length can differ by a codec
// frame, and the WAV header must be exact for encoders that trust it).
int64_t CountFrames(const QString& path, int* rate, int* channels) {
  audio::StreamOwner stream(audio::StreamCreateFile(path, audio::kStreamDecodeOnly));
  if (!stream) return -1;
  audio::StreamInfo info;
  if (!audio::GetInfo(stream.Get(), &info) || info.channels < 1) return -1;
  *rate = info.sampleRate;
  *channels = info.channels;
  std::vector<float> buffer(static_cast<size_t>(kChunkFrames) * info.channels);
  int64_t frames = 0;
  for (;;) {
    const int n = audio::Read(stream.Get(), buffer.data(), static_cast<int>(buffer.size()));
    if (n < 0) return frames > 0 ? frames : -1;
    if (n == 0) break;
    frames += n / info.channels;
  }
  return frames;
}

TagRecord SourceTags(const QString& source) {
  TagRecord record = EmptyTagRecord();
  GetFileInfo(source, record);
  return record;
}

QString TagText(const QByteArray& bytes) { return codepage::ToUnicode(bytes).trimmed(); }

void StopEncoder(QProcess& encoder) {
  if (encoder.state() == QProcess::NotRunning) return;
  encoder.terminate();
  if (!encoder.waitForFinished(2000)) {
    encoder.kill();
    encoder.waitForFinished(-1);
  }
}

}  // namespace

QString EncoderResultText(int code) {
  switch (static_cast<EncoderResult>(code)) {
    case EncoderResult::Ok: return QStringLiteral("done");
    case EncoderResult::SourceUnreadable: return QStringLiteral("the source cannot be decoded");
    case EncoderResult::EncoderMissing: return QStringLiteral("the encoder program is missing or cannot start");
    case EncoderResult::EncoderFailed: return QStringLiteral("the encoder failed");
    case EncoderResult::Stopped: return QStringLiteral("stopped");
    case EncoderResult::OutputFailed: return QStringLiteral("the output cannot be written");
    case EncoderResult::BadCommand: return QStringLiteral("the encoder command is empty or malformed");
  }
  return QStringLiteral("error %1").arg(code);
}

QStringList EncoderHelperArguments(uint32_t handle, const EncoderJob& job) {
  return {QString::number(handle), job.source, job.outDir, job.ext, job.command, job.output};
}

QString ResolveEncoderProgram(const QString& word) {
  if (word.isEmpty()) return QString();
  auto executable = [](const QString& path) {
    const QFileInfo f(path);
    return f.isFile() && f.isExecutable() ? f.absoluteFilePath() : QString();
  };
  if (QDir::isAbsolutePath(word)) return executable(word);
  const QString inPlugins = executable(StationFilePath(QStringLiteral("plugins/") + word));
  if (!inPlugins.isEmpty() || word.contains('/')) return inPlugins;
  return QStandardPaths::findExecutable(word);
}

EncoderResult RunEncoderJob(const EncoderJob& job, const EncoderReporter& report, const std::atomic<bool>& stop,
                            QString* log) {
  auto fail = [&](EncoderResult r, const QString& why) {
    if (log) *log = why;
    return r;
  };
  const QString part = job.output + QStringLiteral(".part");
  if (job.output.isEmpty() || QFileInfo(job.output).absoluteFilePath() == QFileInfo(job.source).absoluteFilePath())
    return fail(EncoderResult::OutputFailed, QStringLiteral("no output name, or the output is the source"));

  QStringList words;
  if (!SplitEncoderCommand(job.command, &words) || words.isEmpty())
    return fail(EncoderResult::BadCommand, QStringLiteral("command: %1").arg(job.command));
  const QString program = ResolveEncoderProgram(words.takeFirst());
  if (program.isEmpty()) return fail(EncoderResult::EncoderMissing, QStringLiteral("no program for: %1").arg(job.command));

  int rate = 0;
  int channels = 0;
  const int64_t frames = CountFrames(job.source, &rate, &channels);
  if (frames < 0) return fail(EncoderResult::SourceUnreadable, job.source);
  audio::StreamOwner stream(audio::StreamCreateFile(job.source, audio::kStreamDecodeOnly));
  if (!stream) return fail(EncoderResult::SourceUnreadable, job.source);

  const TagRecord tags = SourceTags(job.source);
  EncoderPlaceholders values;
  values.input = QStringLiteral("-");
  values.output = part;
  values.title = TagText(TagFieldText(tags.title));
  values.artist = TagText(TagFieldText(tags.artist));
  values.album = TagText(TagFieldText(tags.album));
  values.year = TagText(TagFieldText(tags.year));
  values.comment = TagText(TagFieldText(tags.comment));
  values.genre = TagText(TagGenreText(tags));

  QDir().mkpath(QFileInfo(job.output).absolutePath());
  QFile::remove(part);
  QProcess encoder;
  encoder.setProgram(program);
  encoder.setArguments(SubstituteEncoderPlaceholders(words, values));
  encoder.setStandardOutputFile(QProcess::nullDevice());
  encoder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // The encoder ends with its helper, even when the helper is killed.
  encoder.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
  encoder.start();
  if (!encoder.waitForStarted(-1)) return fail(EncoderResult::EncoderMissing, encoder.errorString());

  auto abandon = [&](EncoderResult r, const QString& why) {
    StopEncoder(encoder);
    QFile::remove(part);
    return fail(r, why);
  };

  report(0, 100);
  encoder.write(WavHeader(rate, channels, static_cast<uint64_t>(frames)));
  std::vector<float> samples(static_cast<size_t>(kChunkFrames) * channels);
  QByteArray pcm;
  int64_t done = 0;
  int lastPercent = -1;
  bool encoderGone = false;
  while (!encoderGone) {
    if (stop.load()) return abandon(EncoderResult::Stopped, QStringLiteral("stopped"));
    const int n = audio::Read(stream.Get(), samples.data(), static_cast<int>(samples.size()));
    if (n <= 0) break;
    pcm.resize(static_cast<qsizetype>(n) * 2);
    auto* out = reinterpret_cast<int16_t*>(pcm.data());
    for (int i = 0; i < n; ++i)
      out[i] = static_cast<int16_t>(std::lrint(std::clamp(samples[static_cast<size_t>(i)], -1.0f, 1.0f) * 32767.0f));
    // Never more than the header promised (a decoder giving more on the second pass).
    const int64_t room = (frames - done) * channels * 2;
    if (room <= 0) break;
    encoder.write(pcm.constData(), std::min<qsizetype>(pcm.size(), room));
    done += n / channels;
    while (encoder.bytesToWrite() > kPipeBacklog) {
      if (encoder.state() == QProcess::NotRunning) {
        encoderGone = true;
        break;
      }
      encoder.waitForBytesWritten(kPollMs);
      if (stop.load()) return abandon(EncoderResult::Stopped, QStringLiteral("stopped"));
    }
    const int percent = frames > 0 ? static_cast<int>(done * 100 / frames) : 100;
    if (percent != lastPercent) {
      lastPercent = percent;
      if (report(1, std::min(percent, 100)) == 1) return abandon(EncoderResult::Stopped, QStringLiteral("stopped"));
    }
  }
  while (encoder.bytesToWrite() > 0 && encoder.state() != QProcess::NotRunning) {
    encoder.waitForBytesWritten(kPollMs);
    if (stop.load()) return abandon(EncoderResult::Stopped, QStringLiteral("stopped"));
  }
  encoder.closeWriteChannel();
  while (!encoder.waitForFinished(kPollMs)) {
    if (encoder.state() == QProcess::NotRunning) break;
    if (stop.load()) return abandon(EncoderResult::Stopped, QStringLiteral("stopped"));
  }
  if (encoder.exitStatus() != QProcess::NormalExit || encoder.exitCode() != 0) {
    QFile::remove(part);
    return fail(EncoderResult::EncoderFailed, QStringLiteral("%1 ended with status %2").arg(program).arg(encoder.exitCode()));
  }
  if (QFileInfo(part).size() <= 0) {
    QFile::remove(part);
    return fail(EncoderResult::EncoderFailed, QStringLiteral("%1 wrote nothing").arg(program));
  }
  // rename(2) replaces a file of that name from an earlier run in one step.
  if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(job.output).constData()) != 0) {
    QFile::remove(part);
    return fail(EncoderResult::OutputFailed, QStringLiteral("cannot rename to %1").arg(job.output));
  }
  // The source's tags with the player's own writers (MP3: ID3v1, Ogg: Vorbis comments); other
  // formats got them on the encoder's command line.
  const QString suffix = QFileInfo(job.output).suffix().toLower();
  TagRecord record = tags;
  if (suffix == QLatin1String("mp3") || suffix == QLatin1String("ogg")) {
    std::memcpy(record.marker, suffix == QLatin1String("mp3") ? "TAG" : "OGG", 3);
    const int genre = GenreNames().indexOf(codepage::ToUnicode(TagGenreText(tags)));
    SetFileTag(job.output, record, genre >= 0 ? static_cast<uint8_t>(genre) : kGenreNone);
  }
  return EncoderResult::Ok;
}
