#include "common/util/codepage.h"

namespace codepage {
void Initialise(const QString&) {}
bool Select(const QByteArray&) { return true; }
QByteArray Name() { return "UTF-8"; }
bool IsUtf8() { return true; }
QString ToUnicode(const QByteArray& bytes) { return QString::fromUtf8(bytes); }
QByteArray FromUnicode(const QString& text) { return text.toUtf8(); }
QByteArray CutToWidth(const QByteArray& bytes, qsizetype width) { return bytes.left(width); }
}  // namespace codepage
