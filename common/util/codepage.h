#pragma once
// The station's code page: every 8-bit text in files and fixed-width records (tags, catalogue
// records, M3U files, settings values) is in one code page, named in system.ini [Options]
// CodePage (default "UTF-8"; "CP1251" and other iconv names keep files made on Windows
// byte-compatible). It is set once at program start and only read afterwards, so the functions
// below may be called from any thread once start-up is done.
#include <QByteArray>
#include <QString>

namespace codepage {

// Reads system.ini [Options] CodePage from the program folder and selects it; falls back to
// UTF-8 when the key is missing or names a code page iconv does not know. UI thread, at start.
void Initialise(const QString& programFolder);

// Selects a code page by iconv name; false (and nothing changed) when it is unknown.
bool Select(const QByteArray& name);
QByteArray Name();
bool IsUtf8();

// Code-page bytes to text. Bytes that are invalid in the code page become U+FFFD.
QString ToUnicode(const QByteArray& bytes);
// Text to code-page bytes. A character the code page cannot hold becomes "?".
QByteArray FromUnicode(const QString& text);

// The longest prefix of `bytes` of at most `width` bytes that does not end inside a character
// of the code page (a one-byte code page simply cuts at `width`).
QByteArray CutToWidth(const QByteArray& bytes, qsizetype width);

}  // namespace codepage
