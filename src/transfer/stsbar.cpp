#include "transfer/stsbar.h"

#include "core/clock.h"
#include "core/cp932.h"
#include "core/regular_file.h"
#include "platform/dialogs.h"
#include "platform/window_placement.h"
#include "terminal/comm.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>

#include <utility>

namespace {

constexpr int kTickMs = 500;

// The layout in twips: the scale and the bar across the top, the file's
// frame below on the left, the percentage and the button beside it.
constexpr int kWidth = 5400;
constexpr int kHeight = 2400;
constexpr int kRowHeight = 255;

const Qt::WindowFlags kNoCloseBox = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;

QLabel* label(const QString& name, const QString& text, QRect geometry, QWidget* parent,
              Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  l->setGeometry(geometry);
  l->setAlignment(alignment);
  return l;
}

QString uploadTitle() { return QStringLiteral("無手順送信"); }

QString unsendableText(const QString& fileName, const UploadPlan& plan) {
  const UploadPlan::Unsendable& unsendable = *plan.unsendable;
  QStringList codes;
  for (const char32_t c : unsendable.character.toUcs4())
    codes << QStringLiteral("U+%1").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0')).toUpper();
  const QString from =
      uploadEncodingName(plan.form == UploadPlan::Form::FromUtf8 ? TextEncoding::Utf8 : TextEncoding::Cp932);
  const QString to = uploadEncodingName(plan.target);
  return QStringLiteral(
             "「%1」は %2 のファイルとして%3 に変換して送るところですが、%4 行目の「%5」(%6) は"
             "%3 にない文字のため送れません。\n何も送信していません。")
      .arg(fileName, from, to)
      .arg(unsendable.line)
      .arg(unsendable.character, codes.join(QLatin1Char(' ')));
}

}  // namespace

Stsbar::Stsbar(Comm& comm, Dialogs& dialogs, std::unique_ptr<QIODevice> file, const QFileInfo& info,
               const UploadPlan& plan, UploadFeedback feedback, QWidget* parent)
    : QDialog(parent, kNoCloseBox),
      comm_(comm),
      dialogs_(dialogs),
      file_(std::move(file)),
      info_(info),
      plan_(plan),
      feedback_(std::move(feedback)),
      lines_(*file_, UploadLines::kDefaultChunk, plan.ends),
      progress_(info.size()) {
  setObjectName(QStringLiteral("Stsbar"));
  setWindowTitle(QStringLiteral("無手順送信中"));
  setModal(true);
  setFixedSize(twipsSize(kWidth, kHeight));
  build();
}

Stsbar::~Stsbar() = default;

void Stsbar::build() {
  label(QStringLiteral("Scale0"), QStringLiteral(" 0       "), twipsRect(120, 60, 900, kRowHeight), this);
  label(QStringLiteral("Scale50"), QStringLiteral("50"), twipsRect(2280, 60, 840, kRowHeight), this,
        Qt::AlignHCenter | Qt::AlignVCenter);
  label(QStringLiteral("Scale100"), QStringLiteral("100"), twipsRect(4380, 60, 900, kRowHeight), this,
        Qt::AlignRight | Qt::AlignVCenter);

  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
  ProgressBar1->setGeometry(twipsRect(120, 360, 5160, 300));

  auto* frame = new QGroupBox(QStringLiteral("ファイル情報"), this);
  frame->setObjectName(QStringLiteral("Frame1"));
  frame->setGeometry(twipsRect(120, 840, 3720, 1440));
  const QString size = QString::number(info_.size()) + QStringLiteral("Bytes");
  const QString date = QLocale::system().toString(info_.lastModified(), QLocale::ShortFormat);
  const struct {
    const char* caption;
    const char* name;
    QString value;
  } rows[] = {
      {"名前", "FileName", info_.fileName()},
      {"サイズ", "FileSize", size},
      {"更新日時", "FileDate", date},
  };
  int top = 330;
  for (const auto& row : rows) {
    label(QString(), QString::fromUtf8(row.caption), twipsRect(120, top, 900, kRowHeight), frame);
    label(QString::fromUtf8(row.name), row.value, twipsRect(1080, top, 2520, kRowHeight), frame);
    top += 360;
  }

  percent_ = label(QStringLiteral("Percent"), QString(), twipsRect(3960, 960, 1320, kRowHeight), this,
                   Qt::AlignHCenter | Qt::AlignVCenter);
  cancel_ = new QPushButton(QStringLiteral("キャンセル"), this);
  cancel_->setObjectName(QStringLiteral("Command1"));
  cancel_->setGeometry(twipsRect(3960, 1740, 1320, 420));
  connect(cancel_, &QPushButton::clicked, this, &Stsbar::finish);

  Timer1 = new ClockTimer(comm_.clock(), this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(kTickMs);
  connect(Timer1, &ClockTimer::timeout, this, &Stsbar::tick);
}

void Stsbar::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (started_) return;
  started_ = true;
  Timer1->start();
}

