#pragma once

#include "core/bplus/actions.h"
#include "core/clock.h"
#include "core/comm_error.h"
#include "core/emulation/terminal.h"
#include "core/hayes_escape.h"
#include "core/line.h"
#include "core/lrzsz.h"
#include "core/text_decoder.h"
#include "terminal/line_transfer.h"

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class BPlusRun;
class LrzszRun;
class TerminalView;
class QWidget;

// The terminal-and-serial-port component (the main window's Comm1): one line,
// the receive buffer, the capture file, the screen and, later, B Plus. Its
// operations carry the role names the rest of the program uses.
class Comm : public QObject {
  Q_OBJECT

 public:
  // Codes of the comm event, read from CommEvent() inside a handler.
  enum EventCode : int { DataWaiting = 2, ClearToSendChanged = 3, CarrierChanged = 5, TransferChanged = 100 };
  // Values of TransferStatus().
  enum TransferCode : int { TransferFailed = -1, TransferEnded = 0, TransferRunning = 3 };
  // Values of TerminalMode(): whether keys typed on the screen go to the line.
  enum TerminalModeCode : int { KeysHeld = 0, KeysSent = 2 };

  // The line is read no faster than the program takes what it received and
  // the screen shows it: past either of these, bytes wait in the line (and,
  // behind the network modem, at the host), so a flood costs no memory here.
  // The communication log is written as bytes are read, so it misses none.
  static constexpr qsizetype kMostUntaken = 256 * 1024;  // bytes
  static constexpr qsizetype kMostUnshown = 256 * 1024;  // characters

  Comm(LineFactory lines, Clock& clock, QObject* parent = nullptr);
  ~Comm() override;

  // The time the component and everything on its line keep.
  Clock& clock() const { return clock_; }

  // --- the line ---
  int PortNumber() const { return portNumber_; }
  void setPortNumber(int port);  // 1 to 4; takes effect at the next OpenPort
  QString LineSettings() const { return lineSettings_; }
  [[nodiscard]] CommResult setLineSettings(const QString& text);  // 380 for an invalid text
  [[nodiscard]] CommResult OpenPort();                            // 8002 missing, 8012 busy
  void ClosePort();
  bool PortOpen() const;
  QString DeviceName() const;  // the device behind the current port number

  // In the call's encoding (see callText), unchanged, no line end added. A
  // character the encoding cannot hold is left out; false then. Nothing is
  // sent while a ZMODEM, YMODEM or XMODEM tool has the line (false): it
  // would land in the tool's stream.
  bool SendText(const QString& text);
  void SendBytes(const QByteArray& bytes);

  bool ReceiveNotify() const { return receiveNotify_; }
  void setReceiveNotify(bool on);
  int PendingCount() const;         // bytes waiting
  void setPendingCount(int count);  // 0 discards what waits
  QString TakeReceived();           // everything waiting, decoded; removed from the buffer
  // What TakeReceived takes, together with the bytes exactly as the line
  // delivered them: a copy of the traffic keeps bytes no character stands for.
  struct Received {
    QByteArray bytes;
    QString text;
    // The host's ENQ was among the bytes, on a call whose hosts open B Plus so.
    bool bplusAsked = false;
  };
  Received TakeReceivedRaw();
  // Characters given to DisplayText and not on the screen yet.
  qsizetype UnshownCount() const { return display_.size() - displayed_; }

  // How the call's text is read, measured on the screen and written: the
  // line's own (a phone book entry's encoding) while a carrier is up, code
  // page 932 otherwise and on a service call.
  CallText callText() const { return callText_; }
  // The terminal the call gets, followed as callText is: a host's
  // xterm-class one while the line says so and no service call is up.
  TerminalProfile terminalProfile() const { return terminal_->state().profile(); }
  // The program's own service login and the session after it speak code
  // page 932 whatever the line says of the number dialled; set before the
  // dial, cleared at hang-up.
  void setServiceCall(bool on);
  // The text in the call's encoding; what it cannot hold is left out and *ok false.
  QByteArray encodeForCall(const QString& text, bool* ok = nullptr) const;

  bool CarrierDetect() const;
  bool ClearToSend() const;
  bool DtrLine() const { return dtr_; }
  void setDtrLine(bool on);
  bool BreakSignal() const { return break_; }
  void setBreakSignal(bool on);

  // False for a line whose DTR cannot reach the modem: lowering DTR then
  // starts the hang-up by the modem's escape instead.
  bool hasModemLines() const;
  // Hangs the modem up by its escape and "ATH0" (see HayesEscape), also where
  // DTR reached the modem but the carrier stayed; hangUpEnded tells the outcome.
  void hangUpByEscape();
  bool hangUpRunning() const { return escape_.running(); }

  QString CaptureFileName() const { return captureFileName_; }
  // Appends to the file (a name given again goes on where it ended); empty closes it.
  // A file that cannot be opened is reported through captureFailed and is not
  // written; false then. Its name stays unless another capture is open.
  bool setCaptureFileName(const QString& path);
  // The length the capture file had when this run first opened it, -1 when
  // this run made it: what cutting this run's part away leaves.
  qint64 CaptureStartLength() const { return captureStart_; }

