#include "common/tags/file_info.h"

#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/platform/report.h"
#include "common/tags/byte_source.h"
#include "common/tags/mpeg_audio.h"
#include "common/tags/ogg_vorbis.h"
#include "common/tags/wav_file.h"
#include "common/tags/wma_file.h"
#include "common/util/codepage.h"

namespace {

constexpr int kDescriptionMax = 201;
const char kEditorCaption[] = "Base tag editor";

// The long-lived reader instances every call uses. They are not safe for concurrent use, so
// each thread has its own set (the programs use only the UI thread's): no caller can reach
// another thread's instances.
struct Readers {
  TMPEGaudio mpeg;
  TWAVfile wav;
  TOggVorbis ogg;
  TWMA wma;
};

Readers& SharedReaders() {
  thread_local Readers readers;
  return readers;
}

enum class Kind { Mp3, Wav, Ogg, Wma, Other };

Kind KindOf(const QString& path) {
  const QString name = QFileInfo(path).fileName().toLower();
  if (name == QLatin1String("line.in")) return Kind::Mp3;
  const qsizetype dot = name.lastIndexOf('.');
  const QString ext = dot < 0 ? QString() : name.mid(dot);
  if (ext == QLatin1String(".mp3")) return Kind::Mp3;
  if (ext == QLatin1String(".wav")) return Kind::Wav;
  if (ext == QLatin1String(".ogg")) return Kind::Ogg;
  if (ext == QLatin1String(".wma")) return Kind::Wma;
  return Kind::Other;
}

// An I/O error goes to the caller when it asked for it, else to the general error report.
void ReportIoError(const QString& operation, const QString& path, const QString& reason, QString* ioError) {
  const QString message = "\"" + path + "\": " + reason;
  if (ioError) {
    *ioError = message;
    return;
  }
  ReportMessage(MessageKind::Error, QStringLiteral("Exception"),
                "Exception: " + message + "\r\nFunc: " + operation);
}

// The ID3v1 tag of the last 128 bytes into the record: marker and the five texts as stored,
// the genre byte as its name. False without a tag (the record is then left as it was).
bool ReadId3v1Record(ByteSource& source, TagRecord& record) {
  const int64_t size = source.Size();
  if (size < 128) return false;
  char tag[128];
  if (source.ReadAt(size - 128, tag, 128) != 128 || std::memcmp(tag, "TAG", 3) != 0) return false;
  std::memcpy(&record, tag, 127);  // marker, title, artist, album, year, comment
  const auto genre = static_cast<unsigned char>(tag[127]);
  if (genre < kGenreCount) SetTagGenreText(record, GenreNames().at(genre).toLatin1());
  return true;
}

QString Limited(const QString& line) { return line.left(kDescriptionMax); }

QString Mp3Line(const TMPEGaudio& mpeg) {
  return Limited(mpeg.ChannelMode() + "   " + QString::number(static_cast<uint16_t>(mpeg.BitRate())) + "kbit   " +
                 QString::number(mpeg.SampleRate()) + "Hz");
}

QString WavLine(const TWAVfile& wav) {
  return Limited(wav.ChannelMode() + "   " + QString::number(wav.SampleRate()) + "Hz   " +
                 QString::number(wav.BytesPerSecond()) + " BytesPerSec");
}

QString StreamLine(const QString& channels, int bitRate, uint32_t sampleRate) {
  return Limited(channels + "   " + QString::number(bitRate) + "kbit   " + QString::number(sampleRate) + "Hz");
}

QString OggLine(const TOggVorbis& ogg) { return StreamLine(ogg.ChannelMode(), ogg.BitRate(), ogg.SampleRate()); }
QString WmaLine(const TWMA& wma) { return StreamLine(wma.ChannelMode(), wma.BitRate(), wma.SampleRate()); }

QByteArray TrimBytes(const QByteArray& bytes) {
  qsizetype begin = 0, end = bytes.size();
  while (begin < end && static_cast<unsigned char>(bytes[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(bytes[end - 1]) <= ' ') --end;
  return bytes.mid(begin, end - begin);
}

// A record field holds at most `width` bytes of a stored text. When it holds just what the
// file's text gives cut to that width, the text is unchanged and is written back whole, so that
// saving other fields does not shorten a long title or lose characters the code page lacks.
bool FieldKeepsStored(const QByteArray& field, const QByteArray& stored, int width) {
  return TrimBytes(field) == TrimBytes(codepage::CutToWidth(stored, width));
}

QByteArray OggValue(const QByteArray& field, const QByteArray& stored, int width) {
  return FieldKeepsStored(field, stored, width) ? stored : field;
}

QString WmaValue(const QByteArray& field, const QString& stored, int width) {
  return FieldKeepsStored(field, codepage::FromUnicode(stored), width) ? stored : codepage::ToUnicode(field);
}

bool WriteOgg(const QString& path, const TagRecord& record) {
  TOggVorbis& ogg = SharedReaders().ogg;
  if (!ogg.ReadFromFile(path)) return false;  // the untouched texts must come from the file
  ogg.SetTitle(OggValue(TagFieldText(record.title), ogg.Title(), 30));
  ogg.SetArtist(OggValue(TagFieldText(record.artist), ogg.Artist(), 30));
  ogg.SetComment(OggValue(TagFieldText(record.comment), ogg.Comment(), 30));
  ogg.SetGenre(OggValue(TagGenreText(record), ogg.Genre(), 30));
  return ogg.SaveTag(path);
}

bool WriteWma(const QString& path, const TagRecord& record) {
  TWMA& wma = SharedReaders().wma;
  if (!wma.ReadFromFile(path)) return false;
  wma.SetTag(kWmaTitle, WmaValue(TagFieldText(record.title), wma.Tag(kWmaTitle), 30));
  wma.SetTag(kWmaAuthor, WmaValue(TagFieldText(record.artist), wma.Tag(kWmaAuthor), 30));
  // GetFileInfo reports no album for WMA, so an empty album field cannot mean "erase it": the
  // stored album is kept unless the caller gives one.
  const QByteArray album = TagFieldText(record.album);
  if (!TrimBytes(album).isEmpty()) wma.SetTag(kWmaAlbum, WmaValue(album, wma.Tag(kWmaAlbum), 30));
  wma.SetTag(kWmaDescription, WmaValue(TagFieldText(record.comment), wma.Tag(kWmaDescription), 30));
  wma.SetTag(kWmaGenre, WmaValue(TagGenreText(record), wma.Tag(kWmaGenre), 30));
  return wma.SaveTag(path);
}

void ReportNoAccess() {
  ReportMessage(MessageKind::Error, QString::fromLatin1(kEditorCaption), QStringLiteral("Ошибка: нет доступа к файлу!"));
}

bool PwriteAll(int fd, const char* data, size_t size, off_t position) {
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, data, size, position);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
    position += n;
  }
  return true;
}

bool PreadAll(int fd, char* data, size_t size, off_t position) {
  while (size > 0) {
    const ssize_t n = ::pread(fd, data, size, position);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
    position += n;
  }
  return true;
}

// The text of two fixed-width fields (up to the first zero byte, spaces at both ends not counted)
// is the same.
bool SameFieldText(const char* a, const char* b, int width) {
  const auto text = [width](const char* field) {
    return QByteArray(field, static_cast<qsizetype>(strnlen(field, static_cast<size_t>(width)))).trimmed();
  };
  return text(a) == text(b);
}

bool WriteId3v1(const QString& path, const TagRecord& record, uint8_t genreByte) {
  const QByteArray name = QFile::encodeName(path);
  struct stat st;
  if (name.isEmpty() || ::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
    ReportMessage(MessageKind::Error, QString::fromLatin1(kEditorCaption), QStringLiteral("Ошибка: файл не найден!"));
    return false;
  }
  if (::access(name.constData(), W_OK) != 0) {
    // Read-only: make it writable for its owner, as clearing the read-only attribute does.
    if (::chmod(name.constData(), st.st_mode | S_IWUSR) != 0 || ::access(name.constData(), W_OK) != 0) {
      ReportNoAccess();
      return false;
    }
  }
  const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int code = errno;
    if (code == EACCES || code == EPERM || code == EROFS) {
      ReportNoAccess();
    } else {
      ReportIoError(QStringLiteral("SetFileTag"), path, QString::fromLocal8Bit(std::strerror(code)), nullptr);
    }
    return false;
  }
  bool ok = ::fstat(fd, &st) == 0;
  const off_t size = ok ? st.st_size : 0;
  char stored[128];
  const bool hasTag = ok && size >= 128 && PreadAll(fd, stored, 128, size - 128) && std::memcmp(stored, "TAG", 3) == 0;
  const bool writeTag = std::memcmp(record.marker, "TAG", 3) == 0;
  if (ok && writeTag && hasTag) {
    // Update in place: each non-empty field replaces the stored one; empty fields keep it.
    const char* source = reinterpret_cast<const char*>(&record);
    static const struct { int offset, width; } kFields[] = {{3, 30}, {33, 30}, {63, 30}, {93, 4}, {97, 30}};
    for (const auto& f : kFields) {
      if (source[f.offset] == 0) continue;
      // A comment whose text is unchanged keeps its stored bytes: an ID3v1.1 tag holds the track
      // number in the comment's last two bytes, which rewriting the text would erase.
      if (f.offset == 97 && SameFieldText(source + f.offset, stored + f.offset, f.width)) continue;
      std::memcpy(stored + f.offset, source + f.offset, static_cast<size_t>(f.width));
    }
    if (genreByte < kGenreCount || genreByte == kGenreNone) stored[127] = static_cast<char>(genreByte);
    ok = PwriteAll(fd, stored, 128, size - 128);
  } else if (ok && writeTag) {
    char tag[128];
    std::memcpy(tag, &record, 127);
    tag[127] = static_cast<char>(genreByte);
    ok = PwriteAll(fd, tag, 128, size);
    if (!ok) {
      // A broken-off append (a full disk) takes back what it wrote: no piece of a tag is left.
      const int code = errno;
      (void)::ftruncate(fd, size);
      errno = code;
    }
  } else if (ok && hasTag) {
    ok = ::ftruncate(fd, size - 128) == 0;
  }
  const int code = errno;
  if (::close(fd) != 0 && ok) ok = false;
  if (!ok) ReportIoError(QStringLiteral("SetFileTag"), path, QString::fromLocal8Bit(std::strerror(code)), nullptr);
  return ok;
}

}  // namespace

