/*
 * Searches a track database and hands chosen results on as playlist rows. Typing or picking a
 * field calls RunSearch, which passes the query to the SearchDatabaseClient; its resultsChanged
 * signal leads to ShowResults, which refills the model and the status line. Rows leave the tab
 * through the rowsChosen signal, or by drag as MIME data that mimeData writes and DroppedResults
 * reads. The attached_ and answered_ flags, with the client's state, decide what ShowStatus
 * displays.
 */
#include "player/app/find_tab.h"

#include <QComboBox>
#include <algorithm>
#include <QDataStream>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTableView>
#include <QVBoxLayout>

#include "common/settings/ini_file.h"
#include "common/settings/language_file.h"
#include "player/playback/row_factory.h"

namespace {

// Writer and reader of a drag both go by this type; DroppedResults returns nothing for data
// without it.
const QString kResultsMime = QStringLiteral("application/x-valmora-search-results");

// The order matters: the position of a name in the box is the field number passed to Search.
const QStringList& BuiltInFieldNames() {
  static const QStringList names = {
      QStringLiteral("Название"), QStringLiteral("Исполнитель"), QStringLiteral("Альбом"), QStringLiteral("Год"),
      QStringLiteral("Жанр"),     QStringLiteral("Комментарий"), QStringLiteral("Время")};
  return names;
}

}  // namespace

// ------------------------------------------------------------------ results model

void FindResultsModel::SetResults(const QList<SearchResult>& results) {
  // The reset tells the view to drop its old indexes and selection before the list is replaced.
  beginResetModel();
  results_ = results;
  endResetModel();
}

int FindResultsModel::rowCount(const QModelIndex& parent) const {
  // A table has no child rows, so a valid parent gives 0; only the root has results.
  return parent.isValid() ? 0 : static_cast<int>(results_.size());
}

int FindResultsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant FindResultsModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= results_.size()) return {};
  const SearchResult& r = results_[index.row()];
  switch (index.column()) {
    case 0: return r.artist;
    case 1: return r.title;
    case 2: return DurationText(r.durationMs);
    case 3: return r.file;
    default: return {};
  }
}

QVariant FindResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  // Once captions are set they replace all built-in ones; a list that is too short gives empty
  // headers for the rest.
  if (!captions_.isEmpty()) return captions_.value(section);
  static const char* const captions[] = {"Исполнитель", "Название", "Время", "FileName"};
  return section >= 0 && section < 4 ? QString::fromUtf8(captions[section]) : QVariant();
}

void FindResultsModel::SetColumnCaptions(const QStringList& captions) {
  captions_ = captions;
  emit headerDataChanged(Qt::Horizontal, 0, 3);
}

Qt::ItemFlags FindResultsModel::flags(const QModelIndex& index) const {
  return QAbstractTableModel::flags(index) | (index.isValid() ? Qt::ItemIsDragEnabled : Qt::NoItemFlags);
}

QStringList FindResultsModel::mimeTypes() const { return {kResultsMime}; }

QMimeData* FindResultsModel::mimeData(const QModelIndexList& indexes) const {
  QList<int> rows;
  // The view passes one index per cell, so a selected row arrives four times. With rows 5 and 2
  // selected, eight indexes shrink to 5 and 2, and the sort then puts them in list order, 2 before
  // 5.
  for (const QModelIndex& index : indexes)
    if (index.isValid() && index.row() < results_.size() && !rows.contains(index.row())) rows << index.row();
  std::sort(rows.begin(), rows.end());
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  // The layout is a count, then artist, title, file and duration for each row; DroppedResults has
  // to read the same types in the same order.
  out << qint32(rows.size());
  for (int row : rows) {
    const SearchResult& r = results_[row];
    out << r.artist << r.title << r.file << quint32(r.durationMs);
  }
  auto* data = new QMimeData;
  data->setData(kResultsMime, bytes);
  return data;
}

