#include "player/frame/search_database.h"

#include <QProcess>
#include <algorithm>
#include <cstring>

#include "common/ipc/protocol.h"
#include "common/platform/program_launcher.h"
#include "common/platform/report.h"
#include "common/util/codepage.h"

namespace {

// Field offsets of a result record that the player reads, with their character widths.
constexpr int kTitleOffset = 0;
constexpr int kArtistOffset = 31;
constexpr int kAlbumOffset = 62;
constexpr int kYearOffset = 93;
constexpr int kCommentOffset = 98;
constexpr int kGenreOffset = 129;
constexpr int kFileOffset = 160;
constexpr int kDurationOffset = 416;
constexpr int kSizeOffset = 420;

// A length-prefixed string of at most `width` characters at `field`: never read past the field,
// whatever the length byte says, and cut at the first zero byte.
QString FieldText(const unsigned char* field, int width) {
  const int length = std::min<int>(field[0], width);
  const char* chars = reinterpret_cast<const char*>(field + 1);
  const void* zero = std::memchr(chars, 0, static_cast<size_t>(length));
  const int end = zero ? static_cast<int>(static_cast<const char*>(zero) - chars) : length;
  return codepage::ToUnicode(QByteArray(chars, end));
}

}  // namespace

SearchDatabaseClient::SearchDatabaseClient(ipc::MessageBus& bus, QObject* parent) : QObject(parent), bus_(bus) {
  pollTimer_.setInterval(kPollIntervalMs);
  connect(&pollTimer_, &QTimer::timeout, this, &SearchDatabaseClient::PollTick);
}

SearchDatabaseClient::~SearchDatabaseClient() { Shutdown(); }

QString SearchDatabaseClient::BlockName(ipc::WindowHandle player) {
  return ipc::SearchBlockName(player);
}

qint64 SearchDatabaseClient::DatabasePid() const { return process_ ? process_->processId() : 0; }

void SearchDatabaseClient::Start(const QString& databaseFile) {
  Close();
  pollTimer_.stop();
  process_ = new QProcess(this);
  PrepareSuiteProgram(*process_, programName_,
                      {QStringLiteral("hidden"), QString::number(player_), databaseFile});
  process_->setProcessChannelMode(QProcess::ForwardedChannels);
  QProcess* started = process_;
  connect(started, &QProcess::finished, started, [this, started] {
    if (started == process_) process_ = nullptr;
    started->deleteLater();
  });
  process_->start();
  if (!process_->waitForStarted(5000)) {
    qWarning("the database could not be started: %s", qPrintable(process_->errorString()));
    process_->deleteLater();
    process_ = nullptr;
    pollsLeft_ = 0;
    PollTick();  // reports at once
    return;
  }
  pollsLeft_ = kPollTries;
  pollTimer_.start();
}

ipc::WindowHandle SearchDatabaseClient::FindStartedWindow() const {
  if (!process_) return 0;
  const QString title = QString::fromLatin1(kHiddenDatabaseTitle) + QString::number(player_);
  const qint64 pid = process_->processId();
  for (const ipc::WindowInfo& info : bus_.EnumerateWindows())
    if (info.className == QLatin1String(kDatabaseWindowClass) && info.title == title && info.pid == pid)
      return info.handle;
  return 0;
}

void SearchDatabaseClient::PollTick() {
  if (const ipc::WindowHandle window = FindStartedWindow()) {
    pollTimer_.stop();
    Attach(window);
    return;
  }
  if (--pollsLeft_ > 0 && process_) return;
  pollTimer_.stop();
  // The database could not be found: the find tab is disabled until the next start.
  ReportMessage(MessageKind::Error, QStringLiteral("Valmora"), notStartedText_);
  emit attachedChanged(false);
}

void SearchDatabaseClient::Attach(ipc::WindowHandle window) {
  database_ = window;
  attaching_ = true;
  bus_.SendMessage(database_, UM_HELLO, player_, kHelloDatabase);
  attaching_ = false;
  // A Close or a new Start inside the hello's send has let this database go.
  if (database_ != window) return;
  QString error;
  if (!block_.Open(BlockName(player_), kSearchBlockBytes, &error)) {
    qWarning("search block: %s", qPrintable(error));
    ReportMessage(MessageKind::Error, QStringLiteral("Exception"),
                  QStringLiteral("Exception: Error: hMapFile=0!\r\nFunc: StartSearchDatabase"));
  }
  emit attachedChanged(Attached());
}

