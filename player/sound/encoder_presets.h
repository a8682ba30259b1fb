#pragma once
// The encoder presets of "Presets/Encoder.prs": a file of 366-byte records, no header, in list
// order. Each record holds three texts, a length byte followed by a fixed number of code-page
// characters: Name (0..100, offset 0), Command (0..255, offset 101), Ext (0..8, offset 357).
// The Command is split into arguments without a shell (SplitEncoderCommand); its first word
// names the encoder program, looked up in the station's "plugins" folder first, then on PATH.
// UI thread (plain functions of data).
#include <QByteArray>
#include <QString>
#include <vector>

constexpr int kEncoderRecordBytes = 366;
constexpr int kEncoderNameChars = 100;
constexpr int kEncoderCommandChars = 255;
constexpr int kEncoderExtChars = 8;

struct EncoderPreset {
  QString name;
  QString command;
  QString ext;
  bool operator==(const EncoderPreset&) const = default;
};

// The record of a preset: every text cut to its field at a character boundary.
QByteArray EncodeEncoderPreset(const EncoderPreset& preset);
// The whole records of `bytes` (a trailing partial record is ignored); a length byte beyond its
// field is taken as the field's width.
std::vector<EncoderPreset> DecodeEncoderPresets(const QByteArray& bytes);
// A preset as a record would keep it (the texts cut as a save cuts them).
EncoderPreset CutEncoderPreset(const EncoderPreset& preset);

// Reads the file. A missing file is an empty list (true); a file that exists but cannot be read
// gives false with the reason.
bool LoadEncoderPresets(const QString& path, std::vector<EncoderPreset>* presets, QString* error = nullptr);
// Replaces the file with the records (atomic).
bool SaveEncoderPresets(const QString& path, const std::vector<EncoderPreset>& presets, QString* error = nullptr);

// The presets a new station starts with (lame, oggenc, flac, opusenc).
std::vector<EncoderPreset> StarterEncoderPresets();

// Splits a command into arguments like a shell's words but without one: blanks separate words,
// '...' and "..." quote (a backslash escapes the next character inside "..." and outside
// quotes); nothing is expanded. False for an unclosed quote.
bool SplitEncoderCommand(const QString& command, QStringList* words);

// The values of the placeholders of a command's words.
struct EncoderPlaceholders {
  QString input;    // %i: the encoder's input ("-", its standard input)
  QString output;   // %o: the file to write
  QString title, artist, album, year, comment, genre;  // %t %a %l %y %c %g
};
// Each word with its placeholders replaced ("%%" is "%"); a word stays one argument whatever the
// values hold.
QStringList SubstituteEncoderPlaceholders(const QStringList& words, const EncoderPlaceholders& values);

// The converted file's name: OutDir/<base of the source>.<Ext> (Ext with or without its dot; an
// empty Ext keeps the source's extension). Empty (with the reason) when that would be the
// source itself. A name in `taken` (converted earlier in the same run) gets " (2)", " (3)", ...
QString EncoderOutputPath(const QString& source, const QString& outDir, const QString& ext, const QStringList& taken,
                          QString* error = nullptr);
