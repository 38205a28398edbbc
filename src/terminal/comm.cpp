#include "terminal/comm.h"

#include "core/clock.h"
#include "terminal/bplus_run.h"
#include "terminal/capture_file.h"
#include "terminal/cell_metrics.h"
#include "terminal/line_log.h"
#include "terminal/lrzsz_run.h"
#include "terminal/palette.h"
#include "terminal/terminal_view.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace {

// How long `bytes` characters take on the line.
qint64 lineMs(qsizetype bytes, const LineParameters& p) {
  const qint64 speed = std::max(p.speed, 1);
  return (qint64{bytes} * bitsPerCharacter(p) * 1000 + speed - 1) / speed;
}

// Program milliseconds that received bytes may wait in the capture file's buffer.
constexpr int kCaptureFlushMs = 1000;

// Characters of DisplayText put on the screen at one go before the event loop gets its turn.
constexpr qsizetype kDisplaySlice = 64 * 1024;

// B Plus's opening control.
constexpr char kEnq = 0x05;

// How long the start of what may be a ZMODEM header waits for the rest: the
// next read brings it at once, or a frame later from a serial line.
constexpr int kHeldMs = 200;

}  // namespace

Comm::Comm(LineFactory lines, Clock& clock, QObject* parent)
    : QObject(parent),
      lines_(std::move(lines)),
      clock_(clock),
      escapeTimer_(clock),
      heldRelease_(clock),
      captureFlush_(clock),
      terminal_(std::make_unique<Terminal>(rows_, columns_)),
      view_(new TerminalView(*terminal_, clock)) {
  // The engine checks the time itself: a timer that fires early only re-arms.
  connect(&escapeTimer_, &ClockTimer::timeout, this,
          [this] { applyEscape(escape_.tick(clock_.elapsedMs())); });
  captureFlush_.setSingleShot(true);
  connect(&captureFlush_, &ClockTimer::timeout, this, &Comm::flushCapture);
  heldRelease_.setSingleShot(true);
  connect(&heldRelease_, &ClockTimer::timeout, this, &Comm::releaseHeld);
  connect(view_, &TerminalView::mousePressed, this, &Comm::mouseButton);
  connect(view_, &TerminalView::typed, this, &Comm::typedOnScreen);
  connect(view_, &TerminalView::reported, this, &Comm::reportedOnScreen);
  gridShown_ = QSize(columns_, rows_);
  applyLook();
  applyFont();
}

Comm::~Comm() {
  lrzsz_.reset();
  flushCapture();
  if (line_) line_->close();
  delete view_.data();
}

// --- the line ---

void Comm::setPortNumber(int port) {
  if (port >= 1 && port <= 4) portNumber_ = port;
}

CommResult Comm::setLineSettings(const QString& text) {
  const std::optional<LineParameters> parameters = parseLineSettings(text);
  if (!parameters) {
    return CommError{CommError::InvalidProperty, QStringLiteral("通信設定「%1」は使えません。").arg(text)};
  }
  if (Line* line = openLine()) {
    if (CommResult error = line->setParameters(*parameters)) return error;
  }
  parameters_ = *parameters;
  lineSettings_ = text;
  return std::nullopt;
}

