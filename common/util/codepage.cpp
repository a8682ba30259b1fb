#include "common/util/codepage.h"

#include <QFile>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <atomic>
#include <cerrno>
#include <iconv.h>
#include <map>
#include <memory>

namespace codepage {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

enum class Kind { Utf8, SingleByte, MultiByte };

// Everything known about one selected code page. Built once by Select and never changed, so
// readers on any thread only need the pointer.
struct CodePage {
  QByteArray name;
  Kind kind = Kind::Utf8;
  char16_t toUnicode[256] = {};     // single-byte: byte -> character (U+FFFD when undefined)
  QHash<char16_t, char> fromUnicode;  // single-byte: character -> byte
};

// Every code page ever selected stays alive (there are only a handful), so a reader holding the
// old pointer during a Select never sees freed memory.
QMutex g_selectMutex;
std::map<QByteArray, std::unique_ptr<CodePage>>& Known() {
  static std::map<QByteArray, std::unique_ptr<CodePage>> known;
  return known;
}

const CodePage& Utf8Page() {
  static const CodePage page = [] {
    CodePage p;
    p.name = "UTF-8";
    p.kind = Kind::Utf8;
    return p;
  }();
  return page;
}

std::atomic<const CodePage*> g_current{nullptr};

const CodePage& Current() {
  const CodePage* page = g_current.load(std::memory_order_acquire);
  return page ? *page : Utf8Page();
}

// An iconv descriptor that closes itself.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
  ~Iconv() {
    if (valid()) iconv_close(handle_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return handle_; }

 private:
  iconv_t handle_;
};

// Opening a converter costs more than converting a short field, so each thread keeps the two of
// the code page it last used (descriptors are not shared between threads).
struct ThreadConverters {
  QByteArray name;
  std::unique_ptr<Iconv> toUnicode;
  std::unique_ptr<Iconv> fromUnicode;
};

iconv_t Converter(const QByteArray& name, bool toUnicode) {
  thread_local ThreadConverters converters;
  if (converters.name != name || !converters.toUnicode) {
    converters.name = name;
    converters.toUnicode = std::make_unique<Iconv>("UTF-32LE", name.constData());
    converters.fromUnicode = std::make_unique<Iconv>(name.constData(), "UTF-32LE");
  }
  const Iconv& cd = toUnicode ? *converters.toUnicode : *converters.fromUnicode;
  if (!cd.valid()) return reinterpret_cast<iconv_t>(-1);
  iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);  // back to the initial state
  return cd.get();
}

bool IsUtf8Name(const QByteArray& name) {
  const QByteArray upper = name.toUpper();
  return upper == "UTF-8" || upper == "UTF8";
}

// Converts `bytes` from the code page `name` to UTF-32 code points with iconv, replacing every
// invalid or truncated sequence by U+FFFD. Sets `cut` (when given) to the end of the last
// complete character.
QString IconvToUnicode(const QByteArray& name, const QByteArray& bytes, qsizetype* cut = nullptr) {
  const iconv_t cd = Converter(name, true);
  QString out;
  if (cd == reinterpret_cast<iconv_t>(-1)) return QString::fromLatin1(bytes);
  out.reserve(bytes.size());
  char* in = const_cast<char*>(bytes.constData());
  size_t inLeft = static_cast<size_t>(bytes.size());
  char32_t buffer[256];
  qsizetype lastComplete = 0;
  while (inLeft > 0) {
    char* outPtr = reinterpret_cast<char*>(buffer);
    size_t outLeft = sizeof(buffer);
    const size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    const int err = errno;
    const size_t produced = (sizeof(buffer) - outLeft) / sizeof(char32_t);
    // One character at a time: QString::fromUcs4 would drop a U+FEFF as a byte-order mark.
    for (size_t i = 0; i < produced; ++i) {
      const char32_t c = buffer[i];
      if (QChar::requiresSurrogates(c)) {
        out.append(QChar(QChar::highSurrogate(c)));
        out.append(QChar(QChar::lowSurrogate(c)));
      } else {
        out.append(QChar(static_cast<char16_t>(c)));
      }
    }
    if (produced > 0) lastComplete = in - bytes.constData();
    if (r != static_cast<size_t>(-1)) break;
    if (err == E2BIG) continue;
    // EILSEQ: an invalid byte; EINVAL: a character cut off by the end of the input.
    out.append(QChar(kReplacement));
    if (err == EINVAL) break;
    ++in;
    --inLeft;
    if (err == EILSEQ) lastComplete = in - bytes.constData();
  }
  if (cut) *cut = lastComplete;
  return out;
}

