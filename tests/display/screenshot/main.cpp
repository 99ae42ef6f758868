// `screenshot FILE`: saves the whole screen of the display as a PNG file.
#include <QApplication>
#include <QPixmap>
#include <QScreen>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const QApplication application(argc, argv);
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen && screen->grabWindow(0).save(argv[1], "PNG") ? 0 : 1;
}