CommResult Comm::OpenPort() {
  if (PortOpen()) return std::nullopt;
  if (!line_ || linePort_ != portNumber_) {
    retireLine();
    if (lines_) line_ = lines_(portNumber_);
    linePort_ = portNumber_;
    if (!line_)
      return CommError{CommError::PortMissing, QStringLiteral("COM%1 はありません。").arg(portNumber_)};
    connect(line_.get(), &Line::readyRead, this, &Comm::onLineReadyRead);
    connect(line_.get(), &Line::modemLinesChanged, this, &Comm::onModemLinesChanged);
    connect(line_.get(), &Line::lost, this, &Comm::onLineLost);
    connect(line_.get(), &Line::notice, this, [this](const QString& message) {
      qCDebug(lcLine) << "line notice:" << message;
      Q_EMIT lineNotice(message);
    });
  }
  if (CommResult error = line_->open(parameters_)) {
    qCDebug(lcLine) << "could not open" << line_->deviceName() << ":" << error->code << error->detail;
    return error;
  }
  qCDebug(lcLine) << "opened" << line_->deviceName() << lineSettings_;
  if (line_->hasModemLines()) line_->setDtr(dtr_);
  if (break_) line_->setBreak(true);
  line_->setWindowSize(terminal_->screen().columns(), terminal_->screen().rows());
  lastCts_ = line_->clearToSend();
  lastDcd_ = line_->carrierDetect();
  followCallText();
  return std::nullopt;
}

void Comm::ClosePort() {
  if (openLine()) qCDebug(lcLine) << "closing" << line_->deviceName();
  if (lineTransferring()) active_->lineGone(LineTransfer::Loss::PortClosed);
  releaseHeld();
  flushCapture();
  if (line_) line_->close();
  if (escape_.running()) endEscape(false);
  const bool callEnds = lastDcd_;
  lastCts_ = false;
  lastDcd_ = false;
  serviceCall_ = false;
  followCallText();
  if (callEnds) terminal_->callEnded();
}

bool Comm::PortOpen() const { return openLine() != nullptr; }

QString Comm::DeviceName() const {
  if (line_ && linePort_ == portNumber_) return line_->deviceName();
  const std::unique_ptr<Line> probe = lines_ ? lines_(portNumber_) : nullptr;
  return probe ? probe->deviceName() : QString();
}

Line* Comm::openLine() const { return line_ && line_->isOpen() ? line_.get() : nullptr; }

// The old line may be the sender of the signal whose handler switched ports.
void Comm::retireLine() {
  if (!line_) return;
  line_->disconnect(this);
  line_->close();
  line_.release()->deleteLater();
}

bool Comm::SendText(const QString& text) {
  if (textHeldBack()) return false;
  bool ok = true;
  write(encodeForCall(text, &ok));
  return ok;
}

QByteArray Comm::encodeForCall(const QString& text, bool* ok) const {
  return encodeText(callText_.encoding, text, ok);
}

void Comm::setServiceCall(bool on) {
  serviceCall_ = on;
  followCallText();
}

// Bytes that came before the change keep the decoding of their time; the
// decoder's half-read character is the old call's and goes with it.
void Comm::followCallText() {
  const bool lineSays = lineSpeaksForCall();
  const TerminalProfile profile = lineSays ? line_->terminalProfile() : TerminalProfile();
  if (profile != terminal_->state().profile()) {
    showAll();
    terminal_->setProfile(profile);
    // A host that took 132 columns leaves the grid the window gives.
    const Screen& screen = terminal_->screen();
    if (screen.rows() != rows_ || screen.columns() != columns_) terminal_->resize(rows_, columns_);
    followTerminal();
    if (view_) view_->screenChanged();
    Q_EMIT terminalProfileChanged();
  }
  const CallText now = lineSays ? line_->callText() : CallText();
  if (now == callText_) return;
  qCDebug(lcLine) << "call text:" << textEncodingName(now.encoding) << (now.ambiguousWide ? "wide" : "");
  decodedText_ += decoder_->decode(received_.mid(decodedBytes_));
  decodedBytes_ = received_.size();
  decoder_ = makeTextDecoder(now.encoding);
  callText_ = now;
  showAll();
  terminal_->setCallText(now);
  if (view_) view_->screenChanged();
}

void Comm::SendBytes(const QByteArray& bytes) {
  if (!textHeldBack()) write(bytes);
}

bool Comm::textHeldBack() const { return lineTransferring() && active_->holdsOtherText(); }

bool Comm::lineSpeaksForCall() const { return !serviceCall_ && lastDcd_ && openLine(); }

