#pragma once
// The player's find tab: the search text, the field box, the result list and its pop-up item
// "Добавить все". Every change of the text, and every choice in the field box, sends a search to
// the hidden database (SearchDatabaseClient, which holds the exchange); the results fill the
// list. Double-clicking a result, or "Добавить все", hands rows to the window (rowsChosen), which
// appends them to the active playlist. Without an attached database every control is disabled.
// UI thread only.
#include <QAbstractTableModel>
#include <QList>
#include <QStringList>
#include <QWidget>

#include "player/frame/search_database.h"
#include "player/playback/virtual_item.h"

class QComboBox;
class QLabel;
class QMimeData;
class QLineEdit;
class QTableView;

// The result list's rows: "Исполнитель", "Название", "Время", "FileName".
class FindResultsModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;
  void SetResults(const QList<SearchResult>& results);
  const QList<SearchResult>& Results() const { return results_; }
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  // "FindlistColumns" of the language file; empty: the built-in captions.
  void SetColumnCaptions(const QStringList& captions);

  // Result rows dragged onto Main or Temp carry their results, in list order.
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  // The results a drag carries (empty when it carries none).
  static QList<SearchResult> DroppedResults(const QMimeData* data);

 private:
  QList<SearchResult> results_;
  QStringList captions_;
};

namespace language {
class LanguageFile;
}

// The tab's own texts: the language section "FindTab.Strings" s0..s5, each missing key keeping
// its built-in text. They are texts, not formats: the count follows "found" after a space, and
// "%1" and "%2" of "shown" are replaced by the two counts.
struct FindTabTexts {
  QString search = QStringLiteral("Текст для поиска");                  // s0: the search box, while empty
  QString field = QStringLiteral("Поле");                               // s1: the field box, while none is chosen
  QString found = QStringLiteral("Найдено:");                           // s2: the count of results
  QString shown = QStringLiteral("Показаны первые %1 из %2 найденных"); // s3: results cut to the block's size
  QString noDatabase = QStringLiteral("База не подключена");            // s4: no database attached
  QString addAll = QStringLiteral("Добавить все");                      // s5: the result list's pop-up item
  static FindTabTexts Read(const language::LanguageFile& file);
};

class TFindTab : public QWidget {
  Q_OBJECT
 public:
  explicit TFindTab(QWidget* parent = nullptr);

  // Not owned; nullptr leaves the tab disabled.
  void SetClient(SearchDatabaseClient* client);
  // The field box's items: the language section "FindIndexes" ("i1" .. "i8") of `languageFile`,
  // the built-in names for missing keys.
  void SetFieldNames(const QStringList& names);
  static QStringList FieldNames(const QString& languageFile);

  void SetTexts(const FindTabTexts& texts);
  const FindTabTexts& Texts() const { return texts_; }

  // The rows for results (in order) as playlist rows.
  static QList<TVirtualItem> RowsFor(const QList<SearchResult>& results);

  QLineEdit* TextEdit() const { return text_; }
  QComboBox* FieldBox() const { return field_; }
  QTableView* ResultView() const { return view_; }
  QLabel* StatusLabel() const { return status_; }
  FindResultsModel& Model() { return model_; }
  // "Добавить все".
  void AddAll();

 signals:
  void rowsChosen(const QList<TVirtualItem>& rows);

 private:
  void RunSearch();
  void ShowResults();
  void SetAttached(bool attached);
  void ShowStatus();

  SearchDatabaseClient* client_ = nullptr;
  FindTabTexts texts_;
  bool attached_ = false;
  bool answered_ = false;  // an answer of the database is in the list
  FindResultsModel model_;
  QLineEdit* text_ = nullptr;
  QComboBox* field_ = nullptr;
  QTableView* view_ = nullptr;
  QLabel* status_ = nullptr;
};