// Only キャンセル and the end of the file close the window.
void Stsbar::reject() {}

void Stsbar::tick() {
  const qint64 before = lines_.consumed();
  const std::optional<QByteArray> line = lines_.next();
  if (!line) {
    const bool failed = lines_.failed();
    finish();
    if (failed) {
      dialogs_.message(parentWidget(), Dialogs::Icon::Exclamation, uploadTitle(),
                       QStringLiteral("「%1」を読み込めなくなったため、送信を途中で終了しました。\n"
                                      "送信済みの %2 バイトは送信されたままです。")
                           .arg(info_.fileName())
                           .arg(progress_.sent()),
                       Dialogs::Buttons::Ok);
    }
    return;
  }
  const QByteArray bytes = plan_.lineForHost(*line, std::exchange(firstLine_, false));
  sendLine(bytes);
  // A file for the host counts each line as if it ended in CR LF; any other, its own bytes.
  progress_.addLine(bytes.size(), plan_.ends == LineEnds::Cr ? line->size() + 2 : lines_.consumed() - before);
  ProgressBar1->setValue(progress_.percent());
  feedback_.setPanel1(progress_.panelText());
  percent_->setText(progress_.labelText());
  if (const QString note = plan_.note(); !note.isEmpty() && feedback_.showNote)
    feedback_.showNote(note, progress_.percent());
}

// The file's bytes are what the host must get. Text goes through SendText like
// every other text; a line the code page cannot carry through a decode and an
// encode unchanged (a stray byte, an IBM extension character under its NEC
// code) goes out as the file holds it. For a host in another encoding the
// plan has already written the line in it.
void Stsbar::sendLine(const QByteArray& line) {
  if (plan_.target != TextEncoding::Cp932) return comm_.SendBytes(line + '\r');
  const QString text = Cp932Decoder().decode(line);
  bool ok = false;
  if (encodeCp932(text, &ok) == line && ok) {
    comm_.SendText(text + u'\r');
  } else {
    comm_.SendBytes(line + '\r');
  }
}

void Stsbar::finish() {
  Timer1->stop();
  file_->close();
  done(QDialog::Accepted);
  feedback_.setPanel1(QString());
  if (!plan_.note().isEmpty() && feedback_.hideNote) feedback_.hideNote();
}

void runTextUpload(const TextUploadParts& parts) {
  const Dialogs::FileRequest request{
      .title = QStringLiteral("ファイルを開く(無手順送信)"),
      .folder = parts.upFolder,
      .fileName = QStringLiteral("*.txt"),
      .filters = {QStringLiteral("ﾃｷｽﾄ文書 (*.txt)"), QStringLiteral("すべてのﾌｧｲﾙ (*)")},
  };
  const std::optional<QString> path = parts.dialogs.openFile(parts.parent, request);
  if (!path) return;
  const QFileInfo info(*path);
  // A name typed into the dialog that names nothing is the user's slip, not a failure to report.
  if (!info.exists()) return;
  auto file = std::make_unique<QFile>();
  if (const QString why = openRegularFile(*file, *path); !why.isEmpty()) {
    parts.dialogs.message(
        parts.parent, Dialogs::Icon::Exclamation, uploadTitle(),
        QStringLiteral("「%1」を開けませんでした。\n%2").arg(QDir::toNativeSeparators(*path), why),
        Dialogs::Buttons::Ok);
    return;
  }
  const UploadPlan plan = planUpload(*file, parts.comm.callText().encoding);
  if (plan.readFailed || !file->seek(0)) {
    parts.dialogs.message(parts.parent, Dialogs::Icon::Exclamation, uploadTitle(),
                          QStringLiteral("「%1」を読み込めませんでした。何も送信していません。\n%2")
                              .arg(QDir::toNativeSeparators(*path), file->errorString()),
                          Dialogs::Buttons::Ok);
    return;
  }
  if (plan.unsendable) {
    parts.dialogs.message(parts.parent, Dialogs::Icon::Exclamation, uploadTitle(),
                          unsendableText(info.fileName(), plan), Dialogs::Buttons::Ok);
    return;
  }
  // The main window may go away while the upload runs (the program is quitting) and take this one with it.
  const QPointer<Stsbar> window =
      new Stsbar(parts.comm, parts.dialogs, std::move(file), info, plan, parts.feedback, parts.parent);
  execCentred(*window);
  delete window;
}
