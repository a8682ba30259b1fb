#pragma once
// Fixtures for the tag tests: tiny audio files encoded once per test run by the command-line
// tools (and copied before every write), hand-built ID3 and ASF bytes.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace tagfixtures {

// A folder that lives for the whole test run.
QString RunFolder();
// A fresh, empty folder for one test.
QString NewFolder();

QByteArray ReadAll(const QString& path);
bool WriteAll(const QString& path, const QByteArray& bytes);
// Copies `path` into a fresh folder under `name` and returns the copy's path.
QString CopyTo(const QString& path, const QString& name);

// One second of a 440 Hz tone, 16-bit PCM ("" when it cannot be written).
QString ToneWav(int sampleRate = 22050, int channels = 1, double seconds = 1.0);

// Encoded once per run; "" when the tool is missing or fails. The test skips then.
QString LameCbr();       // 64 kbit/s, 22050 Hz mono, no tags
QString LameVbr();       // VBR with its Xing header, no tags
QString LameWithId3v1(); // CBR with an ID3v1.1 tag written by lame
QString LameWithId3v2(); // CBR with an ID3v2 tag in front
QString OggTagged();     // oggenc, then tagged by vorbiscomment (see the .cpp for the values)
QString Ogg96k();        // oggenc at 96000 Hz
QString WmaTagged();     // ffmpeg wmav2 with metadata (see the .cpp)

// Runs vorbiscomment to write the comments (each "NAME=value") to `ogg`.
bool VorbisComment(const QString& ogg, const QStringList& comments);
// The comments `vorbiscomment -l` lists.
QStringList ListVorbisComments(const QString& ogg);
// ffprobe's format tags as "key=value" lines (keys lower-cased).
QStringList ProbeTags(const QString& file);
// True when ffmpeg decodes the whole file without an error.
bool DecodesCleanly(const QString& file);

// A 128-byte ID3v1 tag.
QByteArray Id3v1(const QByteArray& title, const QByteArray& artist, const QByteArray& album,
                 const QByteArray& year, const QByteArray& comment, unsigned char genre);
// A 10-byte ID3v2 header of tag size `size` (without header), footer flag as asked.
QByteArray Id3v2Header(int size, bool footer);

// ASF building blocks.
QByteArray AsfGuid(const char* text);
QByteArray AsfObject(const char* guid, const QByteArray& body);
QByteArray AsfHeader(const std::vector<QByteArray>& objects, int extraObjectCount = 0);
QByteArray AsfStreamProperties(int channels, int sampleRate, int bytesPerSecond);
QByteArray AsfFileProperties(uint64_t fileSize);
QByteArray AsfContentDescription(const QString& title, const QString& author, const QString& copyright,
                                 const QString& description, const QString& rating);
struct AsfAttribute {
  QString name;
  int type;           // 0 string, 3 32-bit number, others raw
  QByteArray value;   // raw value bytes
};
QByteArray AsfString(const QString& text);  // UTF-16LE with terminator
QByteArray AsfExtendedContent(const std::vector<AsfAttribute>& attributes);
QByteArray AsfDataObject(int payloadBytes);
// A complete small ASF file of those objects plus a data object, with the file size set.
QByteArray AsfFile(std::vector<QByteArray> objects);

// Ogg page walk of a file: for each page its offset and whether its checksum verifies.
struct PageCheck {
  qint64 offset;
  quint32 sequence;
  bool checksumGood;
};
std::vector<PageCheck> CheckOggPages(const QByteArray& file);

}  // namespace tagfixtures

// Skips the current test when a fixture could not be made (the tool that makes it is missing).
#define REQUIRE_FIXTURE(path)                                     \
  do {                                                            \
    if ((path).isEmpty()) GTEST_SKIP() << "fixture tool missing"; \
  } while (0)
