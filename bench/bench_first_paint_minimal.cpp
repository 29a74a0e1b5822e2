// The minimal Qt window with text: a label and a button; reports its first paint (see
// FirstPaint.h). Text brings in the font machinery that the upgrade window needs too.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include "FirstPaint.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  bench::ReportFirstPaint();
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QLabel("Firmware Version:"));
  layout->addWidget(new QPushButton("&Upgrade"));
  window.show();
  return QApplication::exec();
}
