#include "shell/mainx.h"

#include "addressbook/add.h"
#include "commands/clipboard_text.h"
#include "commands/gogo.h"
#include "commands/monitor_settings.h"
#include "commands/oneline.h"
#include "commands/opnig.h"
#include "commands/registered_commands.h"
#include "commands/ten_key.h"
#include "connection/comm_event_handler.h"
#include "connection/line_activity.h"
#include "connection/line_lamps.h"
#include "connection/line_session.h"
#include "connection/reconnection.h"
#include "connection/wait_for.h"
#include "core/clock.h"
#include "directory/dial_text.h"
#include "directory/directory_window.h"
#include "directory/entry_dialog.h"
#include "platform/dialogs.h"
#include "services/help_viewer.h"
#include "services/host_commands.h"
#include "services/log_viewer.h"
#include "services/screen_utilities.h"
#include "settings/set_etc.h"
#include "settings/set_modem.h"
#include "settings/set_nifty.h"
#include "settings/set_opt.h"
#include "shell/access_point.h"
#include "shell/connection_clock.h"
#include "shell/layout.h"
#include "shell/main_shortcuts.h"
#include "shell/presentation_states.h"
#include "shell/settings_store.h"
#include "shell/status_panels.h"
#include "shell/terminal_pane.h"
#include "shell/wait_feedback.h"
#include "terminal/comm.h"
#include "terminal/terminal_accessible.h"
#include "transfer/bplus_commands.h"
#include "transfer/bplus_failure_text.h"
#include "transfer/file_transfer_commands.h"
#include "transfer/stsbar.h"
#include "transfer/stsbar2.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include <utility>