void SetTagField(char* field, int width, const QByteArray& text) {
  std::memset(field, 0, static_cast<size_t>(width));
  const QByteArray cut = codepage::CutToWidth(text, width);
  std::memcpy(field, cut.constData(), static_cast<size_t>(std::min<qsizetype>(cut.size(), width)));
}

QByteArray TagGenreText(const TagRecord& record) {
  const int length = std::min<int>(record.genreLength, 30);
  const void* zero = std::memchr(record.genre, 0, static_cast<size_t>(length));
  return QByteArray(record.genre, zero ? static_cast<const char*>(zero) - record.genre : length);
}

void SetTagGenreText(TagRecord& record, const QByteArray& text) {
  SetTagField(record.genre, text);
  record.genreLength = static_cast<uint8_t>(std::min<qsizetype>(codepage::CutToWidth(text, 30).size(), 30));
}

const QStringList& GenreNames() {
  static const QStringList names = {
      "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal",
      "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial",
      "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop",
      "Vocal", "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game",
      "Sound Clip", "Gospel", "Noise", "AlternRock", "Bass", "Soul", "Punk", "Space", "Meditative",
      "Instrumental Pop", "Instrumental Rock", "Ethnic", "Gothic", "Darkwave", "Techno-Industrial",
      "Electronic", "Pop-Folk", "Eurodance", "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta", "Top 40",
      "Christian Rap", "Pop/Funk", "Jungle", "Native American", "Cabaret", "New Wave", "Psychedelic", "Rave",
      "Showtunes", "Trailer", "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical",
      "Rock & Roll", "Hard Rock", "Folk", "Folk/Rock", "National Folk", "Swing", "Fast Fusion", "Bebob",
      "Latin", "Revival", "Celtic", "Bluegrass", "Avantgarde", "Gothic Rock", "Progressive Rock",
      "Psychedelic Rock", "Symphonic Rock", "Slow Rock", "Big Band", "Chorus", "Easy Listening", "Acoustic",
      "Humour", "Speech", "Chanson", "Opera", "Chamber Music", "Sonata", "Symphony", "Booty Bass", "Primus",
      "Porn Groove", "Satire", "Slow Jam", "Club", "Tango", "Samba", "Folklore", "Ballad", "Power Ballad",
      "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock", "Drum Solo", "Acapella", "Euro-House", "Dance Hall",
      "Goa", "Drum & Bass", "Club-House", "Hardcore", "Terror", "Indie", "BritPop", "Negerpunk", "Polsk Punk",
      "Beat", "Christian Gangs", "Heavy Metal", "Black Metal", "Crossover", "Contemporary Ch?",
      "Cristian Rock", "Merengue", "Salsa", "Thrash Metal", "Anime", "JPop", "Synthpop"};
  return names;
}

