#pragma once
// TLadspaConfigDialog: "Configure" of a LADSPA plug-in, built from its input control ports (a
// check box for a toggle, a spin box within the port's range otherwise; the default shown as
// the hint). A change reaches the running plug-in at once; "OK" keeps the values in the
// plug-in's preset file, "Cancel" puts the earlier values back. UI thread.
#include <QDialog>
#include <vector>

class DspPluginHost;
class QWidget;

class TLadspaConfigDialog : public QDialog {
  Q_OBJECT
 public:
  TLadspaConfigDialog(DspPluginHost& host, int row, QWidget* parent = nullptr);
  // The editors, one per input control (QCheckBox or QDoubleSpinBox), for tests.
  const std::vector<QWidget*>& Editors() const { return editors_; }

  void accept() override;
  void reject() override;

 private:
  DspPluginHost& host_;
  int row_;
  std::vector<float> before_;
  std::vector<QWidget*> editors_;
};
