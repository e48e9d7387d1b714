#include "ui/DropDownComboBox.h"

#include <QAbstractItemView>
#include <QScrollBar>
#include <algorithm>

void DropDownComboBox::showPopup() {
  emit dropDown();
  // The list is as wide as its longest line (formats are long: "YUY2 1280x720
  // 30 fps ..."), never narrower than the box.
  QAbstractItemView* list = view();
  const int longest = list->sizeHintForColumn(0) + 2 * list->frameWidth() +
                      (count() > maxVisibleItems() ? list->verticalScrollBar()->sizeHint().width() : 0);
  list->setMinimumWidth(std::max(longest, width()));
  QComboBox::showPopup();
}
