#include "common/settings/ini_file.h"

#include <QFileInfo>
#include <cmath>
#include <limits>
#include <utility>

#include "common/util/atomic_file.h"
#include "common/util/codepage.h"

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

// Names compare without regard to case: they are looked up by their case-folded form.
QString Folded(const QString& name) { return name.toCaseFolded(); }

// A file that opens with a UTF-8 byte-order mark is UTF-8 whatever the station code page: it
// was written as UTF-8 on purpose (language files are shipped that way).
QString Decode(const QByteArray& bytes, bool utf8) { return utf8 ? QString::fromUtf8(bytes) : codepage::ToUnicode(bytes); }
QByteArray Encode(const QString& text, bool utf8) { return utf8 ? text.toUtf8() : codepage::FromUnicode(text); }

// Names and values never carry a line break into the file: it would start a line of its own.
QByteArray LineSafe(const QString& text, bool utf8) {
  QString safe = text;
  safe.replace('\r', ' ').replace('\n', ' ');
  return Encode(safe, utf8);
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
  preamble_.clear();
  sections_.clear();
  QByteArray bytes = input;
  bom_ = bytes.startsWith(kUtf8Bom);
  if (bom_) bytes.remove(0, kUtf8Bom.size());
  if (bytes.endsWith('\n')) bytes.chop(1);  // the last line end does not open another line
  if (!bytes.isEmpty()) {
    for (QByteArray raw : bytes.split('\n')) {
      if (raw.endsWith('\r')) raw.chop(1);
      const QByteArray trimmed = raw.trimmed();
      if (trimmed.startsWith('[')) {
        const qsizetype close = trimmed.indexOf(']');
        Section section;
        section.header = raw;
        section.name = Decode(trimmed.mid(1, close < 0 ? -1 : close - 1).trimmed(), bom_);
        sections_.push_back(std::move(section));
        continue;
      }
      Line line;
      line.raw = raw;
      // Key lines before the first section belong to no section and are only kept.
      const qsizetype eq = trimmed.indexOf('=');
      if (!sections_.empty() && eq >= 0 && !trimmed.startsWith(';')) {
        line.key = Decode(trimmed.left(eq).trimmed(), bom_);
        line.isKey = !line.key.isEmpty();
        if (line.isKey) line.value = Decode(trimmed.mid(eq + 1).trimmed(), bom_);
      }
      (sections_.empty() ? preamble_ : sections_.back().lines).push_back(std::move(line));
    }
  }
  for (Section& section : sections_) IndexKeys(section);
  IndexSections();
}

QByteArray IniFile::ToBytes() const {
  QByteArray out;
  if (bom_) out += kUtf8Bom;
  const auto append = [&out](const QByteArray& raw) {
    out += raw;
    out += "\r\n";
  };
  for (const Line& line : preamble_) append(line.raw);
  for (const Section& section : sections_) {
    append(section.header);
    for (const Line& line : section.lines) append(line.raw);
  }
  return out;
}

void IniFile::IndexKeys(Section& section) {
  section.keys.clear();
  for (size_t i = 0; i < section.lines.size(); ++i) {
    if (!section.lines[i].isKey) continue;
    const QString folded = Folded(section.lines[i].key);
    if (!section.keys.contains(folded)) section.keys.insert(folded, static_cast<int>(i));  // the first wins
  }
}

void IniFile::IndexSections() {
  sectionIndex_.clear();
  for (size_t i = 0; i < sections_.size(); ++i) {
    const QString folded = Folded(sections_[i].name);
    if (!sectionIndex_.contains(folded)) sectionIndex_.insert(folded, static_cast<int>(i));  // the first wins
  }
}

// Only the first section of a name counts: keys under a later header of the same name are
// invisible, as with the Windows reader.
const IniFile::Section* IniFile::FindSection(const QString& section) const {
  const auto it = sectionIndex_.constFind(Folded(section));
  return it == sectionIndex_.constEnd() ? nullptr : &sections_[static_cast<size_t>(it.value())];
}

IniFile::Section* IniFile::FindSection(const QString& section) {
  return const_cast<Section*>(std::as_const(*this).FindSection(section));
}