namespace {

const QString kTitle = QStringLiteral("Quorrin");
const QString kWindowTitle = QStringLiteral("Quorrin Ver2.3A");
// How long the name of a downloaded file stays beside the status panels.
constexpr int kSavedNoticeMs = 8000;

// The keys of the menus' shortcuts belong to the program: while an item is
// disabled with its menu its key does nothing, rather than reaching the host
// as the control character it would type (Ctrl+S is XOFF). The items' keys
// change with the call's terminal, so each key is compared with the keys
// they have at the time.
class MenuKeys : public QObject {
 public:
  MenuKeys(QList<QAction*> items, QObject* parent) : QObject(parent), items_(std::move(items)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
      for (const QAction* item : items_)
        if (!item->isEnabled() && item->shortcut() == pressed) return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QList<QAction*> items_;
};

}  // namespace

Mainx::Mainx(MainxServices services, QWidget* parent)
    : QMainWindow(parent),
      services_(std::move(services)),
      lineActivity_(new LineActivity(this)),
      Comm1(new Comm(lineActivity_->watch(services_.lines), services_.clock, this)) {
  setObjectName(QStringLiteral("Mainx"));
  setWindowTitle(kWindowTitle);
  QFont font(QStringLiteral("ＭＳ ゴシック"));
  font.setPointSize(12);
  setFont(font);
  buildControls();
  loadStep();
  wireCommands();
  // Given before the window is first shown, the focus is there when the window
  // becomes active; else Qt gives it to the first control Tab reaches, a toolbar button.
  focusTerminal();
}

Mainx::~Mainx() = default;

void Mainx::buildControls() {
  controls_.menus = buildMainMenus(menuBar());
  connect(Comm1, &Comm::portLost, this, &Mainx::reportLostPort);
  // Queued: the failure may be found inside a wait or while data is handled.
  connect(Comm1, &Comm::captureFailed, this, &Mainx::reportLogFailure, Qt::QueuedConnection);
  connect(Comm1, &Comm::captureRemade, this, &Mainx::reportLogRemade, Qt::QueuedConnection);
  connect(Comm1, &Comm::lineNotice, this, &Mainx::reportLineNotice, Qt::QueuedConnection);
  // A host's title for its terminal stands before the program's own while its call is up.
  connect(Comm1, &Comm::hostTitleChanged, this, [this](QString title) {
    // Qt takes [*] for the place of its modified mark; doubled, it shows as written.
    title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    setWindowTitle(title.isEmpty() ? kWindowTitle : QStringLiteral("%1 - %2").arg(title, kWindowTitle));
  });

  // The title is what a screen reader calls the bar.
  Toolbar1 = addToolBar(QStringLiteral("ツールバー"));
  Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
  Toolbar1->setMovable(false);
  Toolbar1->setFloatable(false);
  Toolbar1->setContextMenuPolicy(Qt::PreventContextMenu);
  controls_.toolbar = buildMainToolbar(Toolbar1);

  // The client area holds the terminal and the side panel at places the layout computes.
  client_ = new QWidget(this);
  client_->setObjectName(QStringLiteral("client"));
  setCentralWidget(client_);
  QWidget* screen = Comm1->view();
  new TerminalPane(screen, client_);
  screen->setObjectName(QStringLiteral("Comm1"));
  controls_.side = buildSidePanel(client_);

  auto* bar = new QStatusBar(this);
  bar->setObjectName(QStringLiteral("StatusBar1"));
  bar->setSizeGripEnabled(false);
  setStatusBar(bar);

  firstLayoutTimer_ = new ClockTimer(services_.clock, this);
  firstLayoutTimer_->setSingleShot(true);
  firstLayoutTimer_->setInterval(150);
  connect(firstLayoutTimer_, &ClockTimer::timeout, this, [this] {
    if (FirstLayout && isVisible() && !isMinimized()) firstLayout(innerSize());
  });

  Timer2 = new ClockTimer(services_.clock, this);
  Timer2->setObjectName(QStringLiteral("Timer2"));
  Timer2->setInterval(50);
  connectionClock_ = new ConnectionClock(Timer2, services_.clock, controls_.side.Cunter, this);
  accessPoints_ = new AccessPointMenu(
      settings_, [this] { return SaveSettings(); }, controls_.menus, controls_.side.Cunter, this);
}

void Mainx::wireCommands() {
  help_ = std::make_unique<HelpWindowViewer>();
  utilities_ = std::make_unique<ScreenUtilities>(ScreenUtilities::Parts{.comm = *Comm1,
                                                                        .dialogs = services_.dialogs,
                                                                        .desktop = services_.desktop,
                                                                        .help = *help_,
                                                                        .programDir = services_.home.dir(),
                                                                        .window = this});
  commEvents_ = new CommEventHandler(
      *Comm1,
      CommEventTargets{
          .transferMode = flags_.TransferMode,
          .capturedBytes = capturedBytes_,
          .setPanel = [this](int panel, const QString& text) { StatusBar1->setText(panel, text); },
          .copySelection = [this] { utilities_->copySelection(); },
          .bplusRequested = [this] { bplus_->automaticReceive(); },
          .transferChanged = [this](Comm::TransferCode status) { bplus_->transferChanged(status); }},
      this);
  wireConnection();
  defineCommands();

  for (auto it = commands_.cbegin(); it != commands_.cend(); ++it) {
    const QString name = it.key();
    if (QAction* item = controls_.menus[name])
      connect(item, &QAction::triggered, this, [this, name] { runCommand(name); });
  }
  Comm1->view()->installEventFilter(new MenuKeys(controls_.menus.byName.values(), this));
  // Queued: the terminal changes while the line's signals are being handled.
  connect(
      Comm1, &Comm::terminalProfileChanged, this,
      [this] {
        showProgramKeys(controls_.menus, Comm1->terminalProfile());
        layoutWindow();
      },
      Qt::QueuedConnection);
  // What came while the user was in another window is there to review; a reader is told it came.
  connect(Comm1->view()->findChild<TerminalTextEvents*>(), &TerminalTextEvents::missedWhileAway, this,
          [this](int lines) {
            StatusBar1->announce(QStringLiteral("端末を離れている間に %1 行受信しました").arg(lines));
          });
  shortcuts_ = new MainShortcuts(
      controls_, *StatusBar1, Comm1->view(), [this](const QString& name) { runCommand(name); }, this);
  for (int i = 1; i <= SidePanel::kTenKeys; ++i)
    connect(controls_.side.tenKey(i), &QPushButton::clicked, this, [this, i] { sendTenKey(i); });
}

void Mainx::defineCommands() {
  auto send = [this](const QString& text) { return [this, text] { Comm1->SendText(text); }; };
  for (std::span<const HostCommand> table : {serviceShortcuts(), downloadCommands()})
    for (const HostCommand& row : table)
      commands_.insert(QString::fromLatin1(row.name), send(hostCommandLine(row)));

  commands_.insert(QStringLiteral("M_tel"), [this] { dialCommand(); });
  commands_.insert(QStringLiteral("M_close"), [this] { session_->hangUpCommand(); });
  commands_.insert(QStringLiteral("M_dir"), [this] { directoryCommand(); });
  commands_.insert(QStringLiteral("M_recEnd"), [this] { session_->finishRecording(); });
  commands_.insert(QStringLiteral("M_brk"), [this] { session_->breakCommand(); });
  commands_.insert(QStringLiteral("m_bye"), [this] { session_->byeCommand(); });
  commands_.insert(QStringLiteral("M_NifBye"), [this] { session_->byeCommand(); });
  commands_.insert(QStringLiteral("m_clip"),
                   [this] { Comm1->SendText(clipboardLinesForHost(QGuiApplication::clipboard()->text())); });
  commands_.insert(QStringLiteral("M_hostClip"),
                   [this] { Comm1->PasteText(clipboardLinesForHost(QGuiApplication::clipboard()->text())); });
  commands_.insert(QStringLiteral("M_gogo"), [this] { goWindowCommand(); });
  commands_.insert(QStringLiteral("M_tcomm"), [this] { registeredCommandsCommand(); });
  commands_.insert(QStringLiteral("M_Add"), [this] { addressBookCommand(); });
  commands_.insert(QStringLiteral("m_one"), [this] { onelineCommand(); });
  commands_.insert(QStringLiteral("M_textsend"), [this] {
    runTextUpload(TextUploadParts{
        .comm = *Comm1,
        .dialogs = services_.dialogs,
        .upFolder = services_.home.upFolder(),
        .feedback =
            UploadFeedback{.setPanel1 = [this](const QString& text) { StatusBar1->setText(1, text); },
                           .showNote = [this](const QString& note,
                                              int percent) { StatusBar1->showActivity(note, percent, 100); },
                           .hideNote = [this] { StatusBar1->hideTransferProgress(); }},
        .parent = this});
  });
  commands_.insert(QStringLiteral("M_textrec"), [this] {
    runTextCapture(
        TextCaptureParts{.comm = *Comm1,
                         .dialogs = services_.dialogs,
                         .transferMode = flags_.TransferMode,
                         .capturedBytes = capturedBytes_,
                         .setRunningCapture = [this](RunningCapture* capture) { setRunningCapture(capture); },
                         .logFolder = services_.home.logFolder(),
                         .downFolder = services_.home.downFolder(),
                         .parent = this});
  });
  commands_.insert(QStringLiteral("M_bplussend"), [this] { bplus_->send(); });
  commands_.insert(QStringLiteral("M_xfer"), [this] { fileTransfers_->choose(); });
  commands_.insert(QStringLiteral("M_Cls"), [this] { utilities_->clearScreen(); });
  commands_.insert(QStringLiteral("M_Copy"), [this] { utilities_->copySelection(); });
  commands_.insert(QStringLiteral("M_Memo"), [this] { utilities_->openMemo(); });
  commands_.insert(QStringLiteral("m_manual"), [this] { utilities_->openManual(); });
  commands_.insert(QStringLiteral("M_Log"), [this] {
    LogViewer(services_.dialogs, services_.desktop, services_.home.logFolder(), services_.clock.now().date(),
              this)
        .open();
  });
  commands_.insert(QStringLiteral("m_other"), [this] { screenSettingsCommand(); });
  commands_.insert(QStringLiteral("m_modem"), [this] { modemSettingsCommand(); });
  commands_.insert(QStringLiteral("m_nifty"), [this] { accountSettingsCommand(); });
  commands_.insert(QStringLiteral("m_Omake"), [this] { optionSettingsCommand(); });
}

// The list windows edit a working copy and hand it back when they close; the
// record and the file change together then.
void Mainx::goWindowCommand() {
  Gogo window(
      settings_.GoList.used(),
      [this](const QStringList& stored) {
        settings_.GoList.assign(stored);
        SaveSettings();
      },
      *Comm1, services_.dialogs, flags_.online(), this);
  placeCentred(window);
  services_.modal(window);
}

void Mainx::registeredCommandsCommand() {
  RegisteredCommands window(
      settings_.CmdList.used(),
      [this](const QStringList& stored) {
        settings_.CmdList.assign(stored);
        SaveSettings();
      },
      *Comm1, services_.dialogs, flags_.online(), this);
  placeCentred(window);
  services_.modal(window);
}

void Mainx::addressBookCommand() {
  Add window(
      settings_.AddrList.used(), settings_.AddrIdList.used(),
      [this](const QStringList& addresses, const QStringList& ids) {
        settings_.AddrList.assign(addresses);
        settings_.AddrIdList.assign(ids);
        SaveSettings();
      },
      *Comm1, services_.dialogs, flags_.online(), this);
  placeCentred(window);
  services_.modal(window);
}

void Mainx::onelineCommand() {
  const MonitorSettings monitor = loadMonitorSettings(services_.home.dir());
  if (!monitor.problem.isEmpty())
    services_.dialogs.message(this, Dialogs::Icon::Exclamation, kTitle, monitor.problem,
                              Dialogs::Buttons::Ok);
  Oneline window(
      *Comm1, monitor.codeWord, [this, monitor] { openMonitor(monitor.userId); }, this);
  window.placeBeside(*this);
  services_.modal(window);
}

void Mainx::directoryCommand() {
  DirectoryWindow window(
      DirectoryWindow::Parts{
          .path = services_.home.phoneBookFile(),
          .dialogs = services_.dialogs,
          .secrets = services_.secrets,
          .modal =
              [this](QDialog& dialog) {
                placeCentred(dialog);
                return services_.modal(dialog);
              },
          .dial =
              [this](const DirectoryEntry& entry) { return dialEntry(entry, CallSession::Login::Replay); },
          .record =
              [this](const DirectoryEntry& entry) { return dialEntry(entry, CallSession::Login::Record); },
          .logFolder = services_.home.logFolder()},
      this);
  placeCentred(window);
  services_.modal(window);
}

// A directory entry is dialled as the user dials by hand in the terminal: the
// network modem takes the command, and the call that comes up is one the
// program did not dial. Its login, run or recorded, follows the call.
bool Mainx::dialEntry(const DirectoryEntry& entry, CallSession::Login login) {
  QString refusal;
  if (!Comm1->PortOpen())
    refusal = QStringLiteral("COM%1 が開いていないので、電話をかけられません。").arg(Comm1->PortNumber());
  else if (flags_.online() || session_->inCall() || !controls_.menus[QStringLiteral("M_tel")]->isEnabled())
    refusal = QStringLiteral("通信中は電話をかけられません。先に電話を切ってください。");
  if (!refusal.isEmpty()) {
    services_.dialogs.message(this, Dialogs::Icon::Exclamation, kTitle, refusal, Dialogs::Buttons::Ok);
    return false;
  }
  session_->dialEntry(entry, login, dialText(entry));
  return true;
}

// The monitor shows the connected presentation whether or not a connection
// exists; OnlineFlag stays as it is.
void Mainx::openMonitor(const QString& monitorUserId) {
  ShowOnlineState(controls_);
  if (monitor_) monitor_->close();
  monitor_ = new Opnig(
      *Comm1, flags_.TransferMode, [this] { return settings_.UserId; }, monitorUserId, services_.dialogs,
      this);
  monitor_->setAttribute(Qt::WA_DeleteOnClose);
  monitor_->show();
  monitor_->start();
}

// "記録終了" stands beside the progress area and in the menu while a login is recorded.
CallParts Mainx::callParts() {
  auto* recordEnd = new QPushButton(QStringLiteral("記録終了"), statusBar());
  recordEnd->setObjectName(QStringLiteral("recordEnd"));
  recordEnd->setFocusPolicy(Qt::TabFocus);
  StatusBar1->addAfterProgress(recordEnd);
  connect(recordEnd, &QPushButton::clicked, this, [this] { session_->finishRecording(); });
  return CallParts{
      .comm = *Comm1,
      .secrets = services_.secrets,
      .dialogs = services_.dialogs,
      .window = this,
      .bookPath = services_.home.phoneBookFile(),
      .showProgress =
          [this](const QString& text) {
            if (text.isEmpty()) return StatusBar1->hideTransferProgress();
            StatusBar1->showActivity(text, 1, 1);
          },
      .setStatus = [this](const QString& text) { StatusBar1->setText(1, text); },
      .editRecorded =
          [this](const DirectoryEntry& recorded, const QString& title, const CallParts::Save& save) {
            bool saved = false;
            EntryDialog dialog(
                recorded, title,
                [&saved, &save](const DirectoryEntry& changed) {
                  QString why = save(changed);
                  saved = why.isEmpty();
                  return why;
                },
                services_.dialogs, services_.secrets, services_.home.logFolder(), this);
            placeCentred(dialog);
            services_.modal(dialog);
            return saved;
          },
      .showRecording =
          [this, recordEnd](bool recording) {
            recordEnd->setVisible(recording);
            controls_.menus[QStringLiteral("M_recEnd")]->setVisible(recording);
          },
      .showDialing = [this] { ShowDialingState(controls_); },
      .showConnected = [this] { ShowConnectedState(controls_); },
      .showOffline = [this] { ShowOfflineState(controls_); }};
}

// The question after a lost line, or the countdown to the next call, stands
// in the progress area with its buttons; the window works on beside it.
void Mainx::wireReconnection() {
  auto* call = new QPushButton(QStringLiteral("かけ直す"), statusBar());
  call->setObjectName(QStringLiteral("reconnectCall"));
  call->setFocusPolicy(Qt::TabFocus);
  call->hide();
  auto* dismiss = new QPushButton(statusBar());
  dismiss->setObjectName(QStringLiteral("reconnectDismiss"));
  dismiss->setFocusPolicy(Qt::TabFocus);
  dismiss->hide();
  StatusBar1->addAfterProgress(call);
  StatusBar1->addAfterProgress(dismiss);
  reconnection_ = new Reconnection(
      ReconnectParts{
          .clock = services_.clock,
          .dial =
              [this](const DirectoryEntry& entry) { return dialEntry(entry, CallSession::Login::Replay); },
          .stopDial = [this] { Comm1->SendText(QStringLiteral("\r")); },
          .show =
              [this, call, dismiss](const ReconnectView& view) {
                call->setVisible(view.offerCall);
                dismiss->setText(view.dismiss);
                dismiss->setVisible(!view.dismiss.isEmpty());
                if (view.text.isEmpty()) return StatusBar1->hideTransferProgress();
                StatusBar1->showActivity(view.text, 1, 1);
              },
          .setStatus = [this](const QString& text) { StatusBar1->setText(1, text); },
          .announce = [this](const QString& text) { StatusBar1->announce(text); }},
      this);
  connect(call, &QPushButton::clicked, reconnection_, &Reconnection::callNow);
  connect(dismiss, &QPushButton::clicked, reconnection_, &Reconnection::stop);
  connect(session_, &LineSession::callStarted, reconnection_, &Reconnection::callStarted);
  connect(session_, &LineSession::callConnected, reconnection_, &Reconnection::callConnected);
  connect(session_, &LineSession::callEnded, reconnection_, &Reconnection::callEnded);
  connect(session_, &LineSession::userHungUp, reconnection_, &Reconnection::stop);
}

// "中止" stands beside the progress area while lrzsz has the line.
void Mainx::wireFileTransfers() {
  auto* cancel = new QPushButton(QStringLiteral("中止"), statusBar());
  cancel->setObjectName(QStringLiteral("xferCancel"));
  cancel->setFocusPolicy(Qt::NoFocus);
  StatusBar1->addAfterProgress(cancel);
  connect(cancel, &QPushButton::clicked, Comm1, &Comm::CancelFileTransfer);
  // While the tool has the line the window is busy as for B Plus: only the
  // hang-up and 中止 work.
  connect(Comm1, &Comm::fileTransferStarted, this, [this, cancel] {
    transferRate_.restart();
    ShowDialingState(controls_);
    cancel->show();
  });
  connect(Comm1, &Comm::fileTransferEnded, this, [this, cancel] {
    cancel->hide();
    StatusBar1->hideTransferProgress();
    session_->showLineState();
  });
  // After the above: the word on the outcome takes the place the progress leaves.
  fileTransfers_ = new FileTransferCommands(
      FileTransferParts{
          .comm = *Comm1,
          .dialogs = services_.dialogs,
          .upFolder = services_.home.upFolder(),
          .downFolder = services_.home.downFolder(),
          .notice = [this](const QString& text) { waitFeedback_->notice(text, kSavedNoticeMs); },
          .window = this},
      this);
}

// The terminal has the focus while a command runs (a button the command
// disables does not pass it on to its neighbours) and when it is done (its
// window closed, its dial ended), wherever the command was started from.
void Mainx::runCommand(const QString& menuItem) {
  if (closing_) return;
  const auto it = commands_.constFind(menuItem);
  if (it == commands_.cend()) return;
  // Its window waits for the line to settle rather than hold the hang-up open.
  if (session_->hangingUp()) return session_->afterHangUp([this, menuItem] { runCommand(menuItem); });
  const QPointer<Mainx> alive(this);
  focusTerminal();
  it.value()();
  if (alive) focusTerminal();
}

void Mainx::focusTerminal() {
  if (QWidget* screen = Comm1->view()) screen->setFocus(Qt::OtherFocusReason);
}

void Mainx::sendTenKey(int index) {
  Comm1->view()->setFocus(Qt::OtherFocusReason);
  Comm1->SendText(tenKeyText(index));
}

void Mainx::wireConnection() {
  auto setPanel = [this](int panel, const QString& text) { StatusBar1->setText(panel, text); };
  wait_ = new LineWait(*Comm1, services_.clock, *lineActivity_,
                       WaitTargets{.abortFlag = flags_.AbortFlag,
                                   .unreadMail = flags_.UnreadMail,
                                   .panel = [this](int panel) { return StatusBar1->text(panel); },
                                   .setPanel = setPanel},
                       this);
  session_ = new LineSession(
      LineSessionParts{.comm = *Comm1,
                       .clock = services_.clock,
                       .dialogs = services_.dialogs,
                       .desktop = services_.desktop,
                       .wait = *wait_,
                       .settings = settings_,
                       .flags = flags_,
                       .window = this,
                       .logFolder = services_.home.logFolder(),
                       .setPanel = setPanel,
                       .announce = [this](const QString& text) { StatusBar1->announce(text); },
                       .showDialing = [this] { ShowDialingState(controls_); },
                       .showOnline = [this] { ShowOnlineState(controls_); },
                       .showOffline = [this] { ShowOfflineState(controls_); },
                       .showConnected = [this] { ShowConnectedState(controls_); },
                       .resetClock = [this] { connectionClock_->reset(); },
                       .startClock = [this] { connectionClock_->start(); },
                       .stopClock = [this] { connectionClock_->stop(); },
                       .openAccountSettings = [this] { accountSettingsCommand(); },
                       .openGo = [this] { runCommand(QStringLiteral("M_gogo")); },
                       .showClosing = [this] { showClosing(); },
                       .calls = callParts()},
      this);
  bplus_ =
      new BPlusCommands(BPlusParts{.comm = *Comm1,
                                   .dialogs = services_.dialogs,
                                   .desktop = services_.desktop,
                                   .wait = *wait_,
                                   .transferMode = flags_.TransferMode,
                                   .upFolder = services_.home.upFolder(),
                                   .downFolder = services_.home.downFolder(),
                                   .setPanel1 = [this](const QString& text) { StatusBar1->setText(1, text); },
                                   .showBusy = [this] { ShowDialingState(controls_); },
                                   .showAfterTransfer = [this] { session_->showLineState(); },
                                   .window = this},
                        this);
  waitFeedback_ = new WaitFeedback(*StatusBar1, services_.clock, this);
  connect(wait_, &LineWait::waitStarted, waitFeedback_, &WaitFeedback::begin);
  connect(wait_, &LineWait::waitLengthened, waitFeedback_, &WaitFeedback::lengthened);
  connect(wait_, &LineWait::waitEnded, waitFeedback_, &WaitFeedback::end);
  wireFileTransfers();
  wireReconnection();
  connect(Comm1, &Comm::transferProgress, StatusBar1,
          [this](const QString& name, qint64 bytes, qint64 total) {
            StatusBar1->showTransferProgress(
                {.name = name,
                 .bytes = bytes,
                 .total = total,
                 .bytesPerSecond = transferRate_.update(services_.clock.elapsedMs(), bytes)});
          });
  connect(Comm1, &Comm::commEvent, StatusBar1, [this] {
    if (Comm1->CommEvent() != Comm::TransferChanged) return;
    if (Comm1->TransferStatus() == Comm::TransferRunning) {
      downloading_ = run_flag::receivingBPlus(flags_.TransferMode);
      transferRate_.restart();
      return;
    }
    StatusBar1->hideTransferProgress();
    // The message box says only that the transfer failed; here the user reads why.
    if (const std::optional<bplus::Failed> failure = Comm1->TransferFailure())
      waitFeedback_->notice(QStringLiteral("ＢＰＬＵＳ 異常終了：") + bplusFailureText(failure->code),
                            kSavedNoticeMs);
    if (Comm1->TransferStatus() == Comm::TransferEnded && downloading_) {
      const QFileInfo saved(Comm1->XferSource());
      waitFeedback_->notice(QStringLiteral("%1 を %2 に保存しました")
                                .arg(saved.fileName(), QDir::toNativeSeparators(saved.absolutePath())),
                            kSavedNoticeMs);
    }
    downloading_ = false;
  });
}

void Mainx::openDialog(QPointer<QDialog>& slot, QDialog* dialog) {
  if (slot) {
    delete dialog;
    slot->raise();
    slot->activateWindow();
    return;
  }
  slot = dialog;
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::finished, this, &Mainx::focusTerminal);
  dialog->open();
}

