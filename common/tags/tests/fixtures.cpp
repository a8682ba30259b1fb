/*
 * Produces audio fixtures in two ways and supplies the checks that read the results back. Encoded
 * files start from a generated tone, go through an external tool and are kept under one temporary
 * folder, so later callers in the same run get the same path. ASF files are assembled in memory
 * from nested objects: strings and attributes form bodies, bodies get a GUID and size, and a
 * header object wraps the lot. Failure to make an encoded fixture shows up as an empty path, which
 * callers must test before use. Since cached files are shared, a test that writes should work on a
 * copy.
 */
#include "common/tags/tests/fixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstring>
#include <memory>

#include "common/testsupport/testsupport.h"

namespace tagfixtures {

namespace {

// Created on first use; the static object's destructor removes the folder and its contents at
// normal program exit.
QTemporaryDir& Dir() {
  static QTemporaryDir dir;
  return dir;
}

// Runs `make` once and remembers its answer for the rest of the run.
QString Cached(const QString& name, bool (*make)(const QString&)) {
  // The key is also the file name inside the run folder, so two fixtures must not share a name.
  static QMap<QString, QString> made;
  auto it = made.find(name);
  // Failures are stored as empty strings and returned here too, so a missing tool is not tried
  // again for each test.
  if (it != made.end()) return *it;
  const QString path = RunFolder() + name;
  // A `make` that reports success but leaves no file counts as a failure.
  const QString result = make(path) && QFile::exists(path) ? path : QString();
  made.insert(name, result);
  return result;
}

// Options go before the input and output names. A missing tone or tool gives false, which Cached
// turns into an empty path.
bool Lame(const QString& out, const QStringList& options) {
  const QString wav = ToneWav();
  if (wav.isEmpty() || !testsupport::HaveTool("lame")) return false;
  return testsupport::RunTool("lame", QStringList{"--quiet"} + options + QStringList{wav, out});
}

// Low byte first whatever the host's byte order: 0x0161 is appended as 61 01.
void PutLe16(QByteArray& b, quint16 v) {
  b.append(static_cast<char>(v & 0xFF));
  b.append(static_cast<char>(v >> 8));
}
void PutLe32(QByteArray& b, quint32 v) {
  for (int i = 0; i < 4; ++i) b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void PutLe64(QByteArray& b, quint64 v) {
  for (int i = 0; i < 8; ++i) b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Bit by bit, independent of the library's table.
quint32 SlowOggCrc(const QByteArray& data) {
  // Starts at zero, takes the high bit first and applies no final XOR, as Ogg requires. A single
  // byte 0x01 is shifted up to the top bit in seven steps, and the eighth yields 0x04C11DB7.
  quint32 crc = 0;
  for (char c : data) {
    crc ^= static_cast<quint32>(static_cast<unsigned char>(c)) << 24;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

}  // namespace

QString RunFolder() { return Dir().path() + "/"; }

// The counter only grows, so tests in one run get t1, t2 and so on and do not see each other's
// files.
QString NewFolder() {
  static int counter = 0;
  const QString folder = RunFolder() + "t" + QString::number(++counter) + "/";
  QDir().mkpath(folder);
  return folder;
}

// An unreadable file and an empty one both give an empty array.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QString CopyTo(const QString& path, const QString& name) {
  const QString target = NewFolder() + name;
  // QFile::copy carries the source's permissions over, so a read-only source would give a copy the
  // test could not modify. If either step fails the result is empty.
  return QFile::copy(path, target) && QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
             ? target
             : QString();
}

QString ToneWav(int sampleRate, int channels, double seconds) {
  // The parameters are part of the name, so the defaults give tone_22050_1_1.wav and other
  // settings never reuse that file. Unlike Cached, a failed write is not remembered and the next
  // call tries again.
  const QString path = RunFolder() + QString("tone_%1_%2_%3.wav").arg(sampleRate).arg(channels).arg(seconds);
  if (QFile::exists(path)) return path;
  const auto samples = testsupport::MakeTone({{seconds, 440, 0.5}}, sampleRate, channels);
  return testsupport::WriteWav(path, samples, sampleRate, channels) ? path : QString();
}

QString LameCbr() {
  return Cached("cbr.mp3", [](const QString& out) { return Lame(out, {"-b", "64"}); });
}
QString LameVbr() {
  return Cached("vbr.mp3", [](const QString& out) { return Lame(out, {"-V", "2"}); });
}
QString LameWithId3v1() {
  return Cached("id3v1.mp3", [](const QString& out) {
    return Lame(out, {"-b", "64", "--id3v1-only", "--tt", "Morning", "--ta", "Host", "--tl", "Show", "--ty", "2001",
                      "--tc", "Live", "--tn", "3", "--tg", "Jazz"});
  });
}
QString LameWithId3v2() {
  return Cached("id3v2.mp3", [](const QString& out) {
    return Lame(out, {"-b", "64", "--add-id3v2", "--pad-id3v2-size", "4096", "--tt", "Evening", "--ta", "Host"});
  });
}

bool VorbisComment(const QString& ogg, const QStringList& comments) {
  // -w replaces the existing comments instead of adding to them, and -R passes the text as raw
  // UTF-8. With a single file name the tool edits `ogg` in place.
  QStringList args{"-w", "-R"};
  for (const QString& c : comments) args << "-t" << c;
  return testsupport::RunTool("vorbiscomment", args << ogg);
}

QString OggTagged() {
  return Cached("tagged.ogg", [](const QString& out) {
    const QString wav = ToneWav();
    // Both tools are checked before encoding. If tagging fails later, the untagged file stays on
    // disk but Cached still reports an empty path.
    if (wav.isEmpty() || !testsupport::HaveTool("oggenc") || !testsupport::HaveTool("vorbiscomment")) return false;
    if (!testsupport::RunTool("oggenc", {"-Q", "-q", "0", "-o", out, wav})) return false;
    return VorbisComment(out, {QString::fromUtf8("TITLE=Утро на волне"), "PERFORMER=The Band", "ALBUM=Album One",
                               "TRACKNUMBER=7/12", "DATE=2001", "genre=Jazz", "DESCRIPTION=Recorded live",
                               "CUSTOM=kept value"});
  });
}

QString Ogg96k() {
  return Cached("96k.ogg", [](const QString& out) {
    const QString wav = ToneWav(96000, 2, 0.5);
    if (wav.isEmpty() || !testsupport::HaveTool("oggenc")) return false;
    return testsupport::RunTool("oggenc", {"-Q", "-o", out, wav});
  });
}

QString WmaTagged() {
  return Cached("tagged.wma", [](const QString& out) {
    const QString wav = ToneWav(22050, 2);
    if (wav.isEmpty()) return false;
    return testsupport::FfmpegEncode(wav, out,
                                     {"-c:a", "wmav2", "-b:a", "64k", "-metadata", "title=Night Drive", "-metadata",
                                      "artist=Host", "-metadata", "album=Late Show", "-metadata", "genre=Jazz",
                                      "-metadata", "WM/Year=1999", "-metadata", "WM/Description=Two hours",
                                      "-metadata", "WM/Custom=keep me", "-metadata", "WM/TrackNumber=5"});
  });
}

QStringList ListVorbisComments(const QString& ogg) {
  QString output;
  // An empty list can mean a failed run or a file without comments. A value containing a line
  // break is split over several entries.
  if (!testsupport::RunTool("vorbiscomment", {"-l", "-R", ogg}, &output)) return {};
  return output.split('\n', Qt::SkipEmptyParts);
}

QStringList ProbeTags(const QString& file) {
  QProcess p;
  p.start("ffprobe", {"-v", "error", "-show_entries", "format_tags", "-of", "default=noprint_wrappers=1", file});
  // Also false when ffprobe could not be started or ran longer than 60 seconds.
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
  QStringList lines;
  for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
    // Only the key is lower-cased: "TAG:Title=Night" becomes "title=Night". A line without '=' is
    // kept whole.
    QString l = line.startsWith("TAG:") ? line.mid(4) : line;
    const qsizetype eq = l.indexOf('=');
    lines << (eq < 0 ? l : l.left(eq).toLower() + l.mid(eq));
  }
  return lines;
}

bool DecodesCleanly(const QString& file) {
  QProcess p;
  // -xerror makes ffmpeg stop at the first error, and -v error limits its output to error
  // messages.
  p.start("ffmpeg", {"-nostdin", "-v", "error", "-xerror", "-i", file, "-f", "null", "-"});
  if (!p.waitForFinished(60000)) return false;
  // Anything but whitespace on the error stream fails the check, even with exit code 0.
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && p.readAllStandardError().trimmed().isEmpty();
}

QByteArray Id3v1(const QByteArray& title, const QByteArray& artist, const QByteArray& album, const QByteArray& year,
                 const QByteArray& comment, unsigned char genre) {
  QByteArray tag(128, '\0');
  std::memcpy(tag.data(), "TAG", 3);
  auto put = [&](int offset, int width, const QByteArray& text) {
    // Longer text is cut at the field width with no terminator, and shorter text leaves the zero
    // fill behind it. Embedded zeros are copied, so a 30-byte comment with a zero at index 28 and
    // a number at index 29 makes an ID3v1.1 track field.
    std::memcpy(tag.data() + offset, text.constData(), static_cast<size_t>(std::min<qsizetype>(width, text.size())));
  };
  put(3, 30, title);
  put(33, 30, artist);
  put(63, 30, album);
  put(93, 4, year);
  put(97, 30, comment);
  tag[127] = static_cast<char>(genre);
  return tag;
}

QByteArray Id3v2Header(int size, bool footer) {
  // The explicit length keeps the zero revision byte, which would otherwise end the string.
  QByteArray h("ID3\x04\x00", 5);
  h.append(static_cast<char>(footer ? 0x10 : 0));
  // Seven bits go in each byte, with the top bit clear: 4096 becomes 00 00 20 00. Sizes must stay
  // below 2^28, as higher bits are dropped.
  for (int shift = 21; shift >= 0; shift -= 7) h.append(static_cast<char>((size >> shift) & 0x7F));
  return h;
}

QByteArray AsfGuid(const char* text) {
  const QByteArray hex = QByteArray(text).replace("-", "");
  const QByteArray raw = QByteArray::fromHex(hex);
  QByteArray g(16, '\0');
  // The first three GUID fields are stored little-endian and the last eight bytes as written, so
  // 75B22630-668E-11CF-... starts 30 26 B2 75 8E 66 CF 11. The text must hold 32 hex digits,
  // because all 16 bytes are read.
  const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  for (int i = 0; i < 16; ++i) g[i] = raw[order[i]];
  return g;
}

QByteArray AsfObject(const char* guid, const QByteArray& body) {
  QByteArray o = AsfGuid(guid);
  // The size field counts itself and the GUID (8 + 16 = 24), so an object with an empty body has
  // size 24.
  PutLe64(o, static_cast<quint64>(24 + body.size()));
  return o + body;
}

QByteArray AsfHeader(const std::vector<QByteArray>& objects, int extraObjectCount) {
  QByteArray body;
  for (const QByteArray& o : objects) body += o;
  QByteArray h = AsfGuid("75B22630-668E-11CF-A6D9-00AA0062CE6C");
  PutLe64(h, static_cast<quint64>(30 + body.size()));
  // A non-zero `extraObjectCount` makes the stated count differ from the objects really present,
  // while the size stays correct.
  PutLe32(h, static_cast<quint32>(objects.size() + static_cast<size_t>(extraObjectCount)));
  h.append('\x01');
  h.append('\x02');
  return h + body;
}

QByteArray AsfStreamProperties(int channels, int sampleRate, int bytesPerSecond) {
  QByteArray b = AsfGuid("F8699E40-5B4D-11CF-A8FD-00805F5C442B");  // audio stream
  b += AsfGuid("20FB5700-5B55-11CF-A8FD-00805F5C442B");             // no error correction
  PutLe64(b, 0);
  // The 18 bytes are the seven fields from the 0x161 format tag to the final zero: 2 + 2 + 4 + 4 +
  // 2 + 2 + 2. Adding a field there means changing this length.
  PutLe32(b, 18);  // type-specific data: WAVEFORMATEX
  PutLe32(b, 0);
  PutLe16(b, 1);   // stream number 1
  PutLe32(b, 0);
  PutLe16(b, 0x161);
  PutLe16(b, static_cast<quint16>(channels));
  PutLe32(b, static_cast<quint32>(sampleRate));
  PutLe32(b, static_cast<quint32>(bytesPerSecond));
  PutLe16(b, 1);
  PutLe16(b, 16);
  PutLe16(b, 0);
  return AsfObject("B7DC0791-A9B7-11CF-8EE6-00C00C205365", b);
}

QByteArray AsfFileProperties(uint64_t fileSize) {
  QByteArray b(16, '\x11');
  // The size sits right after the 16-byte filler ID; AsfFile depends on that position when it
  // patches the value.
  PutLe64(b, fileSize);
  b += QByteArray(56, '\0');
  return AsfObject("8CABDCA1-A947-11CF-8EE4-00C00C205365", b);
}

QByteArray AsfString(const QString& text) {
  QByteArray b;
  // Writes UTF-16 code units, so a character outside the basic plane takes two. "Hi" gives 6 bytes
  // with the terminator, and an empty string gives 2.
  for (QChar c : text) PutLe16(b, c.unicode());
  PutLe16(b, 0);
  return b;
}

QByteArray AsfContentDescription(const QString& title, const QString& author, const QString& copyright,
                                 const QString& description, const QString& rating) {
  const QByteArray s[5] = {AsfString(title), AsfString(author), AsfString(copyright), AsfString(description),
                           AsfString(rating)};
  QByteArray b;
  // All five lengths come before the first string. They are in bytes and include the terminator,
  // so five empty strings give a body of 10 + 10 bytes.
  for (const QByteArray& x : s) PutLe16(b, static_cast<quint16>(x.size()));
  for (const QByteArray& x : s) b += x;
  return AsfObject("75B22633-668E-11CF-A6D9-00AA0062CE6C", b);
}

QByteArray AsfExtendedContent(const std::vector<AsfAttribute>& attributes) {
  QByteArray b;
  PutLe16(b, static_cast<quint16>(attributes.size()));
  for (const AsfAttribute& a : attributes) {
    const QByteArray name = AsfString(a.name);
    // Name and value lengths are 16-bit byte counts, so each must fit in 65535. The type is
    // written as given and not checked against the value.
    PutLe16(b, static_cast<quint16>(name.size()));
    b += name;
    PutLe16(b, static_cast<quint16>(a.type));
    PutLe16(b, static_cast<quint16>(a.value.size()));
    b += a.value;
  }
  return AsfObject("D2D0A440-E307-11D2-97F0-00A0C95EA850", b);
}

QByteArray AsfDataObject(int payloadBytes) {
  QByteArray b(16, '\x22');
  PutLe64(b, 1);
  b.append('\x01');
  b.append('\x01');
  // A predictable pattern (3, 10, 17, ...) lets a test notice payload bytes that were moved or
  // changed.
  for (int i = 0; i < payloadBytes; ++i) b.append(static_cast<char>(i * 7 + 3));
  return AsfObject("75B22636-668E-11CF-A6D9-00AA0062CE6C", b);
}

QByteArray AsfFile(std::vector<QByteArray> objects) {
  const QByteArray data = AsfDataObject(300);
  // File Properties must come first, since the patch below uses a fixed offset. The zero is a
  // placeholder until the total length is known.
  objects.insert(objects.begin(), AsfFileProperties(0));
  QByteArray file = AsfHeader(objects) + data;
  // File size in the File Properties object (the first header object, at 30).
  QByteArray size;
  PutLe64(size, static_cast<quint64>(file.size()));
  // Skips the header object's 30 bytes, the object's own 24 and the filler ID's 16, landing at
  // offset 70. Eight bytes replace eight, so the length just measured stays true. With no objects
  // passed in, the file is 134 + 350 = 484 bytes.
  file.replace(30 + 24 + 16, 8, size);
  return file;
}

std::vector<PageCheck> CheckOggPages(const QByteArray& file) {
  std::vector<PageCheck> pages;
  // Bytes before the first "OggS" are skipped, but after that each page must start exactly where
  // the previous one ended.
  qint64 p = file.indexOf("OggS");
  while (p >= 0 && p + 27 <= file.size() && file.mid(p, 4) == "OggS") {
    const int segments = static_cast<unsigned char>(file[p + 26]);
    // A truncated page ends the walk without an entry, so a test should check the page count as
    // well as the checksum flags.
    if (p + 27 + segments > file.size()) break;
    qint64 body = 0;
    // The body length is the sum of the segment table: two segments of 255 and 10 make a page of
    // 27 + 2 + 265 = 294 bytes.
    for (int i = 0; i < segments; ++i) body += static_cast<unsigned char>(file[p + 27 + i]);
    const qint64 length = 27 + segments + body;
    if (p + length > file.size()) break;
    QByteArray page = file.mid(p, length);
    quint32 stored = 0;
    for (int i = 0; i < 4; ++i) stored |= static_cast<quint32>(static_cast<unsigned char>(page[22 + i])) << (8 * i);
    quint32 sequence = 0;
    for (int i = 0; i < 4; ++i) sequence |= static_cast<quint32>(static_cast<unsigned char>(page[18 + i])) << (8 * i);
    // The checksum is defined over the page with its own field zeroed, so the stored value has to
    // be read before this.
    page.replace(22, 4, QByteArray(4, '\0'));
    pages.push_back({p, sequence, SlowOggCrc(page) == stored});
    p += length;
  }
  return pages;
}

}  // namespace tagfixtures
