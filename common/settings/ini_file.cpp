#include "common/settings/ini_file.h"

#include <QFileInfo>
#include <cmath>
#include <limits>

#include "common/util/atomic_file.h"
#include "common/util/codepage.h"

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Names and values never carry a line break into the file: it would start a line of its own.
QByteArray LineSafe(const QString& text) {
  QString safe = text;
  safe.replace('\r', ' ').replace('\n', ' ');
  return codepage::FromUnicode(safe);
}

// Signed decimal integer: optional sign, digits only, within int range.
bool ParseInteger(const QString& text, int* value) {
  if (text.isEmpty()) return false;
  qsizetype i = 0;
  if (text.at(0) == '+' || text.at(0) == '-') i = 1;
  if (i == text.size()) return false;
  for (qsizetype j = i; j < text.size(); ++j)
    if (text.at(j) < '0' || text.at(j) > '9') return false;
  bool ok = false;
  const qlonglong v = text.toLongLong(&ok, 10);
  if (!ok || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
  *value = static_cast<int>(v);
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

IniFile::IniFile(const QString& path) { Load(path); }

bool IniFile::Load(const QString& path) {
  path_ = path;
  QByteArray bytes;
  const bool read = QFileInfo::exists(path) && ReadWholeFile(path, bytes);
  FromBytes(read ? bytes : QByteArray());
  return read;
}

bool IniFile::Save(QString* error) const {
  if (path_.isEmpty()) {
    if (error) *error = QStringLiteral("no file name");
    return false;
  }
  return WriteFileAtomic(path_, ToBytes(), error);
}

void IniFile::FromBytes(const QByteArray& input) {
  lines_.clear();
  QByteArray bytes = input;
  bom_ = bytes.startsWith(kUtf8Bom);
  if (bom_) bytes.remove(0, kUtf8Bom.size());
  if (bytes.isEmpty()) return;
  if (bytes.endsWith('\n')) bytes.chop(1);  // the last line end does not open another line
  QString section;
  bool inSection = false;
  for (QByteArray raw : bytes.split('\n')) {
    if (raw.endsWith('\r')) raw.chop(1);
    Line line;
    line.raw = raw;
    const QByteArray trimmed = raw.trimmed();
    if (trimmed.startsWith('[')) {
      const qsizetype close = trimmed.indexOf(']');
      section = codepage::ToUnicode(trimmed.mid(1, close < 0 ? -1 : close - 1).trimmed());
      inSection = true;
      line.kind = LineKind::Header;
      line.section = section;
    } else if (inSection && !trimmed.startsWith(';') && trimmed.contains('=')) {
      // Key lines before the first section belong to no section and are only kept.
      const qsizetype eq = trimmed.indexOf('=');
      const QString key = codepage::ToUnicode(trimmed.left(eq).trimmed());
      if (!key.isEmpty()) {
        line.kind = LineKind::Key;
        line.section = section;
        line.key = key;
        line.value = codepage::ToUnicode(trimmed.mid(eq + 1).trimmed());
      }
    }
    lines_.push_back(std::move(line));
  }
}

QByteArray IniFile::ToBytes() const {
  QByteArray out;
  if (bom_) out += kUtf8Bom;
  for (const Line& line : lines_) {
    out += line.raw;
    out += "\r\n";
  }
  return out;
}

int IniFile::FindHeader(const QString& section) const {
  for (size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i].kind == LineKind::Header && SameName(lines_[i].section, section)) return static_cast<int>(i);
  return -1;
}

// Only the first section of a name counts: keys under a later header of the same name are
// invisible, as with the Windows reader.
int IniFile::FindKey(const QString& section, const QString& key) const {
  const int header = FindHeader(section);
  if (header < 0) return -1;
  for (size_t i = static_cast<size_t>(header) + 1; i < lines_.size(); ++i) {
    if (lines_[i].kind == LineKind::Header) break;
    if (lines_[i].kind == LineKind::Key && SameName(lines_[i].key, key)) return static_cast<int>(i);
  }
  return -1;
}

int IniFile::FindSectionEnd(const QString& section) const {
  const int header = FindHeader(section);
  if (header < 0) return -1;
  size_t end = static_cast<size_t>(header) + 1;
  while (end < lines_.size() && lines_[end].kind != LineKind::Header) ++end;
  return static_cast<int>(end);
}

bool IniFile::HasSection(const QString& section) const { return FindHeader(section) >= 0; }

bool IniFile::HasKey(const QString& section, const QString& key) const { return FindKey(section, key) >= 0; }

QStringList IniFile::Sections() const {
  QStringList names;
  for (const Line& line : lines_)
    if (line.kind == LineKind::Header && !names.contains(line.section, Qt::CaseInsensitive)) names.append(line.section);
  return names;
}

QStringList IniFile::Keys(const QString& section) const {
  QStringList keys;
  const int header = FindHeader(section);
  if (header < 0) return keys;
  for (size_t i = static_cast<size_t>(header) + 1; i < lines_.size() && lines_[i].kind != LineKind::Header; ++i)
    if (lines_[i].kind == LineKind::Key && !keys.contains(lines_[i].key, Qt::CaseInsensitive)) keys.append(lines_[i].key);
  return keys;
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
  const int i = FindKey(section, key);
  return i < 0 ? def : lines_[static_cast<size_t>(i)].value;
}

int IniFile::ReadInteger(const QString& section, const QString& key, int def) const {
  const int i = FindKey(section, key);
  int value = def;
  if (i < 0 || !ParseInteger(lines_[static_cast<size_t>(i)].value, &value)) return def;
  return value;
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool def) const {
  const int i = FindKey(section, key);
  int value = 0;
  if (i < 0 || !ParseInteger(lines_[static_cast<size_t>(i)].value, &value)) return def;
  return value != 0;
}

bool IniFile::ReadBinary(const QString& section, const QString& key, void* out, int size) const {
  const int i = FindKey(section, key);
  if (i < 0 || size < 0 || (size > 0 && !out)) return false;
  const QByteArray hex = lines_[static_cast<size_t>(i)].value.toLatin1();
  // The whole value must be hex pairs and hold at least the bytes asked for.
  if (hex.size() % 2 != 0 || hex.size() / 2 < size) return false;
  QByteArray bytes(hex.size() / 2, Qt::Uninitialized);
  for (qsizetype b = 0; b < bytes.size(); ++b) {
    const int high = HexDigit(hex.at(2 * b));
    const int low = HexDigit(hex.at(2 * b + 1));
    if (high < 0 || low < 0) return false;
    bytes[b] = static_cast<char>(high * 16 + low);
  }
  if (size > 0) memcpy(out, bytes.constData(), static_cast<size_t>(size));
  return true;
}

double IniFile::ReadFloat(const QString& section, const QString& key, double def) const {
  const int i = FindKey(section, key);
  if (i < 0) return def;
  QString text = lines_[static_cast<size_t>(i)].value;
  // Files written on Windows under a Russian locale use a decimal comma.
  if (!text.contains('.')) text.replace(',', '.');
  bool ok = false;
  const double value = text.toDouble(&ok);
  return ok && std::isfinite(value) ? value : def;
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value) {
  const QByteArray valueBytes = LineSafe(value);
  const int existing = FindKey(section, key);
  if (existing >= 0) {
    Line& line = lines_[static_cast<size_t>(existing)];
    // The line keeps its own spelling of the key; spaces around the value are lost on reading.
    line.raw = LineSafe(line.key) + "=" + valueBytes;
    line.value = codepage::ToUnicode(valueBytes).trimmed();
    return;
  }
  Line line;
  line.kind = LineKind::Key;
  line.key = codepage::ToUnicode(LineSafe(key.trimmed()));
  line.value = codepage::ToUnicode(valueBytes).trimmed();
  line.raw = LineSafe(line.key) + "=" + valueBytes;
  int header = FindHeader(section);
  if (header < 0) {
    Line head;
    head.kind = LineKind::Header;
    head.section = codepage::ToUnicode(LineSafe(section.trimmed()));
    head.raw = "[" + LineSafe(head.section) + "]";
    lines_.push_back(head);
    header = static_cast<int>(lines_.size()) - 1;
  }
  line.section = lines_[static_cast<size_t>(header)].section;
  // After the last key line of the section, so comments and blank lines that end it stay put.
  size_t at = static_cast<size_t>(header) + 1;
  for (size_t i = at; i < lines_.size() && lines_[i].kind != LineKind::Header; ++i)
    if (lines_[i].kind == LineKind::Key) at = i + 1;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

void IniFile::WriteInteger(const QString& section, const QString& key, int value) {
  WriteString(section, key, QString::number(value));
}

void IniFile::WriteBool(const QString& section, const QString& key, bool value) {
  WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::WriteBinary(const QString& section, const QString& key, const void* data, int size) {
  const QByteArray bytes = size > 0 && data ? QByteArray(static_cast<const char*>(data), size) : QByteArray();
  WriteString(section, key, QString::fromLatin1(bytes.toHex().toUpper()));
}

void IniFile::WriteFloat(const QString& section, const QString& key, double value) {
  WriteString(section, key, QString::number(value, 'g', QLocale::FloatingPointShortest));
}

void IniFile::EraseKey(const QString& section, const QString& key) {
  // Every line of the key in the section goes, so no duplicate surfaces in its place.
  for (int i = FindKey(section, key); i >= 0; i = FindKey(section, key))
    lines_.erase(lines_.begin() + i);
}

void IniFile::EraseSection(const QString& section) {
  for (int header = FindHeader(section); header >= 0; header = FindHeader(section)) {
    const int end = FindSectionEnd(section);
    lines_.erase(lines_.begin() + header, lines_.begin() + end);
  }
}