void Mainx::modemSettingsCommand() {
  auto* dialog = new Set_Modem(modemChoiceOf(settings_), services_.dialogs, this);
  connect(dialog, &Set_Modem::chosen, this, [this, dialog](const ModemChoice& choice) {
    const ModemOutcome outcome = applyModemChoice(choice, settings_, *Comm1);
    if (!outcome.applied) {
      dialog->showRefusal(outcome);
      return;
    }
    dialog->finish([this] {
      // A failed save has been reported to the user; the port is on the new settings either way.
      SaveSettings();
      session_->HangUpLine();
    });
  });
  openDialog(modemDialog_, dialog);
}

void Mainx::accountSettingsCommand() {
  auto* dialog = new Set_Nifty(niftyChoiceOf(settings_), services_.dialogs, services_.secrets, this);
  connect(dialog, &Set_Nifty::chosen, this, [this](const NiftyChoice& choice) {
    applyNiftyChoice(choice, settings_);
    // A password the file cannot carry is reported by the save itself.
    SaveSettings();
  });
  openDialog(accountDialog_, dialog);
}

void Mainx::optionSettingsCommand() {
  auto* dialog = new Set_Opt(optChoiceOf(settings_), this);
  connect(dialog, &Set_Opt::chosen, this, [this](const OptChoice& choice) {
    applyOptChoice(choice, settings_);
    // A failed save has been reported to the user; the record holds the choice either way.
    SaveSettings();
  });
  openDialog(optionDialog_, dialog);
}

