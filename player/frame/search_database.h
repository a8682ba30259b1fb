#pragma once
// The player's side of the database search: StartSearchDatabase, the search request and its
// answer, closing the hidden database. Owned by the application frame; the find tab and the
// command-line client call Search() and read Results().
//
// Starting: the database window of an earlier start is sent UM_CLOSE and the search block is
// released; "Base hidden <player handle> <database file>" is started as a child process (so it
// also dies with the player); every 100 ms, up to 50 times, the window "TBase_main_window" titled
// "DatabaseWindow" + the player's handle and belonging to that child is looked for, while the
// event loop keeps running (the new database pings the player meanwhile); then UM_HELLO (lParam
// 12) and the search block, named after the player's handle so that two players never share one.
// An old database whose window is still there 2 s after UM_CLOSE is ended.
//
// Searching: the text (at most 30 bytes of the station code page, cut on a character boundary)
// goes into slot 0 and UM_SEARCH with the field is sent; the database answers with UM_SEARCH
// inside that send. An answer is taken only while a request is outstanding, its count clamped to
// the block's 15000 slots, every string read through its length byte within its field.
// UI thread only.
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>

#include "common/ipc/message_bus.h"
#include "common/ipc/shared_block.h"

class QProcess;

struct SearchResult {
  QString title;
  QString artist;
  QString file;
  uint32_t durationMs = 0;
  // The rest of the record, for `valmora player search` (the find list shows the fields above).
  QString album;
  QString year;
  QString comment;
  QString genre;
  uint32_t sizeBytes = 0;
};

class SearchDatabaseClient : public QObject {
  Q_OBJECT
 public:
  static constexpr int kPollIntervalMs = 100;
  static constexpr int kPollTries = 50;
  static constexpr int kCloseGraceMs = 2000;

  explicit SearchDatabaseClient(ipc::MessageBus& bus, QObject* parent = nullptr);
  ~SearchDatabaseClient() override;  // closes the database (Close)

  // The player's main window; set once it is registered.
  void SetPlayerWindow(ipc::WindowHandle window) { player_ = window; }
  // The program started (default "Base" beside the player).
  void SetProgramName(const QString& name) { programName_ = name; }
  // The language text of the "not started" message.
  void SetNotStartedText(const QString& text) { notStartedText_ = text; }

  // StartSearchDatabase with the profile's database file. Returns at once; the database is
  // attached (attachedChanged(true)) or reported missing (attachedChanged(false) and the
  // message) within the 50 tries.
  void Start(const QString& databaseFile);
  // UM_CLOSE to the database started last and the search block released; its process is ended
  // if its window is still there 2 s later.
  void Close();
  // At the player's exit: Close, then waits up to 2 s for the processes to end and ends those
  // that remain.
  void Shutdown();

  // Also while the hello is being sent: that send dispatches the player's own messages, and a
  // status asked meanwhile must not read as a database that is not running.
  bool Starting() const { return pollTimer_.isActive() || attaching_; }
  bool Attached() const { return database_ != 0 && block_.IsOpen(); }
  ipc::WindowHandle DatabaseWindow() const { return database_; }
  qint64 DatabasePid() const;
  // The name of the search block of `player`.
  static QString BlockName(ipc::WindowHandle player);

  // Sends one request (field 0..7); false when no database is attached or the field is
  // outside 0..7. The results are in Results() when it returns true. With `showInFindTab` false
  // (a script's search) resultsChanged is not emitted, so the find list keeps the operator's hits.
  bool Search(int field, const QString& text, bool showInFindTab = true);
  const QList<SearchResult>& Results() const { return results_; }
  // Hits the database found, which may exceed the results sent (15000 at most).
  qsizetype TotalHits() const { return totalHits_; }
  bool Truncated() const { return totalHits_ > results_.size(); }

  // UM_SEARCH from the database: `count` records are in slots 1..; `total` the hits found when
  // more than were sent (0 otherwise).
  int64_t OnSearchAnswer(int64_t count, int64_t total);

  // The request slot's bytes for `text`: length byte and at most 30 code-page bytes.
  static QByteArray RequestBytes(const QString& text);
  // One result slot read within its bounds.
  static SearchResult ReadResult(const unsigned char* slot);

 signals:
  void attachedChanged(bool attached);
  void resultsChanged();

 private:
  void PollTick();
  void Attach(ipc::WindowHandle window);
  ipc::WindowHandle FindStartedWindow() const;
  void Retire(QProcess* process, ipc::WindowHandle window);

  ipc::MessageBus& bus_;
  ipc::WindowHandle player_ = 0;
  ipc::WindowHandle database_ = 0;
  ipc::SharedBlock block_;
  QProcess* process_ = nullptr;  // the database started last (a child of this object)
  QTimer pollTimer_;
  int pollsLeft_ = 0;
  bool attaching_ = false;  // between finding the window and opening the block
  QString programName_ = QStringLiteral("Base");
  QString notStartedText_ =
      QStringLiteral("Ошибка: база не запущена! Функция поиска в базе будет недоступна.");
  bool requestOutstanding_ = false;
  bool announce_ = true;  // the request outstanding emits resultsChanged
  QList<SearchResult> results_;
  qsizetype totalHits_ = 0;
};
