#include "common/test_registry.h"
#include "platform/fonts.h"

#include <QApplication>
#include <QTest>

namespace testing_registry {
std::vector<Factory>& factories() {
  static std::vector<Factory> list;
  return list;
}
}  // namespace testing_registry

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  installFontSubstitutions();
  int failed = 0;
  for (const auto& make : testing_registry::factories()) {
    auto test = make();
    failed += QTest::qExec(test.get(), app.arguments());
  }
  return failed == 0 ? 0 : 1;
}
