// The widget that shows a window on the display. It shows what the window drew into its image, and turns
// the input that Qt gives it into the window's messages.
#pragma once

#include <QWidget>

#include "qel/window_system.h"

namespace qel::platform::windowing {

class WindowWidget : public QWidget {
 public:
  WindowWidget(WindowHandle window, QWidget* parent);

  WindowHandle window() const { return window_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  void post_mouse(MessageNumber message, QMouseEvent* event);
  void post_key(QKeyEvent* event, bool released);

  WindowHandle window_;
};

// The window that a widget of ours shows, or 0.
WindowHandle window_of(const QWidget* widget);

}  // namespace qel::platform::windowing
