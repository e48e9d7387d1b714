/*
 * Lists the format lines in a QListWidget and reports the current row as the chosen format. OK or
 * a double-click accepts the dialog, and Cancel rejects it.
 */
#include "ui/FormatDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

FormatDialog::FormatDialog(const QStringList& formats, int current, const QString& deviceName,
                                             QWidget* parent)
    : QDialog(parent), list_(new QListWidget(this)) {
  setWindowTitle(deviceName);
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  list_->addItems(formats);
  setSelectedFormat(current);
  layout->addWidget(list_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  layout->addWidget(buttons);
}

int FormatDialog::selectedFormat() const { return list_->currentRow(); }

void FormatDialog::setSelectedFormat(int index) {
  // Any out-of-range index, including -1, clears the current row, and selectedFormat then returns
  // -1.
  list_->setCurrentRow(index >= 0 && index < list_->count() ? index : -1);
}
