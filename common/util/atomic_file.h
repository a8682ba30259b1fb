#pragma once
// Atomic whole-file writes: the data goes to a temporary file in the same folder, is flushed
// to disk and then renamed over the target, so a crash leaves the old file or the new one.
#include <QByteArray>
#include <QString>

// False on any failure; `error` (when given) receives the system's reason. An existing file that
// is read-only (no write permission bit, or not writable by this user) is not replaced.
bool WriteFileAtomic(const QString& path, const QByteArray& data, QString* error = nullptr);

// The same save for data written in pieces (large files that should not be built in memory
// whole): Open, any number of Write calls, then Commit. Until Commit succeeds the target is
// untouched; a writer destroyed without Commit removes its temporary file.
class AtomicFileWriter {
 public:
  AtomicFileWriter() = default;
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Creates the temporary file beside `path` (through a symbolic link: beside the file it names),
  // after removing the temporaries that earlier saves of that file left when they died.
  bool Open(const QString& path, QString* error = nullptr);
  // Appends bytes. With `startWriteback` the kernel is asked to begin writing them out at once,
  // so the closing flush overlaps the writing instead of following it.
  bool Write(const char* data, qsizetype size, bool startWriteback = false);
  // Flushes, keeps a replaced file's owner, group and permissions (as far as this user may),
  // renames over the target and flushes the folder. A target with more than one hard link is
  // written in place instead (a rename would part it from its other names), once the new content
  // is complete beside it and the old content has been copied beside it too: a failure then
  // puts the old content back, and a save killed meanwhile leaves that copy
  // (".<name>.<pid>-<random>.old").
  bool Commit();
  // The reason of the last failure ("" when none).
  const QString& Error() const { return error_; }

 private:
  bool Fail(const QString& what, int err);
  void Abandon();

  int fd_ = -1;
  long long written_ = 0;
  bool InPlace();

  bool replacing_ = false;
  unsigned oldMode_ = 0;
  unsigned oldOwner_ = 0;
  unsigned oldGroup_ = 0;
  bool hardLinked_ = false;
  QString target_;
  QByteArray targetBytes_;
  QByteArray folderBytes_;
  QByteArray temporary_;
  QString error_;
};

// Reads a whole regular file; false when it cannot be opened or is not a regular file (a FIFO,
// a device or a folder is never opened).
bool ReadWholeFile(const QString& path, QByteArray& data);