void Mainx::setRunningCapture(RunningCapture* capture) { commEvents_->setRunningCapture(capture); }

void Mainx::screenSettingsCommand() {
  Set_etc dialog(*Comm1, storedLook(settings_), this);
  connect(&dialog, &Set_etc::chosen, this, [this](const ScreenLook& look) {
    storeLook(settings_, look);
    SaveSettings();
  });
  dialog.exec();
  // A host's grid follows the cells of the font chosen.
  if (Comm1->terminalProfile().xterm()) layoutWindow();
}

void Mainx::loadStep() {
  FirstLayout = true;
  flags_.OnlineFlag = run_flag::onlineText(false);
  flags_.UnreadMail = run_flag::mailText(false);

  // The client area starts below the toolbar: a top given from the window's
  // inner top loses the toolbar's height here.
  const int toolbarPixels = Toolbar1->sizeHint().height();
  controls_.side.SSPanel1->hide();
  controls_.side.SSPanel1->move(controls_.side.SSPanel1->x(),
                                std::max(0, layout::toPixels(layout::kSidePanelTop) - toolbarPixels));
  Comm1->view()->move(0, layout::toPixels(layout::kTerminalTopGap));
  controls_.side.Cunter->setGeometry(layout::toPixels(layout::kMargin), controls_.side.Cunter->y(),
                                     controls_.side.Cunter->width(), layout::toPixels(layout::kCunterHeight));

  StatusBar1 = new StatusPanels(statusBar(), services_.clock);
  controls_.side.ListView1->move(layout::toPixels(layout::kMargin), layout::toPixels(layout::kMargin));

  LoadSettings();
  if (!services_.home.ensureFolders()) {
    services_.dialogs.message(this, Dialogs::Icon::Exclamation, kTitle,
                              QStringLiteral("フォルダ UP, DOWN, LOG を %1 に作れませんでした。\n"
                                             "ファイルの送受信とログの記録はできません。")
                                  .arg(services_.home.dir()),
                              Dialogs::Buttons::Ok);
  }

  Comm1->setBackColour(settings_.ScreenBack);
  Comm1->setTextColour(settings_.ScreenFore);
  Comm1->setFontName(settings_.ScreenFont);
  Comm1->setFontSize(12);
  Comm1->ClearScreen();

  openLine();
  if (Comm1->ClearToSend())
    showLamp([this](int panel, const QString& text) { StatusBar1->setText(panel, text); }, Lamp::ClearToSend,
             true);
}

