#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class QCoreApplication;

// Each test class of a subsystem's test program registers itself here; the
// shared main() runs them all and fails when any of them fails.
namespace testing_registry {

using Factory = std::function<std::unique_ptr<QObject>()>;

std::vector<Factory>& factories();

// Called before the application object exists.
void prepareEnvironment();
// Runs every registered class (or the one QUORRIN_TEST_CLASS names); 0 when all passed.
int runAll(const QCoreApplication& app);

struct Registration {
  explicit Registration(Factory f) { factories().push_back(std::move(f)); }
};

}  // namespace testing_registry

#define QUORRIN_TEST(Class)                                                 \
  static const testing_registry::Registration quorrinRegistration_##Class { \
    [] { return std::unique_ptr<QObject>(std::make_unique<Class>()); }      \
  }