  int CommEvent() const { return commEvent_; }

  // --- B Plus ---
  // Answers the host's ENQ and receives its file into `downloadFolder`, and
  // nowhere else whatever the current directory.
  void StartBPlusReceive(const QString& downloadFolder);
  // Answers the host's ENQ and sends the chosen file, whatever name the host's
  // request repeats: the host cannot reach any other file, nor create one.
  void StartBPlusSend(const QString& chosenFile);
  // 3 while a transfer runs, then 0 when it ended well or -1 when it failed;
  // each change raises the comm event TransferChanged.
  TransferCode TransferStatus() const { return transferStatus_; }
  // The file of the B Plus transfer under way or last run; empty before the first.
  QString XferSource() const;
  // Why the last transfer failed when a file of ours was at fault (not
  // written, not renamed), naming the file that holds the data; else empty.
  QString TransferProblem() const;
  // How the last transfer failed: the engine's code and its detail; none
  // while one runs or when the last ended well.
  std::optional<bplus::Failed> TransferFailure() const;
  // KeysHeld while a transfer runs (keys typed on the screen are not sent), KeysSent otherwise.
  TerminalModeCode TerminalMode() const { return terminalMode_; }
  void setTerminalMode(TerminalModeCode mode) { terminalMode_ = mode; }

  // --- ZMODEM, YMODEM and XMODEM, by lrzsz ---
  // Gives the line to the job's tool until it ends (fileTransferEnded): what
  // the line brings goes to the tool only, neither to the screen nor to the
  // communication log, and keys typed on the screen are held back.
  void StartFileTransfer(const FileTransferJob& job);
  bool FileTransferRunning() const;
  // The protocol's cancel to the host, and the tool ends.
  void CancelFileTransfer();

  // --- the screen ---
  QWidget* view() const;
  int TextColour() const { return textColour_; }
  void setTextColour(int paletteIndex);
  int BackColour() const { return backColour_; }
  void setBackColour(int paletteIndex);
  QString FontName() const { return fontName_; }
  void setFontName(const QString& face);
  double FontSize() const { return fontSize_; }
  void setFontSize(double points);
  int Rows() const { return rows_; }
  void setRows(int rows);
  int Columns() const { return columns_; }
  void setColumns(int columns);
  // Both at once: the screen and the host (a pseudo-terminal, telnet's
  // window size) see one change, and none when the grid stays as it is.
  void setGrid(int rows, int columns);
  bool FitToGrid() const { return fitToGrid_; }
  void setFitToGrid(bool on);
  // In pixels, for fitting a grid to a window: one cell at the current font,
  // and what the screen adds around its grid (margins, scroll bar).
  QSize cellSize() const;
  QSize gridFrame() const;
  void ClearScreen();
  void RedrawScreen();
  // Text pasted into the host as the user pastes it on the screen: in the
  // call's encoding, bracketed where the host asked for it.
  void PasteText(const QString& text);
  // Shown as host output is: through the emulation, escape sequences and all.
  // A long text is shown a slice at a time from the event loop, so the window
  // keeps answering during a burst; later calls wait their turn.
  void DisplayText(const QString& text);
  int SelectionLength() const;   // in characters of SelectedText
  QString SelectedText() const;  // CR LF between lines

  // The emulation behind the screen: its cells, cursor and scrollback.
  const Terminal& terminal() const { return *terminal_; }

  // The 16 colours of the text palette (0 black, 1 blue, 2 green ... 14 yellow, 15 white).
  static QColor paletteColour(int index);

 Q_SIGNALS:
  // Read the code from CommEvent() while handling it.
  void commEvent();
  // A mouse button on the screen: button 1 left, 2 right; shift state; position in pixels.
  void mouseButton(int button, int shift, int x, int y);
  // The line failed while open (a USB adapter pulled): it is closed now.
  void portLost(const QString& reason);
  // A transfer's progress: the file's name (empty until the host has named a
  // download), bytes of the file so far, total -1 while unknown.
  void transferProgress(const QString& name, qint64 bytes, qint64 total);
  // The hang-up by escape ended: on hook when the modem said so (or the
  // carrier dropped), otherwise it gave no answer in time.
  void hangUpEnded(bool onHook);
  // The capture file could not be opened or written; said once per run, with the system's reason.
  void captureFailed(const QString& path, const QString& reason);
  // The capture file or its folder had been removed while open; the file is
  // there again under its name, holding all it held, and the log goes on.
  void captureRemade(const QString& path);
  // The line's own word to the user (the network modem's, on why a call ended).
  void lineNotice(const QString& message);
  // The title a host gave its terminal's window (OSC 0 or 2) as plain text;
  // empty when it cleared it or its call ended.
  void hostTitleChanged(const QString& title);
  // Received text as TakeReceived hands it out, whoever takes it: a login
  // that watches the call sees what the screen is given. Handlers must not
  // wait in an event loop (the taker has not shown the text yet).
  void textTaken(const QString& text);
  // Received bytes reached the receive buffer later than their read: bytes
  // held back as the possible start of a transfer's header. A wait that
  // takes the received text looks again.
  void heldBytesReceived();
  // Keys typed (or text pasted) on the screen, sent to the line just now;
  // the mouse and focus reports a host asked for are not among them.
  void userTyped(const QByteArray& bytes);
  // The call's terminal changed (see terminalProfile).
  void terminalProfileChanged();
  // The host opened a ZMODEM session while the line was the screen's: a
  // handler that starts a file transfer at once has the header given to it.
  void zmodemHeard(ZmodemDetector::Header header);
  void fileTransferStarted(const FileTransferJob& job);
  void fileTransferEnded(const FileTransferOutcome& outcome);