void Mainx::LoadSettings() {
  SettingsStore store(services_.home.settingsFile(), services_.secrets);
  const SettingsLoadResult result = store.load(settings_);
  if (!result.message.isEmpty())
    services_.dialogs.message(this, Dialogs::Icon::Exclamation, kTitle, result.message, Dialogs::Buttons::Ok);
}

bool Mainx::SaveSettings() {
  SettingsStore store(services_.home.settingsFile(), services_.secrets);
  const SettingsSaveResult result = store.save(settings_);
  // Every window saves on closing; a password the file cannot carry is told
  // once, at the save that follows its entry, and not again at each of them.
  const bool passwordNote = result.ok && result.password == SettingsSaveResult::PasswordStorage::NotStored;
  if (!result.message.isEmpty() && !(passwordNote && passwordNotStoredTold_))
    services_.dialogs.message(this, Dialogs::Icon::Exclamation, kTitle, result.message, Dialogs::Buttons::Ok);
  if (passwordNote) passwordNotStoredTold_ = true;
  return result.ok;
}

void Mainx::openLine() {
  CommResult failure = Comm1->setLineSettings(settings_.PortSettings);
  Comm1->setPortNumber(settings_.CommPort);
  if (Comm1->PortNumber() != settings_.CommPort) {
    // The component keeps its port for a number it has no port for.
    services_.dialogs.message(this, Dialogs::Icon::Exclamation, kTitle,
                              QStringLiteral("設定ファイルのポート番号 %1 は使えません (1 から 4 まで)。\n"
                                             "COM%2 を使います。")
                                  .arg(settings_.CommPort)
                                  .arg(Comm1->PortNumber()),
                              Dialogs::Buttons::Ok);
  }
  Comm1->setReceiveNotify(true);
  if (!failure) failure = Comm1->OpenPort();
  if (failure) {
    const int port = Comm1->PortNumber();
    services_.dialogs.message(
        this, Dialogs::Icon::Exclamation, kTitle,
        QStringLiteral(
            "COM%1 (%2) を開けませんでした。(エラー %3)\n%4\n\n"
            "別の装置を使うには、起動するときに --port COM%1=/dev/ttyUSB0 のように指定してください。"
            "通信せずに続けます。リストや設定は編集できます。")
            .arg(port)
            .arg(Comm1->DeviceName())
            .arg(failure->code)
            .arg(failure->detail),
        Dialogs::Buttons::Ok);
    return;
  }
  Comm1->setPendingCount(0);
}

