#pragma once
// Private-profile settings files (".ini", ".prf", ".prs", ".crp", ".eqp"): "[Section]" lines,
// "Key=Value" lines; section and key names compare without regard to case; a missing file,
// section or key gives the caller's default. The file is read whole on Load; writes change the
// lines in memory (creating a missing section or key, keeping every other line as it stands)
// and Save writes the whole file atomically. Values are 8-bit text in the station code page; a
// file that opens with a UTF-8 byte-order mark is read and written as UTF-8 whatever that is.
//
// As with the Windows reader: spaces around names and values are dropped on reading; of
// duplicate sections or keys the first wins; ";" comment lines, blank and unknown lines are kept
// byte for byte; a new key goes after the last key line of its section, a new section at the end
// of the file. Lines end in CR LF when saved; LF-only files read the same. Const members may be
// called from several threads at once; the others need the object to themselves.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

class IniFile {
 public:
  IniFile() = default;
  explicit IniFile(const QString& path);  // loads `path` (missing file: empty)

  // Reads the file; a missing or unreadable file gives an empty one. False when it was missing
  // or could not be read.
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
  // Integers: signed decimal ("+" or "-", then digits only, within int range); other text
  // (including "12abc" or "0x10") gives the default.
  int ReadInteger(const QString& section, const QString& key, int def) const;
  // Booleans: any integer other than 0 is true; text that is not an integer gives the default.
  bool ReadBool(const QString& section, const QString& key, bool def) const;
  // Binary: hex digits (either case), two per byte. Fills `size` bytes into `out` and returns
  // true only when the value holds at least `size` bytes of valid hex; otherwise `out` is untouched.
  // A value of odd length or with a non-hex character anywhere is not read.
  bool ReadBinary(const QString& section, const QString& key, void* out, int size) const;
  // Decimal point or (files from a Russian Windows) decimal comma; non-finite values give the default.
  double ReadFloat(const QString& section, const QString& key, double def) const;

  // A line break in a name or value is written as a space, so no write can add a line.
  void WriteString(const QString& section, const QString& key, const QString& value);
  void WriteInteger(const QString& section, const QString& key, int value);
  void WriteBool(const QString& section, const QString& key, bool value);  // "1" / "0"
  void WriteBinary(const QString& section, const QString& key, const void* data, int size);  // upper-case hex
  void WriteFloat(const QString& section, const QString& key, double value);

  void EraseKey(const QString& section, const QString& key);  // with its duplicates
  void EraseSection(const QString& section);  // every section of that name with all its lines

  // The file's bytes as Save would write them (CR LF line ends).
  QByteArray ToBytes() const;
  void FromBytes(const QByteArray& bytes);

 private:
  struct Line {
    QByteArray raw;      // the line's bytes without its line end, written back as they stand
    bool isKey = false;  // comments, blank and unknown lines are kept but not keys
    QString key;         // key lines: the name as spelled in the file
    QString value;       // key lines: the trimmed value
  };
  struct Section {
    QByteArray header;   // the "[Name]" line as it stands
    QString name;
    std::vector<Line> lines;     // the lines up to the next header
    QHash<QString, int> keys;    // case-folded key -> its first line
  };
  const Section* FindSection(const QString& section) const;  // first of that name, or nullptr
  Section* FindSection(const QString& section);
  const Line* FindKey(const QString& section, const QString& key) const;
  void IndexSections();                     // after sections were removed
  static void IndexKeys(Section& section);  // after lines of the section were removed

  QString path_;
  std::vector<Line> preamble_;  // lines before the first header: kept, never keys
  std::vector<Section> sections_;
  QHash<QString, int> sectionIndex_;  // case-folded name -> first section of that name
  bool bom_ = false;  // a UTF-8 byte-order mark opened the file; Save keeps it
};