QByteArray IconvFromUnicode(const QByteArray& name, const QString& text) {
  const iconv_t cd = Converter(name, false);
  if (cd == reinterpret_cast<iconv_t>(-1)) return text.toLatin1();
  QByteArray out;
  out.reserve(text.size());
  // One code point at a time, so a character the code page cannot hold becomes exactly one "?".
  const QList<uint> points = text.toUcs4();
  char buffer[16];
  for (uint point : points) {
    char32_t c = point;
    char* in = reinterpret_cast<char*>(&c);
    size_t inLeft = sizeof(c);
    char* outPtr = buffer;
    size_t outLeft = sizeof(buffer);
    const size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    if (r == static_cast<size_t>(-1) || inLeft != 0) {
      out.append('?');
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      continue;
    }
    out.append(buffer, static_cast<qsizetype>(sizeof(buffer) - outLeft));
  }
  // Stateful encodings end in their initial shift state.
  char* outPtr = buffer;
  size_t outLeft = sizeof(buffer);
  if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<size_t>(-1))
    out.append(buffer, static_cast<qsizetype>(sizeof(buffer) - outLeft));
  return out;
}

// Builds the description of `name`, or nullptr when iconv does not know it or it is not usable
// for the suite's files (the settings and playlist parsers need ASCII to stay ASCII).
std::unique_ptr<CodePage> Build(const QByteArray& name) {
  if (name.isEmpty()) return nullptr;
  {
    Iconv to("UTF-32LE", name.constData());
    Iconv from(name.constData(), "UTF-32LE");
    if (!to.valid() || !from.valid()) return nullptr;
  }
  auto page = std::make_unique<CodePage>();
  page->name = name;
  if (IsUtf8Name(name)) {
    page->kind = Kind::Utf8;
    return page;
  }
  // ASCII must map to itself, one byte per character.
  QString ascii;
  for (int c = 1; c < 128; ++c) ascii.append(QChar(c));
  QByteArray asciiBytes;
  for (int c = 1; c < 128; ++c) asciiBytes.append(static_cast<char>(c));
  if (IconvFromUnicode(name, ascii) != asciiBytes) return nullptr;

  // A code page whose every byte decodes on its own is single-byte: use a table.
  bool singleByte = true;
  for (int b = 0; b < 256 && singleByte; ++b) {
    qsizetype cut = 0;
    const QString decoded = IconvToUnicode(name, QByteArray(1, static_cast<char>(b)), &cut);
    if (decoded.size() != 1 || cut != 1) {
      // An undefined byte in a single-byte page is EILSEQ (cut 1, U+FFFD); a lead byte of a
      // multi-byte page is EINVAL (cut 0).
      if (cut == 1 && decoded == QString(QChar(kReplacement))) {
        page->toUnicode[b] = kReplacement;
        continue;
      }
      singleByte = false;
      break;
    }
    page->toUnicode[b] = decoded.at(0).unicode();
  }
  if (singleByte) {
    page->kind = Kind::SingleByte;
    for (int b = 255; b >= 0; --b)
      if (page->toUnicode[b] != kReplacement) page->fromUnicode.insert(page->toUnicode[b], static_cast<char>(b));
    page->fromUnicode.remove(kReplacement);
  } else {
    page->kind = Kind::MultiByte;
  }
  return page;
}

// Length of the UTF-8 sequence that `lead` starts (0 for a byte that cannot start one).
int Utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

