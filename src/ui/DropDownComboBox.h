// An editable combo box that says when its list is about to drop down, so the
// list can be refilled first (the format picker lists the open device's formats).
#pragma once
#include <QComboBox>

class DropDownComboBox : public QComboBox {
  Q_OBJECT
 public:
  using QComboBox::QComboBox;
  void showPopup() override;

 signals:
  void dropDown();
};