const IniFile::Line* IniFile::FindKey(const QString& section, const QString& key) const {
  const Section* s = FindSection(section);
  if (!s) return nullptr;
  const auto it = s->keys.constFind(Folded(key));
  return it == s->keys.constEnd() ? nullptr : &s->lines[static_cast<size_t>(it.value())];
}

bool IniFile::HasSection(const QString& section) const { return FindSection(section) != nullptr; }

bool IniFile::HasKey(const QString& section, const QString& key) const { return FindKey(section, key) != nullptr; }

QStringList IniFile::Sections() const {
  QStringList names;
  for (size_t i = 0; i < sections_.size(); ++i)
    if (sectionIndex_.value(Folded(sections_[i].name)) == static_cast<int>(i)) names.append(sections_[i].name);
  return names;
}

QStringList IniFile::Keys(const QString& section) const {
  QStringList keys;
  const Section* s = FindSection(section);
  if (!s) return keys;
  for (size_t i = 0; i < s->lines.size(); ++i)
    if (s->lines[i].isKey && s->keys.value(Folded(s->lines[i].key)) == static_cast<int>(i)) keys.append(s->lines[i].key);
  return keys;
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
  const Line* line = FindKey(section, key);
  return line ? line->value : def;
}

int IniFile::ReadInteger(const QString& section, const QString& key, int def) const {
  const Line* line = FindKey(section, key);
  int value = def;
  if (!line || !ParseInteger(line->value, &value)) return def;
  return value;
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool def) const {
  const Line* line = FindKey(section, key);
  int value = 0;
  if (!line || !ParseInteger(line->value, &value)) return def;
  return value != 0;
}

bool IniFile::ReadBinary(const QString& section, const QString& key, void* out, int size) const {
  const Line* line = FindKey(section, key);
  if (!line || size < 0 || (size > 0 && !out)) return false;
  const QByteArray hex = line->value.toLatin1();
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
  const Line* line = FindKey(section, key);
  if (!line) return def;
  QString text = line->value;
  // Files written on Windows under a Russian locale use a decimal comma.
  if (!text.contains('.')) text.replace(',', '.');
  bool ok = false;
  const double value = text.toDouble(&ok);
  return ok && std::isfinite(value) ? value : def;
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value) {
  const QByteArray valueBytes = LineSafe(value, bom_);
  const QString trimmedValue = Decode(valueBytes, bom_).trimmed();
  Section* s = FindSection(section);
  if (!s) {
    Section added;
    added.name = Decode(LineSafe(section.trimmed(), bom_), bom_);
    added.header = "[" + LineSafe(added.name, bom_) + "]";
    sections_.push_back(std::move(added));
    s = &sections_.back();
    sectionIndex_.insert(Folded(s->name), static_cast<int>(sections_.size()) - 1);
  }
  const auto it = s->keys.constFind(Folded(key));
  if (it != s->keys.constEnd()) {
    Line& line = s->lines[static_cast<size_t>(it.value())];
    // The line keeps its own spelling of the key; spaces around the value are lost on reading.
    line.raw = LineSafe(line.key, bom_) + "=" + valueBytes;
    line.value = trimmedValue;
    return;
  }
  Line line;
  line.isKey = true;
  line.key = Decode(LineSafe(key.trimmed(), bom_), bom_);
  line.value = trimmedValue;
  line.raw = LineSafe(line.key, bom_) + "=" + valueBytes;
  // After the last key line of the section, so comments and blank lines that end it stay put.
  // No key line follows that place, so the key index stays valid.
  size_t at = 0;
  for (size_t i = s->lines.size(); i > 0; --i)
    if (s->lines[i - 1].isKey) {
      at = i;
      break;
    }
  s->lines.insert(s->lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
  s->keys.insert(Folded(s->lines[at].key), static_cast<int>(at));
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
  Section* s = FindSection(section);
  if (!s || !s->keys.contains(Folded(key))) return;
  // Every line of the key in the section goes, so no duplicate surfaces in its place.
  const QString folded = Folded(key);
  std::erase_if(s->lines, [&](const Line& line) { return line.isKey && Folded(line.key) == folded; });
  IndexKeys(*s);
}

void IniFile::EraseSection(const QString& section) {
  const QString folded = Folded(section);
  if (!sectionIndex_.contains(folded)) return;
  std::erase_if(sections_, [&](const Section& s) { return Folded(s.name) == folded; });
  IndexSections();
}