qsizetype Utf8Cut(const QByteArray& bytes, qsizetype width) {
  const auto at = [&](qsizetype i) { return static_cast<unsigned char>(bytes.at(i)); };
  // Step back over at most three continuation bytes to the lead byte of the character that
  // straddles `width`.
  qsizetype lead = width;
  while (lead > 0 && width - lead < 3 && (at(lead) & 0xC0) == 0x80) --lead;
  if (lead == width) return width;  // `width` starts a character (or is a stray byte)
  const int length = Utf8SequenceLength(at(lead));
  if (length == 0 || (at(lead) & 0xC0) == 0x80) return width;  // stray continuation bytes
  return lead + length <= width ? width : lead;
}

}  // namespace

void Initialise(const QString& programFolder) {
  QByteArray name;
  QFile file(programFolder + "system.ini");
  if (file.open(QIODevice::ReadOnly)) {
    // A small scan of its own: the settings reader depends on this module, not the reverse. It
    // reads as the settings reader does: a byte-order mark skipped, only the first [Options].
    bool inOptions = false;
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    const QList<QByteArray> lines = bytes.split('\n');
    for (QByteArray line : lines) {
      line = line.trimmed();
      if (line.startsWith('[')) {
        if (inOptions) break;  // keys of a later [Options] are not read
        const qsizetype close = line.indexOf(']');
        const QByteArray section = line.mid(1, close < 0 ? -1 : close - 1).trimmed();
        inOptions = section.compare("Options", Qt::CaseInsensitive) == 0;
        continue;
      }
      const qsizetype eq = line.indexOf('=');
      if (!inOptions || eq < 0 || line.startsWith(';')) continue;
      if (line.left(eq).trimmed().compare("CodePage", Qt::CaseInsensitive) == 0) {
        name = line.mid(eq + 1).trimmed();
        break;  // the first of duplicate keys wins
      }
    }
  }
  if (name.isEmpty() || !Select(name)) Select("UTF-8");
}

bool Select(const QByteArray& name) {
  QMutexLocker lock(&g_selectMutex);
  auto& known = Known();
  const QByteArray key = name.trimmed().toUpper();
  auto it = known.find(key);
  if (it == known.end()) {
    std::unique_ptr<CodePage> page = Build(name.trimmed());
    if (!page) return false;
    it = known.emplace(key, std::move(page)).first;
  }
  g_current.store(it->second.get(), std::memory_order_release);
  return true;
}

QByteArray Name() { return Current().name; }

bool IsUtf8() { return Current().kind == Kind::Utf8; }

QString ToUnicode(const QByteArray& bytes) {
  const CodePage& page = Current();
  switch (page.kind) {
    case Kind::Utf8:
      return QString::fromUtf8(bytes);
    case Kind::SingleByte: {
      QString out(bytes.size(), Qt::Uninitialized);
      QChar* p = out.data();
      for (char c : bytes) *p++ = QChar(page.toUnicode[static_cast<unsigned char>(c)]);
      return out;
    }
    case Kind::MultiByte:
      return IconvToUnicode(page.name, bytes);
  }
  return QString();
}

QByteArray FromUnicode(const QString& text) {
  const CodePage& page = Current();
  switch (page.kind) {
    case Kind::Utf8:
      return text.toUtf8();  // an unpaired surrogate becomes "?"
    case Kind::SingleByte: {
      QByteArray out;
      out.reserve(text.size());
      for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
          out.append('?');  // outside the Basic Multilingual Plane: no single-byte page has it
          ++i;
          continue;
        }
        const auto it = page.fromUnicode.constFind(c.unicode());
        out.append(it == page.fromUnicode.constEnd() ? '?' : it.value());
      }
      return out;
    }
    case Kind::MultiByte:
      return IconvFromUnicode(page.name, text);
  }
  return QByteArray();
}

QByteArray CutToWidth(const QByteArray& bytes, qsizetype width) {
  if (width <= 0) return QByteArray();
  if (bytes.size() <= width) return bytes;
  const CodePage& page = Current();
  switch (page.kind) {
    case Kind::Utf8:
      return bytes.left(Utf8Cut(bytes, width));
    case Kind::SingleByte:
      return bytes.left(width);
    case Kind::MultiByte: {
      qsizetype cut = 0;
      IconvToUnicode(page.name, bytes.left(width), &cut);
      return bytes.left(cut);
    }
  }
  return bytes.left(width);
}

}  // namespace codepage