// What the host asked its terminal goes back on the line of its own call,
// while that call is up and the host's terminal its; the title and a new
// number of columns go to the window.
void Comm::followTerminal() {
  if (terminal_->state().hasOutput()) {
    const QByteArray replies = terminal_->takeReplies();
    if (!replies.isEmpty() && lineSpeaksForCall() && terminalProfile().xterm()) write(replies);
    if (const std::optional<QString> title = terminal_->takeTitle()) Q_EMIT hostTitleChanged(*title);
  }
  followGrid();
}

void Comm::followGrid() {
  const Screen& screen = terminal_->screen();
  const QSize now(screen.columns(), screen.rows());
  if (now == gridShown_) return;
  gridShown_ = now;
  if (view_) view_->gridChanged();
  if (Line* line = openLine()) line->setWindowSize(now.width(), now.height());
}

void Comm::write(const QByteArray& bytes) {
  Line* line = openLine();
  if (!line || bytes.isEmpty()) return;
  // Counts only: what is typed, the login's password too, stays out of the trace.
  qCDebug(lcLine) << "wrote" << bytes.size() << "bytes";
  line->write(bytes);
  lineQuietAt_ = std::max(lineQuietAt_, clock_.elapsedMs()) + lineMs(bytes.size(), parameters_);
  if (escape_.running()) {
    escape_.wrote(lineQuietAt_);
    applyEscape({});
  }
}

void Comm::setReceiveNotify(bool on) {
  receiveNotify_ = on;
  // Text that came in while notification was off still waits; say so, but
  // only after the caller has finished switching.
  if (on) QTimer::singleShot(0, this, &Comm::raiseIfDataWaits);
}

int Comm::PendingCount() const { return static_cast<int>(received_.size()); }

void Comm::setPendingCount(int count) {
  if (count != 0) return;
  received_.clear();
  decodedText_.clear();
  decodedBytes_ = 0;
  enqReceived_ = false;
  held_.clear();
  zmodem_.reset();
  if (line_) line_->readAll();
  decoder_->reset();
  resumeLine();
}

QString Comm::TakeReceived() { return TakeReceivedRaw().text; }

Comm::Received Comm::TakeReceivedRaw() {
  Received taken{std::exchange(received_, {}), std::exchange(decodedText_, {}),
                 std::exchange(enqReceived_, false)};
  taken.text += decoder_->decode(taken.bytes.mid(std::exchange(decodedBytes_, 0)));
  resumeLine();
  if (!taken.text.isEmpty()) Q_EMIT textTaken(taken.text);
  return taken;
}

bool Comm::CarrierDetect() const {
  const Line* line = openLine();
  return line && line->carrierDetect();
}

bool Comm::ClearToSend() const {
  const Line* line = openLine();
  return line && line->clearToSend();
}

void Comm::setDtrLine(bool on) {
  dtr_ = on;
  Line* line = openLine();
  if (!line) return;
  if (line->hasModemLines()) {
    line->setDtr(on);
  } else if (!on) {
    hangUpByEscape();
  }
}

bool Comm::hasModemLines() const {
  const Line* line = openLine();
  return line && line->hasModemLines();
}

void Comm::setBreakSignal(bool on) {
  break_ = on;
  if (Line* line = openLine()) line->setBreak(on);
}

bool Comm::setCaptureFileName(const QString& path) {
  if (path.isEmpty()) {
    flushCapture();
    capture_.reset();
    captureFileName_.clear();
    return true;
  }
  if (path == captureFileName_) return capture_ != nullptr;
  const QFileInfo before(path);
  const qint64 start = before.exists() ? before.size() : -1;
  QString error;
  std::unique_ptr<QFile> file = openCaptureFile(path, &error);
  if (!file) {
    // An open capture goes on; else the name stays, so the run keeps one log name.
    if (!capture_) {
      captureFileName_ = path;
      captureStart_ = start;
    }
    captureFailure(path, error);
    return false;
  }
  flushCapture();
  capture_ = std::move(file);
  captureFileName_ = path;
  captureStart_ = start;
  captureAdrift_ = false;
  return true;
}