 private:
  Line* openLine() const;
  void retireLine();
  void onLineReadyRead();
  void onModemLinesChanged();
  void onLineLost(const QString& reason);
  void raise(int code);
  void raiseIfDataWaits();
  void resumeLine();
  void write(const QByteArray& bytes);
  void applyEscape(const HayesEscape::Step& step);
  void endEscape(bool onHook);
  void applyLook();
  void applyFont();
  void applyGrid();
  void showSlice();
  void showAll();
  bool lineSpeaksForCall() const;
  void followTerminal();
  void followGrid();
  void startBPlus(const QString& downloadFolder, const QString& chosenUpload);
  void onBPlusFinished(bool ok);
  void giveLineTo(LineTransfer& transfer, std::function<void(LineTransfer::End)> ended);
  void receive(const QByteArray& bytes);
  void toReceiver(const QByteArray& bytes);
  void releaseHeld();
  bool textHeldBack() const;
  void keepReceived(const QByteArray& bytes);
  bool lineTransferring() const;

  void followCallText();
  void typedOnScreen(const QByteArray& bytes);
  void reportedOnScreen(const QByteArray& bytes);
  void capture(const QByteArray& bytes);
  void flushCapture();
  void remakeCapture();
  void captureFailure(const QString& path, const QString& reason);

  LineFactory lines_;
  Clock& clock_;
  std::unique_ptr<Line> line_;
  int linePort_ = 0;
  int portNumber_ = 1;
  QString lineSettings_ = QStringLiteral("9600,n,8,1");
  LineParameters parameters_;

  QByteArray received_;
  // The first decodedBytes_ of received_, decoded as the call's text was
  // when they came (a carrier change switches the decoder in between).
  QString decodedText_;
  qsizetype decodedBytes_ = 0;
  std::unique_ptr<TextDecoder> decoder_ = makeTextDecoder(TextEncoding::Cp932);
  CallText callText_;
  bool serviceCall_ = false;
  bool receiveNotify_ = false;
  int commEvent_ = 0;
  int raising_ = 0;
  bool lastCts_ = false;
  bool lastDcd_ = false;
  // The line has data the program was not ready for (see onLineReadyRead).
  bool lineWaits_ = false;
  bool resumeQueued_ = false;

  bool dtr_ = true;
  bool break_ = false;
  // When the last byte written has left the line, at its speed.
  qint64 lineQuietAt_ = 0;
  HayesEscape escape_;
  ClockTimer escapeTimer_;

  QString captureFileName_;
  QString xferSource_;
  std::unique_ptr<BPlusRun> bplus_;
  std::unique_ptr<LrzszRun> lrzsz_;
  // The transfer that has the line while it runs: one of the two above.
  LineTransfer* active_ = nullptr;
  ZmodemDetector zmodem_;
  // Received bytes that may begin a ZMODEM header, until the rest comes or kHeldMs pass.
  QByteArray held_;
  ClockTimer heldRelease_;
  bool enqReceived_ = false;
  TransferCode transferStatus_ = TransferEnded;
  TerminalModeCode terminalMode_ = KeysSent;
  std::unique_ptr<QFile> capture_;
  qint64 captureStart_ = -1;
  bool captureReported_ = false;
  // The open file lost its name and could not be made again: not tried twice.
  bool captureAdrift_ = false;
  // Received bytes reach the capture file at most this timer's interval late,
  // and at once when the capture, the port or the carrier ends.
  ClockTimer captureFlush_;

  int textColour_ = 15;
  int backColour_ = 0;
  QString fontName_ = QStringLiteral("ＭＳ ゴシック");
  double fontSize_ = 12.0;
  int rows_ = 25;
  int columns_ = 80;
  bool fitToGrid_ = false;
  // Made after the settings above, from which they start.
  std::unique_ptr<Terminal> terminal_;
  // Text given to DisplayText and not yet on the screen, from displayed_ on.
  QString display_;
  qsizetype displayed_ = 0;
  bool sliceQueued_ = false;
  // The grid's size the view and the line last learnt.
  QSize gridShown_;
  QPointer<TerminalView> view_;
};
