#pragma once

#include "connection/call_session.h"
#include "core/line.h"
#include "core/run_flags.h"
#include "core/settings.h"
#include "platform/program_home.h"
#include "platform/window_placement.h"
#include "shell/layout.h"
#include "shell/main_controls.h"
#include "shell/transfer_progress.h"

#include <QDialog>
#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

class AccessPointMenu;
class BPlusCommands;
class FileTransferCommands;
class Clock;
class ClockTimer;
class Comm;
class CommEventHandler;
class ConnectionClock;
class LineActivity;
class LineSession;
class LineWait;
class MainShortcuts;
class Opnig;
class Reconnection;
class Desktop;
struct DirectoryEntry;
class Dialogs;
class HelpViewer;
class QToolBar;
class RunningCapture;
class ScreenUtilities;
class SecretStore;
class StatusPanels;
class WaitFeedback;

// What the main window is given by the program around it.
struct MainxServices {
  ProgramHome home;
  Dialogs& dialogs;
  Clock& clock;
  Desktop& desktop;
  SecretStore& secrets;
  LineFactory lines;
  // Runs one of the program's own modal windows (placed already) until it closes.
  std::function<int(QDialog&)> modal = &runModal;
};

// The main window: the program. It owns the terminal component Comm1, the
// settings record and the run-time flags; every other window opens from it.
class Mainx : public QMainWindow {
  Q_OBJECT

 public:
  explicit Mainx(MainxServices services, QWidget* parent = nullptr);
  ~Mainx() override;

  Settings& settings() { return settings_; }
  RunFlags& flags() { return flags_; }
  Comm& comm() { return *Comm1; }
  MainControls& controls() { return controls_; }
  StatusPanels& statusPanels() { return *StatusBar1; }
  const ProgramHome& home() const { return services_.home; }
  Dialogs& dialogs() { return services_.dialogs; }
  LineSession& session() { return *session_; }

  // The running text capture: its window registers itself here while it is
  // open (null when it closes) and resets the byte count when it starts.
  void setRunningCapture(RunningCapture* capture);
  qint64& capturedBytes() { return capturedBytes_; }

  // Writes the whole record to the settings file; false (after telling the
  // user) when it could not be written.
  bool SaveSettings();

  // Runs the action of a menu item, whether or not the item is enabled: a
  // shortcut that is itself enabled may stand for an item of a disabled menu.
  void runCommand(const QString& menuItem);

  bool firstLayoutDone() const { return !FirstLayout; }
  int initialWidth() const { return InitialWidth; }

  // Shows the window maximised on its screen: the first layout follows.
  void showOnScreen();

 public Q_SLOTS:
  // The dial command of M_tel.
  void dialCommand();
  // The terminal screen settings dialog of m_other.
  void screenSettingsCommand();
  // The settings dialogs of m_modem, m_nifty and m_Omake.
  void modemSettingsCommand();
  void accountSettingsCommand();
  void optionSettingsCommand();
  // The windows of the command lists, the address book and the one-line command.
  void goWindowCommand();
  void registeredCommandsCommand();
  void addressBookCommand();
  void onelineCommand();
  // The dialing directory of M_dir.
  void directoryCommand();

 Q_SIGNALS:
  // Dialing was asked for (the menu, the toolbar, or the automatic dial).
  void dialRequested();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildControls();
  void wireCommands();
  void wireConnection();
  void defineCommands();
  void sendTenKey(int index);
  void focusTerminal();
  void openMonitor(const QString& monitorUserId);
  bool dialEntry(const DirectoryEntry& entry, CallSession::Login login);
  CallParts callParts();
  void wireReconnection();
  void wireFileTransfers();
  // Shows a settings dialog without waiting for it; one of each kind at a time.
  void openDialog(QPointer<QDialog>& slot, QDialog* dialog);
  void loadStep();
  void LoadSettings();
  void openLine();
  void reportLostPort(const QString& reason);
  void showClosing();
  void reportLogFailure(const QString& path, const QString& reason);
  void reportLogRemade(const QString& path);
  void reportLineNotice(const QString& message);
  // The window's inner width and height, toolbar and status bar heights, in twips.
  struct InnerSize {
    int width = 0;
    int height = 0;
    int toolbar = 0;
    int status = 0;
  };
  InnerSize innerSize() const;
  void layoutWindow();
  void firstLayout(const InnerSize& inner);
  void laterLayout(const InnerSize& inner);
  void hostLayout(const InnerSize& inner);
  // The side panel and its contents beside the terminal as it now stands.
  void placeSidePanel(const InnerSize& inner);
  void placeInClient(QWidget* widget, int leftTwips, int topTwips, int widthTwips, int heightTwips);

  MainxServices services_;
  Settings settings_;
  RunFlags flags_;
  qint64 capturedBytes_ = 0;
  bool passwordNotStoredTold_ = false;
  bool FirstLayout = true;
  int InitialWidth = 0;
  InnerSize firstInner_;
  layout::Grid firstGrid_{1, 1};
  // The window is laid out for a host's call.
  bool hostLaidOut_ = false;

  LineActivity* lineActivity_;
  Comm* Comm1;
  QToolBar* Toolbar1 = nullptr;
  // The longest a hang-up at quit may take, for the progress it shows.
  static constexpr int kClosingSeconds = 16;
  bool closing_ = false;
  StatusPanels* StatusBar1 = nullptr;
  ClockTimer* Timer2 = nullptr;
  ClockTimer* firstLayoutTimer_ = nullptr;
  QWidget* client_ = nullptr;
  MainControls controls_;
  std::unique_ptr<HelpViewer> help_;
  std::unique_ptr<ScreenUtilities> utilities_;
  CommEventHandler* commEvents_ = nullptr;
  AccessPointMenu* accessPoints_ = nullptr;
  ConnectionClock* connectionClock_ = nullptr;
  LineWait* wait_ = nullptr;
  LineSession* session_ = nullptr;
  Reconnection* reconnection_ = nullptr;
  QHash<QString, std::function<void()>> commands_;
  MainShortcuts* shortcuts_ = nullptr;
  BPlusCommands* bplus_ = nullptr;
  FileTransferCommands* fileTransfers_ = nullptr;
  WaitFeedback* waitFeedback_ = nullptr;
  bool downloading_ = false;  // the running transfer is a B Plus receive
  TransferRate transferRate_;
  QPointer<Opnig> monitor_;
  QPointer<QDialog> modemDialog_;
  QPointer<QDialog> accountDialog_;
  QPointer<QDialog> optionDialog_;
};
