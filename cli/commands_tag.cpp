// valmora tag: the tag record of a file as JSON, or a tag record written into a file.
#include <QFileInfo>
#include <cstring>

#include "cli/command.h"
#include "common/tags/file_info.h"
#include "common/util/codepage.h"
#include "common/util/regular_file.h"

namespace {

// Shows a file's tag as one line of JSON, or builds a tag record from field=TEXT arguments and
// writes it. RunTag takes the flags and the path, then hands over to ShowTag or WriteTag. Both
// work on a TagRecord that starts out empty and holds code page bytes: Text turns these into
// Unicode for output, and codepage::FromUnicode does the reverse for input. Mistakes on the
// command line give status 2, trouble with the file 1.
QString JsonString(const QString& text) {
  QString out = "\"";
  for (QChar c : text) {
    switch (c.unicode()) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c.unicode() < 0x20)
          out += QString("\\u%1").arg(c.unicode(), 4, 16, QChar('0'));
        else
          out += c;
    }
  }
  return out + "\"";
}

// A field's text up to its first zero byte, from the code page, not trimmed.
QString Text(const QByteArray& bytes) { return codepage::ToUnicode(bytes); }

// False (with the message) when `path` is not a regular file: say what it is.
bool IsTagFile(const QString& path) {
  const FileKind kind = KindOfFile(path);
  if (kind == FileKind::Regular) return true;
  CliErr(kind == FileKind::Missing ? "file not found: " + path : path + ": " + FileKindText(kind) + ", not a file");
  return false;
}

int ShowTag(const QString& path, bool withDescription) {
  if (!IsTagFile(path)) return 1;
  TagRecord record = EmptyTagRecord();
  QString description, error;
  // A null description pointer means it was not asked for. A file without a tag is no failure:
  // "found" is false and the status is still 0. Only a message in error ends the command.
  const bool found = GetFileInfo(path, record, withDescription ? &description : nullptr, &error);
  if (!error.isEmpty()) {
    CliErr(error);
    return 1;
  }
  QStringList fields;
  fields << QString("\"found\":") + (found ? "true" : "false");
  fields << "\"marker\":" + JsonString(Text(TagFieldText(record.marker)));
  fields << "\"title\":" + JsonString(Text(TagFieldText(record.title)));
  fields << "\"artist\":" + JsonString(Text(TagFieldText(record.artist)));
  fields << "\"album\":" + JsonString(Text(TagFieldText(record.album)));
  fields << "\"year\":" + JsonString(Text(TagFieldText(record.year)));
  fields << "\"comment\":" + JsonString(Text(TagFieldText(record.comment)));
  fields << "\"genre\":" + JsonString(Text(TagGenreText(record)));
  if (withDescription) fields << "\"description\":" + JsonString(description);
  CliOut("{" + fields.join(",") + "}");
  return 0;
}

// The file's present tag is not read first: a field that is not named goes to SetFileTag as
// EmptyTagRecord left it, so a caller who wants to keep a value has to give it again.
int WriteTag(const QString& path, QStringList args) {
  bool genreGiven = false, markerGiven = false;
  const QString genreByteText = TakeOption(args, "--genre-byte", &genreGiven);
  const QString marker = TakeOption(args, "--marker", &markerGiven);
  int genreByte = kGenreNone;
  if (genreGiven) {
    bool ok = false;
    genreByte = genreByteText.toInt(&ok);
    // The range check makes the later cast to uint8_t exact; without it 256 would be written as 0.
    if (!ok || genreByte < 0 || genreByte > 255) {
      CliErr("--genre-byte takes a number from 0 to 255");
      return 2;
    }
  }
  TagRecord record = EmptyTagRecord();
  const QByteArray markerBytes = markerGiven ? codepage::FromUnicode(marker) : QByteArray("TAG");
  // At most three bytes are copied, counted after conversion to the code page. A shorter marker
  // such as "AB" leaves the third byte as it was in the empty record.
  std::memcpy(record.marker, markerBytes.constData(), static_cast<size_t>(std::min<qsizetype>(3, markerBytes.size())));
  for (const QString& arg : args) {
    // The split is at the first equals sign, so "title=A=B" sets the title to "A=B", and "title="
    // gives an empty value.
    const qsizetype eq = arg.indexOf('=');
    const QString key = eq < 0 ? arg : arg.left(eq);
    const QByteArray value = codepage::FromUnicode(eq < 0 ? QString() : arg.mid(eq + 1));
    if (eq < 0) {
      CliErr("expected field=TEXT, got \"" + arg + "\"");
      return 2;
    }
    if (key == "title") SetTagField(record.title, value);
    else if (key == "artist") SetTagField(record.artist, value);
    else if (key == "album") SetTagField(record.album, value);
    else if (key == "year") SetTagField(record.year, value);
    else if (key == "comment") SetTagField(record.comment, value);
    else if (key == "genre") SetTagGenreText(record, value);
    else {
      CliErr("unknown field \"" + key + "\" (title, artist, album, year, comment, genre)");
      return 2;
    }
  }
  // The file is looked at only after every argument has been accepted, so a bad field name stops
  // the command before anything is written.
  if (!IsTagFile(path)) return 1;
  // SetFileTag passes over formats it has no writer for; a command must not claim it wrote.
  const QString format = UnwritableTagFormat(path);
  if (!format.isEmpty()) {
    CliErr(path + ": the tag of " + format + " files cannot be written (MP3, WAV, Ogg Vorbis and WMA can)");
    return 1;
  }
  if (!SetFileTag(path, record, static_cast<uint8_t>(genreByte))) {
    CliErr("the tag of " + path + " was not written");
    return 1;
  }
  return 0;
}

int RunTag(QStringList args) {
  const bool write = TakeFlag(args, "--write");
  const bool withDescription = TakeFlag(args, "--description");
  if (args.isEmpty()) {
    CliErr("tag: a file is needed (see valmora --help)");
    return 2;
  }
  // The first argument left after the flags is the path, so the file has to come before
  // --genre-byte, --marker and the fields.
  const QString path = args.takeFirst();
  if (write) return WriteTag(path, args);
  if (!args.isEmpty()) {
    CliErr("tag: unexpected \"" + args.first() + "\"");
    return 2;
  }
  return ShowTag(path, withDescription);
}

}  // namespace

// Both entries carry the same name and the same function. The dispatcher runs the first match, so
// the second one only adds the writing form to the help list.
void RegisterTagCommands(CliCommands& commands) {
  commands.push_back({"tag", "tag FILE [--description]", "the file's tag record as JSON", RunTag});
  commands.push_back({"tag", "tag FILE --write [title=T] [artist=A] [album=B] [year=Y] [comment=C] [genre=G] "
                             "[--genre-byte N] [--marker M]",
                      "write a tag record (marker TAG, genre byte 255 unless given)", RunTag});
}
