#pragma once
// TWeaverWnd: the generator's one window. The tab pages of the template (step_pages.h), the
// preset box, the catalogue size and result labels, the buttons that generate and hand the list
// on, the progress of a run with its cancel button, and the window's side of the messages with
// the player. The rules live in TemplateForm (template), WeaverSession (files, presets,
// messages) and GenerationJob (the run on a worker thread); the window wires its controls to them.
// UI thread only.
#include <QWidget>
#include <memory>

#include "common/ipc/message_bus.h"
#include "generator/app/step_pages.h"
#include "generator/generation_job.h"
#include "generator/template_form.h"
#include "generator/weaver_session.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;

class TWeaverWnd : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    QString databasePath;              // the first command-line argument
    ipc::MessageBus* bus = nullptr;    // nullptr: the process's bus
    bool registerWindow = true;        // tests that call HandleWindowMessage themselves say false
    WeaverDialogs* dialogs = nullptr;  // nullptr: the real file dialogs
  };

  // Start-up: the caption with the program's version, the session's start (working folders,
  // artist log, stale list; a failure shown once). The rest happens when the window is shown.
  TWeaverWnd(WeaverSession& session, const Options& options, QWidget* parent = nullptr);
  ~TWeaverWnd() override;

  TemplateForm& Form() { return form_; }
  WeaverSession& Session() { return session_; }
  GenerationJob& Job() { return job_; }
  ipc::WindowHandle Handle() const { return handle_; }

  // --- buttons (public for tests and scripted runs) ---------------------------------------
  void GenerateClick();      // Button8 "Генерировать"
  void CancelClick();        // the cancel button of a run under way
  void SaveToFileClick();    // Button9 "Сохранить в файл"
  void ShowReportClick();    // Button12 "Показать отчет"
  void SendToPlayerClick();  // Button11 "Отправить в плеер"
  void CloseClick();         // Button10 "Закрыть", Esc
  void SavePresetClick();    // Button1 "Сохранить"
  void DeletePresetClick();  // Button2 "Удалить"
  void ClearTemplateClick(); // Button7 "Очистить шаблон"
  // Choosing a name in ComboBox1.
  void SelectPreset(const QString& name);

  // UM_CLOSE, UM_HELLO, UM_PING (what the message layer calls).
  int64_t HandleWindowMessage(uint32_t message, int64_t wParam, int64_t lParam);

 signals:
  // A run has ended and its result is shown.
  void generationFinished(bool ok);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* BuildBottom();
  void FirstShow();
  void SyncAll();
  void FillPresets();
  void ApplyCaptions(const QList<QPair<QString, QString>>& captions);
  void ShowCatalogueSize();
  void UpdateButtons();
  void GenerationFinished(const GenerationResult& result, const QList<CollectedMessage>& messages);

  WeaverSession& session_;
  Options options_;
  std::unique_ptr<WeaverDialogs> ownDialogs_;
  WeaverDialogs* dialogs_;
  ipc::MessageBus* bus_;
  ipc::WindowHandle handle_ = 0;
  TemplateForm form_;
  GenerationJob job_;
  bool shown_ = false;
  bool closed_ = false;
  bool runTimeMode_ = false;

  QTabWidget* tabs_ = nullptr;
  QList<TTemplatePage*> pages_;
  QComboBox* comboBox1_ = nullptr;
  QLabel* label12_ = nullptr;
  QLabel* label13_ = nullptr;
  QLabel* label15_ = nullptr;
  QPushButton* button8_ = nullptr;
  QPushButton* button9_ = nullptr;
  QPushButton* button10_ = nullptr;
  QPushButton* button11_ = nullptr;
  QPushButton* button12_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QTimer* progressTimer_ = nullptr;
};
