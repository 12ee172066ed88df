/*
 * Sets up a full-width widget of zero height that lets mouse events through.
 */
#include "widgets/dsp_widgets/slot_dab_widget.h"

SlotDabWidget::SlotDabWidget(QWidget* parent) : QWidget(parent) {
  setObjectName("slotDabWidget");
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(0);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}
