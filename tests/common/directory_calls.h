#pragma once

#include "common/find_control.h"
#include "common/login_host.h"
#include "common/mainx_fixture.h"
#include "netmodem/net_line.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTreeWidget>

#include <functional>
#include <memory>

// Calls from the dialing directory through the main window on the network
// modem, to hosts on loopback ports.

inline bool writeAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Picks the directory's only entry and presses `button` ("dial" or "record").
inline std::function<void(QDialog&)> pressInDirectory(const QString& button) {
  return [button](QDialog& window) {
    auto* list = window.findChild<QTreeWidget*>(QStringLiteral("entries"));
    QVERIFY(list && list->topLevelItemCount() == 1);
    list->setCurrentItem(list->topLevelItem(0));
    findControl<QPushButton>(&window, button)->click();
  };
}

// The main window on the network modem, with the desktop's secret store.
struct NetFixture : MainxFixture {
  NetFixture()
      : MainxFixture([](Settings&) {},
                     [](Clock& clock, const QString& dir) {
                       return std::make_unique<NetLine>(clock,
                                                        QDir(dir).filePath(QStringLiteral("phonebook.ini")));
                     }) {
    secrets.setAvailable(true);
  }
  QString book() { return w().home().phoneBookFile(); }
};

inline QByteArray entryLine(quint16 port, const char* kind = ",raw") {
  return "@address=127.0.0.1:" + QByteArray::number(port) + kind + "\n@name=Test host\n";
}

// LoginHost's login, its password under the key "phonebook/test-2".
inline const QByteArray kLoginSteps =
    "@wait=login:\n@send=guest\n@wait=Password:\n@secret=phonebook/test-2\n@wait=Select [1-2]:\n@send=1\n";
