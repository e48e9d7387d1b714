/*
 * Emits dropDown() just before the combo box opens its popup list.
 */
#include "workspace/DropDownComboBox.h"

void TDropDownComboBox::showPopup() {
  emit dropDown();
  QComboBox::showPopup();
}
