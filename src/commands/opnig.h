#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class ClockTimer;
class Comm;
class Dialogs;
class QCloseEvent;
class QLabel;
class QPushButton;

// The diagnostics monitor: a frameless window that shows four live values of
// the connection twice a second. It stays open only for the monitor's user ID;
// for any other it shows the values once, then the ID in a stop box, and closes.
class Opnig : public QWidget {
  Q_OBJECT

 public:
  // transferMode is the main window's TransferMode flag and userId reads its
  // UserId setting; both are read anew at every tick.
  Opnig(Comm& comm, const QString& transferMode, std::function<QString()> userId,
        const QString& monitorUserId, Dialogs& dialogs, QWidget* parent = nullptr);

  // Starts Timer1, which is off until then.
  void start();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void build();
  void tick();

  Comm& comm_;
  const QString& transferMode_;
  std::function<QString()> userId_;
  QString monitorUserId_;
  Dialogs& dialogs_;

  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label4 = nullptr;
  QPushButton* Command1 = nullptr;
  ClockTimer* Timer1 = nullptr;
};