void Mainx::reportLostPort(const QString& reason) {
  StatusBar1->setText(2, QString());
  StatusBar1->setText(3, QString());
  services_.dialogs.message(this, Dialogs::Icon::Exclamation, kTitle,
                            QStringLiteral("COM%1 (%2) が使えなくなりました。\n%3\n\n"
                                           "装置をつなぎ直してから、プログラムを起動し直してください。")
                                .arg(Comm1->PortNumber())
                                .arg(Comm1->DeviceName(), reason),
                            Dialogs::Buttons::Ok);
}

void Mainx::reportLogFailure(const QString& path, const QString& reason) {
  services_.dialogs.message(this, Dialogs::Icon::Exclamation, kTitle,
                            QStringLiteral("通信記録のファイル %1 に書き込めません（%2）。\n"
                                           "この後の通信は記録されないことがあります。")
                                .arg(QDir::toNativeSeparators(path), reason),
                            Dialogs::Buttons::Ok);
}

void Mainx::reportLogRemade(const QString& path) {
  services_.dialogs.message(this, Dialogs::Icon::Exclamation, kTitle,
                            QStringLiteral("通信記録のファイル %1 (またはそのフォルダ) が、記録している途中で"
                                           "削除されていました。\n"
                                           "ファイルを作り直し、削除される前の分も含めて記録を続けています。")
                                .arg(QDir::toNativeSeparators(path)),
                            Dialogs::Buttons::Ok);
}

