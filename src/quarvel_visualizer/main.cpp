#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle("QUARVEL 3D Visualizer");
  window.resize(854, 480);
  window.showMaximized();
  return app.exec();
}