void SearchDatabaseClient::Close() {
  pollTimer_.stop();
  const ipc::WindowHandle window = database_;
  database_ = 0;
  if (window != 0) bus_.SendMessage(window, UM_CLOSE, 0, 0);
  block_.Close();
  if (process_) {
    // One still starting was never told anything and holds nothing: it is ended at once.
    if (window == 0)
      process_->kill();
    else
      Retire(process_, window);
    process_ = nullptr;
  }
  if (!results_.isEmpty()) {
    results_.clear();
    totalHits_ = 0;
    emit resultsChanged();
  }
}

void SearchDatabaseClient::Retire(QProcess* process, ipc::WindowHandle window) {
  // A database that did not close (hung, or it never got the message) is ended; one that has
  // unregistered finishes on its own, even when it first ends a search it was running.
  QTimer::singleShot(kCloseGraceMs, process, [this, process, window] {
    if (process->state() != QProcess::NotRunning && bus_.IsWindow(window)) process->kill();
  });
}

void SearchDatabaseClient::Shutdown() {
  Close();
  // The children end by themselves after UM_CLOSE; those that do not within the grace time
  // are ended (destroying a running QProcess kills it).
  for (QProcess* process : findChildren<QProcess*>()) {
    if (process->state() != QProcess::NotRunning) process->waitForFinished(kCloseGraceMs);
    disconnect(process, nullptr, this, nullptr);
    delete process;
  }
}

QByteArray SearchDatabaseClient::RequestBytes(const QString& text) {
  const QByteArray chars = codepage::CutToWidth(codepage::FromUnicode(text), kSearchTextMax);
  QByteArray bytes(1, static_cast<char>(chars.size()));
  bytes += chars;
  return bytes;
}

SearchResult SearchDatabaseClient::ReadResult(const unsigned char* slot) {
  SearchResult result;
  result.title = FieldText(slot + kTitleOffset, 30);
  result.artist = FieldText(slot + kArtistOffset, 30);
  result.file = FieldText(slot + kFileOffset, 255);
  uint32_t duration = 0;
  std::memcpy(&duration, slot + kDurationOffset, sizeof duration);
  result.durationMs = duration;
  result.album = FieldText(slot + kAlbumOffset, 30);
  result.year = FieldText(slot + kYearOffset, 4);
  result.comment = FieldText(slot + kCommentOffset, 30);
  result.genre = FieldText(slot + kGenreOffset, 30);
  std::memcpy(&result.sizeBytes, slot + kSizeOffset, sizeof result.sizeBytes);
  return result;
}

bool SearchDatabaseClient::Search(int field, const QString& text, bool showInFindTab) {
  if (!Attached() || field < 0 || field > 7 || requestOutstanding_) return false;
  announce_ = showInFindTab;
  const QByteArray request = RequestBytes(text);
  std::memcpy(block_.Data(), request.constData(), static_cast<size_t>(request.size()));
  results_.clear();
  totalHits_ = -1;  // set by the answer
  requestOutstanding_ = true;
  bus_.SendMessage(database_, UM_SEARCH, field, 0);
  requestOutstanding_ = false;
  if (totalHits_ >= 0) return true;
  // No answer (the database went away or ignored the request): the list shows nothing rather
  // than the hits of an earlier text. A database that is gone leaves the find tab disabled
  // until the next start.
  totalHits_ = 0;
  if (announce_) emit resultsChanged();
  if (!bus_.IsWindow(database_)) {
    database_ = 0;
    block_.Close();
    emit attachedChanged(false);
  }
  return false;
}

int64_t SearchDatabaseClient::OnSearchAnswer(int64_t count, int64_t total) {
  // Only the answer to our own request, while it is outstanding, reads the block.
  if (!requestOutstanding_ || !block_.IsOpen()) return 0;
  const qsizetype n = static_cast<qsizetype>(std::clamp<int64_t>(count, 0, kSearchResultSlots));
  results_.clear();
  results_.reserve(n);
  const unsigned char* data = block_.Data();
  for (qsizetype i = 1; i <= n; ++i) results_.append(ReadResult(data + i * kSearchSlotBytes));
  totalHits_ = std::max<qsizetype>(n, static_cast<qsizetype>(std::clamp<int64_t>(total, 0, INT32_MAX)));
  requestOutstanding_ = false;
  if (announce_) emit resultsChanged();
  return 1;
}
