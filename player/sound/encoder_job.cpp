#include "player/sound/encoder_job.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <vector>

#include "common/platform/program_folder.h"
#include "common/tags/file_info.h"
#include "common/util/codepage.h"
#include "player/sound/encoder_presets.h"
#include "player/sound/encoder_source.h"

namespace {

// Frames per write to the encoder: 256 KiB of stereo, a quarter of the pipe.
constexpr int kChunkFrames = 65536;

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

TagRecord SourceTags(const QString& source) {
  TagRecord record = EmptyTagRecord();
  GetFileInfo(source, record);
  return record;
}

QString TagText(const QByteArray& bytes) { return codepage::ToUnicode(bytes).trimmed(); }

// The encoder as a child process with a pipe on its standard input: written with plain blocking
// writes, so the encoder is fed as fast as it reads (a signal interrupts a write, so that a stop
// is seen at once). Its standard output goes to /dev/null, its errors to the helper's.
class EncoderProcess {
 public:
  ~EncoderProcess() { Stop(); }

  bool Start(const QString& program, const QStringList& args, QString* error) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      *error = QString::fromLocal8Bit(std::strerror(errno));
      return false;
    }
    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(program));
    for (const QString& a : args) storage.push_back(a.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& b : storage) argv.push_back(b.data());
    argv.push_back(nullptr);
    const int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      // The encoder ends with its helper, even when the helper is killed.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);
      dup2(fds[0], STDIN_FILENO);
      if (devnull >= 0) dup2(devnull, STDOUT_FILENO);
      signal(SIGPIPE, SIG_DFL);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(fds[0]);
    if (devnull >= 0) close(devnull);
    // A larger pipe lets the encoder read big stretches at a time instead of waking for every
    // 64 KiB (the system may refuse; the default then stays).
    fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    if (pid_ < 0) {
      close(fds[1]);
      *error = QString::fromLocal8Bit(std::strerror(errno));
      return false;
    }
    in_ = fds[1];
    return true;
  }

  // False when the encoder no longer reads (it ended) or a stop came.
  bool Write(const void* data, size_t size, const std::atomic<bool>& stop) {
    const char* bytes = static_cast<const char*>(data);
    size_t at = 0;
    while (at < size) {
      const ssize_t n = write(in_, bytes + at, size - at);
      if (n > 0) {
        at += static_cast<size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        if (stop.load()) return false;
      } else {
        return false;
      }
    }
    return true;
  }

  // Closes its input and waits for it; false when a stop came first (the encoder is then stopped).
  bool Finish(const std::atomic<bool>& stop, int* status) {
    CloseInput();
    int raw = 0;
    for (;;) {
      const pid_t r = waitpid(pid_, &raw, 0);
      if (r == pid_) break;
      if (r < 0 && errno == EINTR) {
        if (stop.load()) {
          Stop();
          return false;
        }
        continue;
      }
      *status = -1;
      pid_ = -1;
      return true;
    }
    pid_ = -1;
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
    // 127 from the child: the program could not be run.
    return true;
  }

  // SIGTERM, then SIGKILL after 2 s.
  void Stop() {
    CloseInput();
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 200; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      usleep(10000);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  void CloseInput() {
    if (in_ >= 0) close(in_);
    in_ = -1;
  }
  pid_t pid_ = -1;
  int in_ = -1;
};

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

  QString why;
  std::unique_ptr<EncoderSource> source = OpenPcmWavSource(job.source);
  if (!source) source = OpenDecodedSource(job.source, &why);
  if (!source) return fail(EncoderResult::SourceUnreadable, why);
  const int rate = source->Rate();
  const int channels = source->Channels();
  const int64_t frames = source->Frames();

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
  EncoderProcess encoder;
  QString error;
  if (!encoder.Start(program, SubstituteEncoderPlaceholders(words, values), &error))
    return fail(EncoderResult::EncoderMissing, error);

  auto abandon = [&](EncoderResult r, const QString& why) {
    encoder.Stop();
    QFile::remove(part);
    return fail(r, why);
  };

  report(0, 100);
  const QByteArray header = WavHeader(rate, channels, static_cast<uint64_t>(frames));
  bool written = encoder.Write(header.constData(), static_cast<size_t>(header.size()), stop);
  std::vector<int16_t> pcm(static_cast<size_t>(kChunkFrames) * channels);
  int64_t done = 0;
  int lastPercent = -1;
  while (written && done < frames) {
    if (stop.load()) return abandon(EncoderResult::Stopped, QStringLiteral("stopped"));
    const int wanted = static_cast<int>(std::min<int64_t>(kChunkFrames, frames - done));
    int n = source->Read(pcm.data(), wanted);
    if (n <= 0) {
      // Shorter than its length said: the rest is silence.
      n = wanted;
      std::fill(pcm.begin(), pcm.begin() + static_cast<qsizetype>(n) * channels, int16_t{0});
    }
    written = encoder.Write(pcm.data(), static_cast<size_t>(n) * channels * sizeof(int16_t), stop);
    done += n;
    const int percent = frames > 0 ? static_cast<int>(done * 100 / frames) : 100;
    if (percent != lastPercent) {
      lastPercent = percent;
      if (report(1, std::min(percent, 100)) == 1) return abandon(EncoderResult::Stopped, QStringLiteral("stopped"));
    }
  }
  if (stop.load()) return abandon(EncoderResult::Stopped, QStringLiteral("stopped"));
  int status = 0;
  if (!encoder.Finish(stop, &status)) return abandon(EncoderResult::Stopped, QStringLiteral("stopped"));
  if (status != 0) {
    QFile::remove(part);
    return fail(EncoderResult::EncoderFailed, QStringLiteral("%1 ended with status %2").arg(program).arg(status));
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