void Comm::capture(const QByteArray& bytes) {
  if (!capture_) return;
  if (capture_->write(bytes) != bytes.size()) captureFailure(captureFileName_, capture_->errorString());
  if (!captureFlush_.isActive()) captureFlush_.start(kCaptureFlushMs);
}

void Comm::flushCapture() {
  captureFlush_.stop();
  if (!capture_) return;
  if (!capture_->flush()) captureFailure(captureFileName_, capture_->errorString());
  if (!captureAdrift_ && !stillNamed(*capture_, captureFileName_)) remakeCapture();
}

// The log's file or its folder was removed (or renamed) while the log was
// open: the file is made again under its name with all it held, and the
// user told; where that cannot be, the failure is reported as any other.
void Comm::remakeCapture() {
  qint64 before = -1;
  QString error;
  std::unique_ptr<QFile> file = remakeCaptureFile(*capture_, captureFileName_, &before, &error);
  if (!file) {
    captureAdrift_ = true;
    captureFailure(captureFileName_,
                   QStringLiteral("ファイルかフォルダが削除されました。作り直せません: %1").arg(error));
    return;
  }
  capture_ = std::move(file);
  if (before >= 0 || captureStart_ >= 0)
    captureStart_ = std::max<qint64>(before, 0) + std::max<qint64>(captureStart_, 0);
  Q_EMIT captureRemade(captureFileName_);
}

void Comm::captureFailure(const QString& path, const QString& reason) {
  qCDebug(lcLine) << "communication log" << path << "failed:" << reason;
  if (std::exchange(captureReported_, true)) return;
  Q_EMIT captureFailed(path, reason);
}

void Comm::onLineReadyRead() {
  if (!line_) return;
  lineWaits_ = lineTransferring() ? active_->room() <= 0
                                  : received_.size() >= kMostUntaken || UnshownCount() >= kMostUnshown;
  if (lineWaits_) return;
  const QByteArray bytes = line_->readAll();
  if (bytes.isEmpty()) return;
  qCDebug(lcLine) << "read" << bytes.size() << "bytes";
  if (escape_.running()) {
    const QPointer<Comm> alive(this);
    applyEscape(escape_.feed(bytes, clock_.elapsedMs()));
    if (!alive) return;
  }
  // The line's bytes have one owner: the transfer that runs, which shows and
  // logs none of them, or the receiver (the screen, or the waits of a login).
  if (lineTransferring()) return active_->feed(bytes);
  receive(bytes);
}

bool Comm::lineTransferring() const { return active_ && active_->running(); }

// A transfer starts on the host's complete opening header: what came before
// it is host output as any, the header and all after it the transfer's, once
// a handler has started one. The start of what may be a header is held back
// until the rest says, and goes to the screen when it turns out to be none.
void Comm::receive(const QByteArray& bytes) {
  const QByteArray all = std::exchange(held_, {}) + bytes;
  const qsizetype before = all.size() - bytes.size();
  const std::optional<ZmodemDetector::Found> found = zmodem_.feed(bytes);
  if (!found) {
    const qsizetype pending = zmodem_.pending();
    held_ = all.right(pending);
    toReceiver(all.left(all.size() - pending));
    if (pending > 0) heldRelease_.start(kHeldMs);
    return;
  }
  heldRelease_.stop();
  const qsizetype at = before + found->at;
  const QPointer<Comm> alive(this);
  Q_EMIT zmodemHeard(found->header);
  if (!alive) return;
  if (!lineTransferring()) return toReceiver(all);
  toReceiver(all.left(at));
  if (alive && lineTransferring()) active_->feed(all.mid(at));
}

