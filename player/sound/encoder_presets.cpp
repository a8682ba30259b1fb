/*
 * Translates encoder presets between text and fixed-size records, and turns a preset's command
 * into an argument list and an output path. Saving runs each preset through the field writer and
 * loading runs the file's bytes through the field reader, both driven by the same three field
 * positions, so the layout is defined once. For a conversion, a command is split into words first
 * and the placeholders are filled in afterwards; that order keeps blanks and quotes in a title
 * from creating extra arguments. The functions share no state.
 */
#include "player/sound/encoder_presets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/util/atomic_file.h"
#include "common/util/codepage.h"

namespace {

// The place of one text in a record: `offset` is its length byte, the characters start one byte
// later, and `chars` leaves the length byte out. The fields follow each other without gaps: 0 + 1
// + 100 = 101, 101 + 1 + 255 = 357, 357 + 1 + 8 = 366.
struct Field {
  int offset;
  int chars;
};
constexpr Field kName{0, kEncoderNameChars};
constexpr Field kCommand{101, kEncoderCommandChars};
constexpr Field kExt{357, kEncoderExtChars};
static_assert(kExt.offset + 1 + kExt.chars == kEncoderRecordBytes);

// Writes only the length and the bytes in use; the rest of the field keeps the zeros the record
// was created with. The size fits the single length byte because no field is wider than 255.
void PutField(QByteArray& record, Field f, const QString& text) {
  const QByteArray bytes = codepage::CutToWidth(codepage::FromUnicode(text), f.chars);
  record[f.offset] = static_cast<char>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), record.begin() + f.offset + 1);
}

QString GetField(const char* record, Field f) {
  // Read as unsigned, since a length of 128 or more could otherwise come out negative. The limit
  // keeps a damaged Name length of, say, 200 from running on into Command.
  const int length = std::min<int>(static_cast<unsigned char>(record[f.offset]), f.chars);
  return codepage::ToUnicode(QByteArray(record + f.offset + 1, length));
}

}  // namespace

QByteArray EncodeEncoderPreset(const EncoderPreset& preset) {
  QByteArray record(kEncoderRecordBytes, '\0');
  PutField(record, kName, preset.name);
  PutField(record, kCommand, preset.command);
  PutField(record, kExt, preset.ext);
  return record;
}

std::vector<EncoderPreset> DecodeEncoderPresets(const QByteArray& bytes) {
  std::vector<EncoderPreset> out;
  // Steps only over complete records: 800 bytes give two, and the last 68 are left alone.
  for (qsizetype at = 0; at + kEncoderRecordBytes <= bytes.size(); at += kEncoderRecordBytes) {
    const char* r = bytes.constData() + at;
    out.push_back({GetField(r, kName), GetField(r, kCommand), GetField(r, kExt)});
  }
  return out;
}

EncoderPreset CutEncoderPreset(const EncoderPreset& preset) {
  // An encoded preset is exactly one record long, so the decoded list has a front element.
  return DecodeEncoderPresets(EncodeEncoderPreset(preset)).front();
}

bool LoadEncoderPresets(const QString& path, std::vector<EncoderPreset>* presets, QString* error) {
  // Cleared before anything can fail, so a caller that gets false holds an empty list and not an
  // old one.
  presets->clear();
  if (!QFileInfo::exists(path)) return true;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = file.errorString();
    return false;
  }
  const QByteArray bytes = file.readAll();
  // readAll returns whatever it got before an error, so a short result alone would look like a
  // shorter list.
  if (file.error() != QFileDevice::NoError) {
    if (error) *error = file.errorString();
    return false;
  }
  *presets = DecodeEncoderPresets(bytes);
  return true;
}

bool SaveEncoderPresets(const QString& path, const std::vector<EncoderPreset>& presets, QString* error) {
  QByteArray bytes;
  for (const EncoderPreset& p : presets) bytes += EncodeEncoderPreset(p);
  QDir().mkpath(QFileInfo(path).absolutePath());
  return WriteFileAtomic(path, bytes, error);
}

