#include "common/test_registry.h"
#include "platform/fonts.h"

#include <QApplication>

int main(int argc, char** argv) {
  testing_registry::prepareEnvironment();
  QApplication app(argc, argv);
  installFontSubstitutions();
  return testing_registry::runAll(app);
}