// Bytes held back as the start of a header that did not come whole are host output after all.
void Comm::releaseHeld() {
  heldRelease_.stop();
  zmodem_.reset();
  if (held_.isEmpty()) return;
  const QPointer<Comm> alive(this);
  toReceiver(std::exchange(held_, {}));
  if (alive) Q_EMIT heldBytesReceived();
}

void Comm::toReceiver(const QByteArray& bytes) {
  if (bytes.isEmpty()) return;
  keepReceived(bytes);
  if (receiveNotify_) raise(DataWaiting);
}

// B Plus starts on the host's ENQ on the service's call and on a host's
// whose entry asks for it; elsewhere an ENQ is only a control.
void Comm::keepReceived(const QByteArray& bytes) {
  received_ += bytes;
  capture(bytes);
  if (terminalProfile().startsBPlus && bytes.contains(kEnq)) enqReceived_ = true;
}

// A line left waiting is read again once the program has caught up, from the
// event loop: the caller may be the handler of the data read last.
void Comm::resumeLine() {
  if (!lineWaits_ || std::exchange(resumeQueued_, true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        resumeQueued_ = false;
        if (lineWaits_) onLineReadyRead();
      },
      Qt::QueuedConnection);
}

void Comm::raiseIfDataWaits() {
  if (receiveNotify_ && !received_.isEmpty()) raise(DataWaiting);
}

void Comm::onModemLinesChanged() {
  qCDebug(lcLine) << "modem lines: CTS" << ClearToSend() << "DCD" << CarrierDetect();
  const QPointer<Comm> alive(this);
  if (ClearToSend() != lastCts_) {
    lastCts_ = !lastCts_;
    raise(ClearToSendChanged);
    if (!alive) return;
  }
  if (CarrierDetect() != lastDcd_) {
    lastDcd_ = !lastDcd_;
    if (!lastDcd_ && escape_.running()) {
      endEscape(true);
      if (!alive) return;
    }
    if (!lastDcd_) {
      flushCapture();
      serviceCall_ = false;
    }
    followCallText();
    if (!lastDcd_ && lineTransferring()) active_->lineGone(LineTransfer::Loss::CarrierLost);
    if (!lastDcd_) releaseHeld();
    if (!lastDcd_) terminal_->callEnded();
    if (!alive) return;
    raise(CarrierChanged);
  }
}

void Comm::StartBPlusReceive(const QString& downloadFolder) { startBPlus(downloadFolder, QString()); }

void Comm::StartBPlusSend(const QString& chosenFile) { startBPlus(QString(), chosenFile); }

QString Comm::XferSource() const { return bplus_ ? bplus_->fileName() : xferSource_; }

QString Comm::TransferProblem() const { return bplus_ ? bplus_->fileProblem() : QString(); }

std::optional<bplus::Failed> Comm::TransferFailure() const {
  return bplus_ ? bplus_->failure() : std::nullopt;
}

void Comm::startBPlus(const QString& downloadFolder, const QString& chosenUpload) {
  if (lineTransferring()) return;
  if (bplus_) xferSource_ = bplus_->fileName();
  bplus_ = std::make_unique<BPlusRun>(BPlusRun::Setup{.folder = downloadFolder, .chosenUpload = chosenUpload},
                                      clock_, [this](const QByteArray& bytes) { write(bytes); });
  giveLineTo(*bplus_, [this](LineTransfer::End end) { onBPlusFinished(end == LineTransfer::End::Done); });
  // Whatever waits unread came before the host opened the transfer.
  transferStatus_ = TransferRunning;
  const QPointer<Comm> alive(this);
  raise(TransferChanged);
  if (alive && bplus_) bplus_->start();
}

// Host output that came with the end is told of after it, as any received data.
void Comm::onBPlusFinished(bool ok) {
  transferStatus_ = ok ? TransferEnded : TransferFailed;
  const QPointer<Comm> alive(this);
  raise(TransferChanged);
  if (alive) raiseIfDataWaits();
}

