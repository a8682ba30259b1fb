#pragma once
// One conversion as the encoder helper (`valmora-encoder`) runs it: read the source (a 16-bit
// WAV as it is, anything else decoded with the audio layer: see EncoderSource), start the
// preset's encoder with an argument list (never through a shell) and write the audio to its
// standard input as a 16-bit WAV stream, into "<output>.part";
// when the encoder ends with status 0 the file is renamed to its name and given the source's
// tags. Progress goes to the caller's reporter with the progress message's wParam values:
// 0 the maximum (100), 1 the position (0..100; a reply of 1 stops the conversion), and the
// caller sends 2 with the result code when Run returns. A failure or stop removes the partial
// file. Helper process, one thread.
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>

// The result codes (lParam of the done message).
enum class EncoderResult : int {
  Ok = 0,
  SourceUnreadable = 1,  // the audio layer cannot decode the source
  EncoderMissing = 2,    // the encoder program is not found or cannot start
  EncoderFailed = 3,     // it ended with a status other than 0, or wrote nothing
  Stopped = 4,           // stopped by the player (reply 1 or SIGTERM)
  OutputFailed = 5,      // the output cannot be written, or would be the source
  BadCommand = 6,        // the preset's command is empty or has an unclosed quote
};
QString EncoderResultText(int code);

struct EncoderJob {
  QString source;
  QString outDir;
  QString ext;
  QString command;  // the preset's command (its program relative to the station's "plugins")
  QString output;   // the file to make (from EncoderOutputPath)
};

// The command line of the helper: HANDLE SOURCE OUTDIR EXT COMMAND OUTPUT.
QStringList EncoderHelperArguments(uint32_t handle, const EncoderJob& job);

// Returns the reply of the progress message.
using EncoderReporter = std::function<int64_t(int wParam, int64_t lParam)>;

// The encoder program of a command's first word: a name with a "/" is taken below the station's
// "plugins" folder (or as it is when absolute); a bare name is looked for in "plugins" first,
// then on PATH. Empty when there is none.
QString ResolveEncoderProgram(const QString& word);

// Runs the job; `stop` (set by the SIGTERM handler) is polled. Writes what went wrong to `log`.
EncoderResult RunEncoderJob(const EncoderJob& job, const EncoderReporter& report, const std::atomic<bool>& stop,
                            QString* log = nullptr);