QList<SearchResult> FindResultsModel::DroppedResults(const QMimeData* data) {
  QList<SearchResult> results;
  if (!data || !data->hasFormat(kResultsMime)) return results;
  QDataStream in(data->data(kResultsMime));
  qint32 count = 0;
  in >> count;
  // The stream status is checked before and after each record, so a count larger than the data
  // ends the loop early and a half-read record is dropped. A count of zero or less gives an empty
  // list.
  for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
    SearchResult r;
    quint32 duration = 0;
    in >> r.artist >> r.title >> r.file >> duration;
    r.durationMs = duration;
    if (in.status() == QDataStream::Ok) results << r;
  }
  return results;
}

// ------------------------------------------------------------------ the tab

FindTabTexts FindTabTexts::Read(const language::LanguageFile& file) {
  FindTabTexts texts;
  const QString section = QStringLiteral("FindTab.Strings");
  // The position in this array is the key number: s0 is search and s5 is addAll, so reordering it
  // would swap the texts.
  QString* const values[] = {&texts.search, &texts.field, &texts.found, &texts.shown, &texts.noDatabase, &texts.addAll};
  for (int i = 0; i < 6; ++i) file.Take(section, QStringLiteral("s%1").arg(i), values[i]);
  return texts;
}

TFindTab::TFindTab(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FindTab"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(4);
  text_ = new QLineEdit(this);
  text_->setObjectName(QStringLiteral("FindEdit"));
  text_->setPlaceholderText(texts_.search);
  field_ = new QComboBox(this);
  field_->setObjectName(QStringLiteral("FindField"));
  field_->setPlaceholderText(texts_.field);
  SetFieldNames(BuiltInFieldNames());
  auto* row = new QHBoxLayout;
  row->addWidget(text_, 1);
  row->addWidget(field_);
  layout->addLayout(row);

  view_ = new QTableView(this);
  view_->setObjectName(QStringLiteral("FindList"));
  view_->setModel(&model_);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->verticalHeader()->hide();
  view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 4);
  view_->horizontalHeader()->setStretchLastSection(true);
  view_->setColumnWidth(0, 110);
  view_->setColumnWidth(1, 130);
  view_->setColumnWidth(2, 46);
  view_->setContextMenuPolicy(Qt::CustomContextMenu);
  // Selected results can be dragged onto Main or Temp, to the row under the drop point.
  view_->setDragEnabled(true);
  view_->setDragDropMode(QAbstractItemView::DragOnly);
  view_->setDefaultDropAction(Qt::CopyAction);
  layout->addWidget(view_, 1);
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("FindStatus"));
  layout->addWidget(status_);

  // Each change of the text starts a search, without waiting for Enter.
  connect(text_, &QLineEdit::textChanged, this, [this] { RunSearch(); });
  // activated fires only on a choice by the user, so refilling the box in SetFieldNames starts no
  // search.
  connect(field_, &QComboBox::activated, this, [this] { RunSearch(); });
  connect(view_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
    if (index.isValid() && index.row() < model_.Results().size()) emit rowsChosen(RowsFor({model_.Results()[index.row()]}));
  });
  connect(view_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    QMenu menu(this);
    // The menu is built at each opening, so it picks up texts set by SetTexts in the meantime.
    QAction* all = menu.addAction(texts_.addAll);
    all->setEnabled(!model_.Results().isEmpty());
    connect(all, &QAction::triggered, this, &TFindTab::AddAll);
    menu.exec(view_->viewport()->mapToGlobal(pos));
  });
  SetAttached(false);
}

void TFindTab::SetClient(SearchDatabaseClient* client) {
  // Drops all connections from the old client to this tab, so late answers from it cannot reach
  // ShowResults. A null client is allowed and leaves the tab disabled.
  if (client_) disconnect(client_, nullptr, this, nullptr);
  client_ = client;
  if (client_) {
    connect(client_, &SearchDatabaseClient::attachedChanged, this, &TFindTab::SetAttached);
    connect(client_, &SearchDatabaseClient::resultsChanged, this, &TFindTab::ShowResults);
  }
  SetAttached(client_ && client_->Attached());
}

