#pragma once
// Private-profile settings files (".ini", ".prf", ".prs", ".crp", ".eqp"): "[Section]" lines,
// "Key=Value" lines; section and key names compare without regard to case; a missing file,
// section or key gives the caller's default. The file is read whole on Load; writes change the
// lines in memory (creating a missing section or key, keeping every other line as it stands)
// and Save writes the whole file atomically. Values are 8-bit text in the station code page.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

class IniFile {
 public:
  IniFile() = default;
  explicit IniFile(const QString& path);  // loads `path` (missing file: empty)

  // Reads the file; a missing or unreadable file gives an empty one. False when it was missing.
  bool Load(const QString& path);
  // Writes the whole file atomically to its path; false (old file kept) on failure.
  bool Save(QString* error = nullptr) const;
  const QString& Path() const { return path_; }
  void SetPath(const QString& path) { path_ = path; }

  bool HasSection(const QString& section) const;
  bool HasKey(const QString& section, const QString& key) const;
  QStringList Sections() const;
  QStringList Keys(const QString& section) const;  // in file order

  // Strings: the text after "=" to the end of the line, no quoting.
  QString ReadString(const QString& section, const QString& key, const QString& def = QString()) const;
  // Integers: signed decimal; text that is not an integer gives the default.
  int ReadInteger(const QString& section, const QString& key, int def) const;
  // Booleans: any integer other than 0 is true; text that is not an integer gives the default.
  bool ReadBool(const QString& section, const QString& key, bool def) const;
  // Binary: hex digits (either case), two per byte. Fills `size` bytes into `out` and returns
  // true only when the value holds at least `size` bytes of valid hex; otherwise `out` is untouched.
  bool ReadBinary(const QString& section, const QString& key, void* out, int size) const;
  double ReadFloat(const QString& section, const QString& key, double def) const;

  void WriteString(const QString& section, const QString& key, const QString& value);
  void WriteInteger(const QString& section, const QString& key, int value);
  void WriteBool(const QString& section, const QString& key, bool value);  // "1" / "0"
  void WriteBinary(const QString& section, const QString& key, const void* data, int size);  // upper-case hex
  void WriteFloat(const QString& section, const QString& key, double value);

  void EraseKey(const QString& section, const QString& key);
  void EraseSection(const QString& section);

  // The file's bytes as Save would write them (CR LF line ends).
  QByteArray ToBytes() const;
  void FromBytes(const QByteArray& bytes);

 private:
  struct Line {
    QByteArray raw;      // the line as read (without line end), kept for unknown lines
    QString section;     // section the line belongs to (for key lines) or opens (for headers)
    QString key;         // empty for non-key lines
    QString value;
    bool isHeader = false;
  };
  int FindKey(const QString& section, const QString& key) const;
  int FindSectionEnd(const QString& section) const;  // index after the last line of the section, -1 if none

  QString path_;
  std::vector<Line> lines_;
};