std::vector<EncoderPreset> StarterEncoderPresets() {
  // lame and oggenc get their tags from the player's own tag writers afterwards; flac and opusenc
  // files have none, so their tags travel on the command line.
  return {
      {QStringLiteral("MP3 (lame, VBR ~190 kbit/s)"), QStringLiteral("lame --quiet -V 2 %i %o"), QStringLiteral("mp3")},
      {QStringLiteral("Ogg Vorbis (oggenc, q5)"), QStringLiteral("oggenc --quiet -q 5 -o %o %i"), QStringLiteral("ogg")},
      {QStringLiteral("FLAC (flac -5)"),
       QStringLiteral("flac --silent -5 -f -T TITLE=%t -T ARTIST=%a -T ALBUM=%l -T DATE=%y -T COMMENT=%c -T GENRE=%g "
                      "-o %o %i"),
       QStringLiteral("flac")},
      {QStringLiteral("Opus (opusenc, 128 kbit/s)"),
       QStringLiteral("opusenc --quiet --bitrate 128 --title %t --artist %a --album %l --date %y --comment COMMENT=%c "
                      "--genre %g %i %o"),
       QStringLiteral("opus")},
  };
}

// A null `quote` means outside quotes. `inWord` is kept apart from the text of the word so that an
// empty pair of quotes still yields an argument: a "b c"d '' gives three words, a, b cd and an
// empty one.
bool SplitEncoderCommand(const QString& command, QStringList* words) {
  words->clear();
  QString word;
  bool inWord = false;
  QChar quote;
  for (qsizetype i = 0; i < command.size(); ++i) {
    const QChar c = command[i];
    if (!quote.isNull()) {
      if (c == quote) {
        quote = QChar();
      } else if (c == '\\' && quote == '"' && i + 1 < command.size()) {
        word += command[++i];
      } else {
        // Within single quotes a backslash arrives here too and stays an ordinary character.
        word += c;
      }
    } else if (c == '\'' || c == '"') {
      quote = c;
      inWord = true;
    } else if (c == '\\' && i + 1 < command.size()) {
      word += command[++i];
      inWord = true;
    } else if (c.isSpace()) {
      if (inWord) *words << word;
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (!quote.isNull()) return false;
  if (inWord) *words << word;
  return true;
}

// Goes over each word once and never rescans inserted values, so a title containing %o stays as it
// is. An unknown placeholder is kept with its percent sign, as is a percent sign at the end of a
// word.
QStringList SubstituteEncoderPlaceholders(const QStringList& words, const EncoderPlaceholders& v) {
  QStringList out;
  for (const QString& w : words) {
    QString r;
    for (qsizetype i = 0; i < w.size(); ++i) {
      if (w[i] != '%' || i + 1 >= w.size()) {
        r += w[i];
        continue;
      }
      const QChar k = w[++i];
      if (k == 'i') r += v.input;
      else if (k == 'o') r += v.output;
      else if (k == 't') r += v.title;
      else if (k == 'a') r += v.artist;
      else if (k == 'l') r += v.album;
      else if (k == 'y') r += v.year;
      else if (k == 'c') r += v.comment;
      else if (k == 'g') r += v.genre;
      else if (k == '%') r += '%';
      else r += QStringLiteral("%") + k;
    }
    out << r;
  }
  return out;
}

QString EncoderOutputPath(const QString& source, const QString& outDir, const QString& ext, const QStringList& taken,
                          QString* error) {
  const QFileInfo src(source);
  QString extension = ext.trimmed();
  while (extension.startsWith('.')) extension.remove(0, 1);
  // "Change the extension to" left empty keeps the source's extension.
  if (extension.isEmpty()) extension = src.suffix();
  // Made absolute and cleaned like `sourcePath` below, because the two are compared as plain
  // strings.
  const QString dir = QDir::cleanPath(QDir(outDir).absolutePath());
  const QString base = src.completeBaseName();
  auto name = [&](int n) {
    const QString stem = n > 1 ? QStringLiteral("%1 (%2)").arg(base).arg(n) : base;
    return dir + '/' + (extension.isEmpty() ? stem : stem + '.' + extension);
  };
  const QString sourcePath = QDir::cleanPath(src.absoluteFilePath());
  // The canonical path resolves links, which catches a candidate that reaches the source by
  // another route. It is empty for a file that does not exist, hence the emptiness test in the
  // loop.
  const QString sourceCanonical = src.canonicalFilePath();
  for (int n = 1; n < 10000; ++n) {
    const QString candidate = name(n);
    const QString canonical = QFileInfo(candidate).canonicalFilePath();
    const bool isSource = candidate == sourcePath || (!canonical.isEmpty() && canonical == sourceCanonical);
    // Only the unnumbered name is refused outright; a numbered name that links to the source is
    // passed over and the next number tried.
    if (isSource && n == 1) {
      if (error) *error = QStringLiteral("the output would overwrite the source");
      return QString();
    }
    if (!isSource && !taken.contains(candidate)) return candidate;
  }
  if (error) *error = QStringLiteral("no free output name");
  return QString();
}
