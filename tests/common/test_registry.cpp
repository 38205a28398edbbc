#include "common/test_registry.h"

#include <QCoreApplication>
#include <QTest>

namespace testing_registry {

std::vector<Factory>& factories() {
  static std::vector<Factory> list;
  return list;
}

void prepareEnvironment() {
  // The tests' virtual clock tells an idle event loop from a busy one by the
  // events it sees; Qt's own dispatcher sends every ready source through them
  // in a fixed order, which the GLib one does not promise.
  qputenv("QT_NO_GLIB", "1");
}

int runAll(const QCoreApplication& app) {
  // QUORRIN_TEST_CLASS=TestFoo runs that class alone, with the usual Qt Test arguments.
  const QString only = qEnvironmentVariable("QUORRIN_TEST_CLASS");
  int failed = 0;
  for (const auto& make : factories()) {
    auto test = make();
    if (!only.isEmpty() && only != QLatin1String(test->metaObject()->className())) continue;
    failed += QTest::qExec(test.get(), app.arguments());
  }
  return failed == 0 ? 0 : 1;
}

}  // namespace testing_registry
