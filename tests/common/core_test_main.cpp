#include "common/test_registry.h"

#include <QCoreApplication>

// The main of the core's tests, which link no window system.
int main(int argc, char** argv) {
  testing_registry::prepareEnvironment();
  QCoreApplication app(argc, argv);
  return testing_registry::runAll(app);
}
