// The formats of the open device, one line each; the chosen one is applied by
// the caller.
#pragma once
#include <QDialog>
#include <QStringList>

class QListWidget;

class FormatDialog : public QDialog {
  Q_OBJECT
 public:
  FormatDialog(const QStringList& formats, int current, const QString& deviceName, QWidget* parent = nullptr);
  int selectedFormat() const;
  void setSelectedFormat(int index);
  QListWidget* list() const { return list_; }

 private:
  QListWidget* list_;
};