void TFindTab::SetFieldNames(const QStringList& names) {
  // Saved first because clear() resets it. The choice is kept by position: index 2 stays 2 if
  // there are at least three names, otherwise nothing is selected. On the first call it is -1, so
  // the tab starts without a field.
  const int current = field_->currentIndex();
  field_->clear();
  field_->addItems(names);
  field_->setCurrentIndex(current < names.size() ? current : -1);
}

QStringList TFindTab::FieldNames(const QString& languageFile) {
  const IniFile ini(languageFile);
  QStringList names;
  for (int i = 1; i <= 8; ++i) {
    const QString key = QStringLiteral("i%1").arg(i);
    // There are seven built-in names, so i8 has an empty fallback: with no keys in the file, the
    // loop ends there with seven names.
    const QString fallback = BuiltInFieldNames().value(i - 1);
    const QString name = ini.ReadString(QStringLiteral("FindIndexes"), key, fallback);
    // Stops instead of skipping, since a gap would shift the later names to wrong field numbers.
    if (name.isEmpty()) break;
    names << name;
  }
  return names;
}

// Builds each row from the stored search result, in the order given; the double click and AddAll
// both use it.
QList<TVirtualItem> TFindTab::RowsFor(const QList<SearchResult>& results) {
  QList<TVirtualItem> rows;
  rows.reserve(results.size());
  for (const SearchResult& r : results) rows << MakeFileRow(r.file, TrackFileInfo{r.artist, r.title, r.durationMs}, kImagePlain);
  return rows;
}

void TFindTab::AddAll() {
  if (!model_.Results().isEmpty()) emit rowsChosen(RowsFor(model_.Results()));
}

void TFindTab::RunSearch() {
  // Nothing is sent until a field is chosen. An empty text is passed on like any other.
  if (!client_ || field_->currentIndex() < 0) return;
  client_->Search(field_->currentIndex(), text_->text());
}

void TFindTab::SetTexts(const FindTabTexts& texts) {
  texts_ = texts;
  text_->setPlaceholderText(texts_.search);
  field_->setPlaceholderText(texts_.field);
  // The status line is composed from texts_, so it has to be rebuilt in the new language.
  ShowStatus();
}

void TFindTab::ShowResults() {
  if (!client_) return;
  // The list is refilled once per answer; an empty answer empties it.
  model_.SetResults(client_->Results());
  // Set even for an empty answer, which lets the status show a count of 0 instead of staying
  // blank.
  answered_ = true;
  ShowStatus();
}

void TFindTab::SetAttached(bool attached) {
  // Without the database every control of the tab is disabled.
  attached_ = attached;
  // An earlier answer no longer counts after a change of state, so the status is blank until the
  // next one arrives.
  answered_ = false;
  text_->setEnabled(attached);
  field_->setEnabled(attached);
  view_->setEnabled(attached);
  ShowStatus();
}

void TFindTab::ShowStatus() {
  if (!attached_) {
    // While the client is still starting the line stays empty, so the missing database is not
    // announced too early.
    status_->setText(client_ && client_->Starting() ? QString() : texts_.noDatabase);
  } else if (!answered_ || !client_) {
    status_->clear();
  } else if (client_->Truncated()) {
    // With a text such as "%1 of %2", 200 results and 950 hits in total this gives "200 of 950".
    QString text = texts_.shown;
    // A count holds no "%": the second replacement cannot meet the first one's digits.
    text.replace(QLatin1String("%1"), QString::number(client_->Results().size()));
    text.replace(QLatin1String("%2"), QString::number(client_->TotalHits()));
    status_->setText(text);
  } else {
    status_->setText(texts_.found + u' ' + QString::number(client_->Results().size()));
  }
}