// The line is the transfer's from now until it ends, and read as fast as it takes the bytes.
void Comm::giveLineTo(LineTransfer& transfer, std::function<void(LineTransfer::End)> ended) {
  releaseHeld();
  active_ = &transfer;
  connect(&transfer, &LineTransfer::progress, this, &Comm::transferProgress);
  connect(&transfer, &LineTransfer::afterEnd, this, &Comm::keepReceived);
  connect(&transfer, &LineTransfer::roomMade, this, &Comm::resumeLine);
  connect(&transfer, &LineTransfer::finished, this, [this, ended = std::move(ended)](LineTransfer::End end) {
    active_ = nullptr;
    zmodem_.reset();
    if (Line* line = openLine()) line->setStreaming(false);
    resumeLine();
    ended(end);
  });
  if (Line* line = openLine()) line->setStreaming(true);
  resumeLine();
}

void Comm::StartFileTransfer(const FileTransferJob& job) {
  if (lineTransferring()) return;
  // The last run may be the sender of the signal whose handler starts this one.
  if (lrzsz_) lrzsz_.release()->deleteLater();
  lrzsz_ = std::make_unique<LrzszRun>(
      job, clock_,
      LrzszLine{.write = [this](const QByteArray& bytes) { write(bytes); },
                .waitingToSend = [this] { return openLine() ? line_->waitingToSend() : 0; },
                .bytesPerSecond = std::max(parameters_.speed / bitsPerCharacter(parameters_), 1),
                .hostText = callText_.encoding});
  // Host output that came with the end is told of after it, as any received data.
  giveLineTo(*lrzsz_, [this](LineTransfer::End) {
    const QPointer<Comm> alive(this);
    Q_EMIT fileTransferEnded(lrzsz_->outcome());
    if (alive) raiseIfDataWaits();
  });
  Q_EMIT fileTransferStarted(job);
  lrzsz_->start();
}

bool Comm::FileTransferRunning() const { return lrzsz_ && lrzsz_->running(); }

void Comm::CancelFileTransfer() {
  if (FileTransferRunning()) lrzsz_->cancel();
}

void Comm::typedOnScreen(const QByteArray& bytes) {
  if (terminalMode_ == KeysHeld || textHeldBack()) return;
  SendBytes(bytes);
  Q_EMIT userTyped(bytes);
}

void Comm::reportedOnScreen(const QByteArray& bytes) {
  if (terminalMode_ == KeysHeld || textHeldBack()) return;
  SendBytes(bytes);
}

void Comm::PasteText(const QString& text) {
  if (view_) view_->paste(text);
}

void Comm::onLineLost(const QString& reason) {
  qCDebug(lcLine) << "line lost:" << reason;
  ClosePort();
  Q_EMIT portLost(reason);
}

void Comm::raise(int code) {
  const QPointer<Comm> alive(this);
  const int outer = commEvent_;
  const bool nested = raising_ > 0;
  ++raising_;
  commEvent_ = code;
  Q_EMIT commEvent();
  if (!alive) return;
  --raising_;
  // A handler that waited in a nested event loop still reads its own code afterwards.
  if (nested) commEvent_ = outer;
}

void Comm::hangUpByEscape() {
  Line* line = openLine();
  if (!line || escape_.running()) return;
  applyEscape(escape_.start(clock_.elapsedMs(), lineQuietAt_, CarrierDetect()));
}

void Comm::applyEscape(const HayesEscape::Step& step) {
  Line* line = openLine();
  if (!line) {
    if (escape_.running()) endEscape(false);
    return;
  }
  if (!step.write.isEmpty()) {
    line->write(step.write);
    lineQuietAt_ = std::max(lineQuietAt_, clock_.elapsedMs()) + lineMs(step.write.size(), parameters_);
  }
  if (step.outcome) {
    escapeTimer_.stop();
    Q_EMIT hangUpEnded(*step.outcome == HayesEscape::Outcome::OnHook);
    return;
  }
  escapeTimer_.startAt(escape_.nextDeadline());
}