bool GetFileInfo(const QString& path, TagRecord& record, QString* description, QString* ioError) {
  if (description) description->clear();
  if (ioError) ioError->clear();
  FileSource file;
  const FileSource::OpenResult opened = file.Open(path);
  if (opened == FileSource::OpenResult::Missing) return false;
  record = EmptyTagRecord();
  const Kind kind = KindOf(path);
  if (kind == Kind::Other) return false;
  Readers& readers = SharedReaders();
  const QString operation = QStringLiteral("GetFileInfo");

  if (kind == Kind::Wma) {
    // Any error is a failed read here: the file gives no information.
    if (opened != FileSource::OpenResult::Opened || !readers.wma.ReadFromSource(file)) return false;
    const TWMA& wma = readers.wma;
    std::memcpy(record.marker, "WMA", 3);
    SetTagField(record.title, codepage::FromUnicode(wma.Tag(kWmaTitle)));
    SetTagField(record.artist, codepage::FromUnicode(wma.Tag(kWmaAuthor)));
    SetTagField(record.year, codepage::FromUnicode(wma.Tag(kWmaYear)));
    SetTagField(record.comment, codepage::FromUnicode(wma.Tag(kWmaDescription)));
    SetTagGenreText(record, codepage::FromUnicode(wma.Tag(kWmaGenre)));
    if (description) *description = WmaLine(wma);
    return true;
  }
  if (opened != FileSource::OpenResult::Opened) {
    ReportIoError(operation, path, file.Error(), ioError);
    return false;
  }
  if (kind == Kind::Ogg) {
    TOggVorbis& ogg = readers.ogg;
    if (!ogg.ReadFromSource(file)) {
      if (file.Failed()) ReportIoError(operation, path, file.Error(), ioError);
      return false;
    }
    if (!ogg.Valid()) return false;
    std::memcpy(record.marker, "OGG", 3);
    SetTagField(record.title, ogg.Title());
    SetTagField(record.artist, ogg.Artist());
    SetTagField(record.comment, ogg.Comment());
    SetTagGenreText(record, ogg.Genre());
    if (description) *description = OggLine(ogg);
    return true;
  }

  // MP3 and WAV: the ID3v1 tag.
  const bool found = ReadId3v1Record(file, record);
  if (file.Failed()) {
    record = EmptyTagRecord();
    ReportIoError(operation, path, file.Error(), ioError);
    return false;
  }
  if (kind == Kind::Wav) std::memcpy(record.marker, "TAG", 3);
  if (description) {
    if (kind == Kind::Mp3) {
      readers.mpeg.ReadFromSource(file);
      *description = Mp3Line(readers.mpeg);
    } else {
      readers.wav.ReadFromSource(file);
      *description = WavLine(readers.wav);
    }
  }
  return found;
}