void Mainx::reportLineNotice(const QString& message) {
  if (reconnection_->takeNotice(message)) return;
  services_.dialogs.message(this, Dialogs::Icon::Exclamation, kTitle, message, Dialogs::Buttons::Ok);
}

void Mainx::showOnScreen() {
  if (QScreen* screen = this->screen()) setGeometry(screen->availableGeometry());
  showMaximized();
}

void Mainx::dialCommand() {
  if (closing_) return;
  focusTerminal();
  Q_EMIT dialRequested();
  session_->DialAndLogin();
}

void Mainx::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  layoutWindow();
}

void Mainx::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  layoutWindow();
}

void Mainx::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) layoutWindow();
}

// The hang-up at quit may take seconds: meanwhile the window says what it
// waits for and how long it has waited, and starts nothing new.
void Mainx::showClosing() {
  closing_ = true;
  menuBar()->setEnabled(false);
  Toolbar1->setEnabled(false);
  client_->setEnabled(false);
  const qint64 start = services_.clock.elapsedMs();
  auto show = [this, start] {
    const int seconds = static_cast<int>((services_.clock.elapsedMs() - start) / 1000);
    const QString doing = Comm1->hangUpRunning()
                              ? QStringLiteral("終了中: モデムの応答を待っています（%1 秒）")
                              : QStringLiteral("終了中: 回線を切っています（%1 秒）");
    StatusBar1->showActivity(doing.arg(seconds), seconds, kClosingSeconds);
  };
  auto* ticker = new ClockTimer(services_.clock, this);
  connect(ticker, &ClockTimer::timeout, this, show);
  ticker->start(500);
  show();
}