void Comm::endEscape(bool onHook) {
  escape_ = HayesEscape();
  escapeTimer_.stop();
  Q_EMIT hangUpEnded(onHook);
}

// --- the screen ---

QWidget* Comm::view() const { return view_; }

QColor Comm::paletteColour(int index) { return textPaletteColour(index); }

void Comm::applyLook() {
  if (view_) view_->setColours(textColour_, backColour_);
}

void Comm::applyFont() {
  if (view_) view_->setTerminalFont(fontName_, fontSize_);
}

void Comm::applyGrid() {
  showAll();
  terminal_->resize(rows_, columns_);
  gridShown_ = {};
  followGrid();
}

void Comm::setGrid(int rows, int columns) {
  if (rows < 1 || columns < 1 || (rows == rows_ && columns == columns_)) return;
  rows_ = rows;
  columns_ = columns;
  applyGrid();
}

void Comm::setTextColour(int paletteIndex) {
  if (!paletteColour(paletteIndex).isValid()) return;
  textColour_ = paletteIndex;
  applyLook();
}

void Comm::setBackColour(int paletteIndex) {
  if (!paletteColour(paletteIndex).isValid()) return;
  backColour_ = paletteIndex;
  applyLook();
}

void Comm::setFontName(const QString& face) {
  if (face.isEmpty()) return;
  fontName_ = face;
  applyFont();
}

void Comm::setFontSize(double points) {
  if (!(points > 0)) return;
  fontSize_ = points;
  applyFont();
}

void Comm::setRows(int rows) {
  if (rows < 1) return;
  rows_ = rows;
  applyGrid();
}

void Comm::setColumns(int columns) {
  if (columns < 1) return;
  columns_ = columns;
  applyGrid();
}

QSize Comm::cellSize() const { return terminalCell(fontName_, fontSize_).size; }

QSize Comm::gridFrame() const { return view_ ? view_->gridFrame() : QSize(); }

void Comm::setFitToGrid(bool on) {
  fitToGrid_ = on;
  if (view_) view_->setFitToGrid(on);
}

void Comm::ClearScreen() {
  showAll();
  terminal_->clearScreen();
  if (view_) {
    view_->clearSelection();
    view_->screenChanged();
  }
}

void Comm::RedrawScreen() {
  if (view_) view_->update();
}

void Comm::DisplayText(const QString& text) {
  if (text.isEmpty()) return;
  if (displayed_ > 0) {
    display_.remove(0, displayed_);
    displayed_ = 0;
  }
  display_ += text;
  if (!sliceQueued_) showSlice();
}

void Comm::showSlice() {
  sliceQueued_ = false;
  qsizetype length = std::min(kDisplaySlice, display_.size() - displayed_);
  // A surrogate pair stays in one slice.
  if (length > 0 && displayed_ + length < display_.size() &&
      display_.at(displayed_ + length - 1).isHighSurrogate())
    ++length;
  terminal_->feed(QStringView(display_).mid(displayed_, length));
  displayed_ += length;
  followTerminal();
  if (displayed_ == display_.size()) {
    display_.clear();
    displayed_ = 0;
  } else {
    sliceQueued_ = true;
    QTimer::singleShot(0, this, &Comm::showSlice);
  }
  if (view_) view_->screenChanged();
  resumeLine();
}

// What the screen operations act on comes after all the text already given.
void Comm::showAll() {
  if (displayed_ < display_.size()) {
    terminal_->feed(QStringView(display_).mid(displayed_));
    followTerminal();
  }
  display_.clear();
  displayed_ = 0;
  resumeLine();
}

int Comm::SelectionLength() const { return view_ ? view_->selectionLength() : 0; }

QString Comm::SelectedText() const { return view_ ? view_->selectedText() : QString(); }