QString DescriptionLine(const QString& path) {
  TagRecord record = EmptyTagRecord();
  QString description, error;
  GetFileInfo(path, record, &description, &error);
  return description;
}

bool SetFileTag(const QString& path, const TagRecord& record, uint8_t genreByte) {
  switch (KindOf(path)) {
    case Kind::Mp3:
      // "line.in" is read like an MP3 but is never written.
      if (QFileInfo(path).fileName().toLower() == QLatin1String("line.in")) return true;
      [[fallthrough]];
    case Kind::Wav:
      return WriteId3v1(path, record, genreByte);
    case Kind::Ogg:
      return WriteOgg(path, record);
    case Kind::Wma:
      return WriteWma(path, record);
    case Kind::Other:
      return true;
  }
  return true;
}

QString UnwritableTagFormat(const QString& path) {
  const Kind kind = KindOf(path);
  if (kind == Kind::Other) {
    const QString ext = QFileInfo(path).suffix().toUpper();
    return ext.isEmpty() ? QStringLiteral("extension-less") : ext;
  }
  if (kind != Kind::Ogg) return QString();
  // The first page holds the identification packet of the first stream after its segment table.
  FileSource source;
  if (source.Open(path) != FileSource::OpenResult::Opened) return QString();
  const QByteArray head = source.Read(0, 27 + 255 + 8);
  if (head.size() < 28 || !head.startsWith("OggS")) return QString();
  const QByteArray packet = head.mid(27 + static_cast<uchar>(head[26]), 8);
  if (packet.startsWith("\x01vorbis")) return QString();
  static const struct { const char* magic; const char* name; } kCodecs[] = {
      {"\x7F" "FLAC", "Ogg FLAC"}, {"OpusHead", "Ogg Opus"}, {"Speex   ", "Ogg Speex"}, {"\x80theora", "Ogg Theora"}};
  for (const auto& codec : kCodecs)
    if (packet.startsWith(codec.magic)) return QString::fromLatin1(codec.name);
  return QStringLiteral("Ogg (not Vorbis)");
}

FileNameParts ParseFileName(const QString& path) {
  const QString name = QFileInfo(path).completeBaseName();
  static const char* const kSeparators[] = {" - ", "_-_", "-", " _ ", "_ ", " _", "_"};
  FileNameParts parts;
  for (const char* separator : kSeparators) {
    const qsizetype at = name.indexOf(QLatin1String(separator));
    if (at < 0) continue;
    parts.artist = codepage::CutToWidth(codepage::FromUnicode(name.left(at)), 30);
    parts.title = codepage::CutToWidth(codepage::FromUnicode(name.mid(at + qsizetype(std::strlen(separator)), 100)), 30);
    return parts;
  }
  parts.artist = codepage::CutToWidth(codepage::FromUnicode(name), 30);
  return parts;
}