void Mainx::closeEvent(QCloseEvent* event) {
  if (session_->shutdown()) {
    help_->close();
    event->accept();
  } else {
    event->ignore();
  }
}

Mainx::InnerSize Mainx::innerSize() const {
  InnerSize inner;
  inner.toolbar = layout::toTwips(Toolbar1->height());
  inner.status = layout::toTwips(statusBar()->height());
  // A minimised window has no inner area.
  if (!isMinimized()) {
    inner.width = layout::toTwips(client_->width());
    inner.height = layout::toTwips(client_->height()) + inner.toolbar + inner.status;
  }
  return inner;
}

void Mainx::layoutWindow() {
  if (!isVisible()) return;
  if (FirstLayout) {
    // A window manager may resize the window more than once on its way to
    // maximised; the first layout waits until the size has settled.
    if (!isMinimized()) firstLayoutTimer_->start();
  } else if (Comm1->terminalProfile().xterm()) {
    hostLayout(innerSize());
  } else {
    laterLayout(innerSize());
  }
}

void Mainx::firstLayout(const InnerSize& inner) {
  InitialWidth = inner.width;
  firstInner_ = inner;
  const int panelWidth = layout::toTwips(sidePanelWidth(controls_.side, sidePanelCaptions()));
  firstGrid_ = layout::fitGrid(inner.width, inner.height, inner.toolbar, inner.status,
                               {Comm1->cellSize(), Comm1->gridFrame()}, panelWidth);
  Comm1->setRows(firstGrid_.rows);
  Comm1->setColumns(firstGrid_.columns);
  Comm1->setFitToGrid(true);
  update();
  placeSidePanel(inner);

  controls_.side.SSPanel1->show();
  accessPoints_->markStored();
  session_->showLineState();
  FirstLayout = false;
  if (settings_.autoDial() && Comm1->ClearToSend()) dialCommand();
  update();
}

void Mainx::placeSidePanel(const InnerSize& inner) {
  const layout::SidePanelGeometry g = layout::sidePanelGeometry(
      inner.width, inner.height, inner.toolbar, inner.status, layout::toTwips(Comm1->view()->width()));
  // The panel's top is counted from the window's inner top, above the toolbar.
  placeInClient(controls_.side.SSPanel1, g.panel.left(), g.panel.top() - inner.toolbar, g.panel.width(),
                g.panel.height());
  auto place = [](QWidget* w, const QRect& r) {
    w->setGeometry(layout::toPixels(r.left()), layout::toPixels(r.top()),
                   std::max(0, layout::toPixels(r.width())), std::max(0, layout::toPixels(r.height())));
  };
  place(controls_.side.ListView1, g.list);
  fitIconGrid(controls_.side.ListView1);
  place(controls_.side.Cunter, g.cunter);
  place(controls_.side.KeyPane, g.keyPane);
  for (int i = 1; i <= SidePanel::kTenKeys; ++i)
    place(controls_.side.tenKey(i), g.keys.at(static_cast<size_t>(i)));
}

// A host's call: the grid fills the room beside the side panel at every
// size (the line tells the host), and the panel stays. Minimised, the host
// keeps the size it had.
void Mainx::hostLayout(const InnerSize& inner) {
  if (inner.width <= 0 || inner.height <= 0) return;
  hostLaidOut_ = true;
  const int panelWidth = layout::toTwips(sidePanelWidth(controls_.side, sidePanelCaptions()));
  const layout::Grid grid = layout::hostGrid(inner.width, inner.height, inner.toolbar, inner.status,
                                             {Comm1->cellSize(), Comm1->gridFrame()}, panelWidth);
  Comm1->setGrid(grid.rows, grid.columns);
  Comm1->setFitToGrid(true);
  placeSidePanel(inner);
  controls_.side.SSPanel1->show();
  update();
}

void Mainx::laterLayout(const InnerSize& inner) {
  // After a host's call the first layout's grid and panel come back.
  if (std::exchange(hostLaidOut_, false)) {
    Comm1->setGrid(firstGrid_.rows, firstGrid_.columns);
    Comm1->setFitToGrid(true);
    placeSidePanel(firstInner_);
  }
  if (inner.width != InitialWidth) {
    Comm1->setFitToGrid(false);
    QWidget* screen = Comm1->view();
    const int height = inner.height > 0 ? layout::toPixels(inner.height - inner.status - inner.toolbar - 100)
                                        : screen->height();
    screen->resize(layout::toPixels(inner.width), std::max(0, height));
    controls_.side.SSPanel1->hide();
  } else {
    Comm1->setFitToGrid(true);
    controls_.side.SSPanel1->show();
  }
  update();
}

void Mainx::placeInClient(QWidget* widget, int leftTwips, int topTwips, int widthTwips, int heightTwips) {
  // Heights that reach past the client area are cut at its bottom edge.
  const int top = std::max(0, layout::toPixels(topTwips));
  int height = std::max(0, layout::toPixels(heightTwips));
  if (client_->height() > 0 && top + height > client_->height())
    height = std::max(0, client_->height() - top);
  widget->setGeometry(layout::toPixels(leftTwips), top, std::max(0, layout::toPixels(widthTwips)), height);
}
