#include "directory/entry_dialog.h"

#include "directory/dial_text.h"
#include "directory/trial_pane.h"
#include "directory/trial_text.h"
#include "login/login_replay.h"
#include "login/login_trial.h"
#include "platform/dialogs.h"
#include "platform/secret_store.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

// What the secret column and the send column show for a step that sends a secret.
const QString kSecretMark = QStringLiteral("(秘密)");

// The kinds in the order the list offers them; the last is SSH.
const NetTarget::Telnet kKinds[] = {NetTarget::Telnet::Auto, NetTarget::Telnet::On, NetTarget::Telnet::Off};
// The three kinds above take rows 0 to 2 of the list, so SSH is row 3. It has no place in kKinds:
// indexing the array with it would run past the end.
constexpr int kSshKind = std::size(kKinds);

// The encodings offered after "標準", the kind's own.
const TextEncoding kEncodings[] = {TextEncoding::Cp932, TextEncoding::Utf8, TextEncoding::EucJp};

// What follows a line that went by itself, in the order the list offers it.
constexpr std::pair<DirectoryEntry::Reconnect, const char*> kReconnectChoices[] = {
    {DirectoryEntry::Reconnect::Off, "そのまま"},
    {DirectoryEntry::Reconnect::Ask, "かけ直すかたずねる"},
    {DirectoryEntry::Reconnect::Automatic, "自動でかけ直してログインする"},
};

QPushButton* button(const QString& name, const QString& caption, QWidget* parent) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  // Keeps Enter in a field from pressing one of the step buttons instead of "OK".
  b->setAutoDefault(false);
  return b;
}

QTableWidgetItem* cell(const QString& text, bool editable) {
  auto* item = new QTableWidgetItem(text);
  // New table items are editable by default, so the flag has to be taken away.
  if (!editable) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  return item;
}

}  // namespace

EntryDialog::EntryDialog(const DirectoryEntry& entry, const QString& title, Take take, Dialogs& dialogs,
                         SecretStore& secrets, QString logFolder, QWidget* parent)
    : QDialog(parent),
      take_(std::move(take)),
      dialogs_(dialogs),
      secrets_(secrets),
      logFolder_(std::move(logFolder)),
      fast_(entry.target.fast),
      keepAlive_(entry.target.keepAlive),
      keyPrefix_(newSecretKeyPrefix()),
      unknownOptions_(entry.unknownOptions),
      refusals_(entry.refusals),
      refusalsShown_(refusalTextsOf(entry)),
      steps_(entry.steps) {
  setObjectName(QStringLiteral("DirectoryEntry"));
  setWindowTitle(title);

  name_ = new QLineEdit(entry.name, this);
  name_->setObjectName(QStringLiteral("name"));
  number_ = new QLineEdit(entry.number, this);
  number_->setObjectName(QStringLiteral("number"));
  number_->setPlaceholderText(QStringLiteral("なくてもかまいません"));
  NetTarget shown = entry.target;
  shown.ssh = false;
  address_ = new QLineEdit(entry.target.host.isEmpty() ? QString() : formatAddress(shown), this);
  address_->setObjectName(QStringLiteral("address"));
  address_->setPlaceholderText(QStringLiteral("host:port"));
  kind_ = new QComboBox(this);
  kind_->setObjectName(QStringLiteral("kind"));
  for (NetTarget::Telnet kind : kKinds) {
    kind_->addItem(telnetKindText(kind));
    if (!entry.target.ssh && kind == entry.target.telnet) kind_->setCurrentIndex(kind_->count() - 1);
  }
  kind_->addItem(QStringLiteral("ssh"));
  if (entry.target.ssh) kind_->setCurrentIndex(kSshKind);
  user_ = new QLineEdit(entry.target.user, this);
  user_->setObjectName(QStringLiteral("user"));
  user_->setPlaceholderText(QStringLiteral("なければ、このコンピューターのユーザー名"));
  terminalType_ = new QLineEdit(entry.target.terminalType, this);
  terminalType_->setObjectName(QStringLiteral("terminalType"));
  terminalType_->setPlaceholderText(NetTarget::kDefaultTerminalType);
  encoding_ = new QComboBox(this);
  encoding_->setObjectName(QStringLiteral("encoding"));
  encoding_->addItem(QStringLiteral("標準（ssh は UTF-8、ほかは シフトJIS）"));
  for (TextEncoding encoding : kEncodings) {
    encoding_->addItem(textEncodingName(encoding).toUpper());
    if (entry.target.encoding == encoding) encoding_->setCurrentIndex(encoding_->count() - 1);
  }
  ambiguousWide_ =
      new QCheckBox(QStringLiteral("幅のあいまいな文字（ギリシャ文字、罫線など）を 2 桁で表示(&W)"), this);
  ambiguousWide_->setObjectName(QStringLiteral("ambiguousWide"));
  ambiguousWide_->setChecked(entry.target.ambiguousWide);
  backspaceBs_ =
      new QCheckBox(QStringLiteral("Backspace キーで ^H (BS) を送る（標準は ^? (DEL)）(&B)"), this);
  backspaceBs_->setObjectName(QStringLiteral("backspaceBs"));
  backspaceBs_->setChecked(!entry.target.backspaceSendsDelete);
  bplus_ = new QCheckBox(QStringLiteral("ホストの ENQ で B Plus の転送を始める(&Q)"), this);
  bplus_->setObjectName(QStringLiteral("bplus"));
  bplus_->setChecked(entry.target.bplus);
  reconnect_ = new QComboBox(this);
  reconnect_->setObjectName(QStringLiteral("reconnect"));
  for (const auto& [choice, text] : kReconnectChoices) {
    reconnect_->addItem(QString::fromUtf8(text));
    if (choice == entry.reconnect) reconnect_->setCurrentIndex(reconnect_->count() - 1);
  }
  connect(kind_, &QComboBox::currentIndexChanged, this, &EntryDialog::showKind);
  showKind();

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("名前(&N):"), name_);
  form->addRow(QStringLiteral("番号(&U):"), number_);
  form->addRow(QStringLiteral("接続先(&H):"), address_);
  form->addRow(QStringLiteral("種類(&K):"), kind_);
  form->addRow(QStringLiteral("ユーザー名(&S):"), user_);
  form->addRow(QStringLiteral("端末の種類(&T):"), terminalType_);
  form->addRow(QStringLiteral("文字コード(&O):"), encoding_);
  form->addRow(QString(), ambiguousWide_);
  form->addRow(QString(), backspaceBs_);
  form->addRow(QString(), bplus_);
  form->addRow(QStringLiteral("回線が切れたら(&E):"), reconnect_);
  if (!unknownOptions_.isEmpty()) {
    // Read only, but in the Tab order, so a screen reader reaches what is wrong.
    unknownOptionsField_ = new QLineEdit(unknownOptionsWritten(entry), this);
    unknownOptionsField_->setObjectName(QStringLiteral("unknownOptions"));
    unknownOptionsField_->setReadOnly(true);
    unknownOptionsField_->setToolTip(
        QStringLiteral("このプログラムにはわからないオプションです。"
                       "あるあいだは、かけても NO CARRIER になります。"));
    QPushButton* drop = button(QStringLiteral("dropUnknownOptions"), QStringLiteral("取り除く(&X)"), this);
    connect(drop, &QPushButton::clicked, this, [this, drop] {
      unknownOptions_.clear();
      unknownOptionsField_->clear();
      unknownOptionsField_->setPlaceholderText(QStringLiteral("OK で取り除きます"));
      drop->setEnabled(false);
    });
    auto* row = new QHBoxLayout;
    row->addWidget(unknownOptionsField_, 1);
    row->addWidget(drop);
    auto* label = new QLabel(QStringLiteral("わからないオプション:"), this);
    label->setBuddy(unknownOptionsField_);
    form->addRow(label, row);
  }

  table_ = new QTableWidget(0, Columns, this);
  table_->setObjectName(QStringLiteral("steps"));
  table_->setHorizontalHeaderLabels({QStringLiteral("待つ文字"), QStringLiteral("送る文字"),
                                     QStringLiteral("秘密"), QStringLiteral("制限(秒)"),
                                     QStringLiteral("失敗の文字")});
  // The texts' columns share what the dialog's width leaves, and widen with it.
  QHeaderView* header = table_->horizontalHeader();
  for (const Column column : {WaitFor, Send, Failure})
    header->setSectionResizeMode(column, QHeaderView::Stretch);
  for (const Column column : {Secret, Limit})
    header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  table_->setWordWrap(false);
  table_->verticalHeader()->setVisible(false);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setTabKeyNavigation(false);
  connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (!showing_ && item->column() == Secret) markSecret(item->row(), item->checkState() == Qt::Checked);
  });
  connect(table_, &QTableWidget::currentCellChanged, this, &EntryDialog::showStepButtons);
  auto* stepsLabel = new QLabel(QStringLiteral("ログインの手順(&L):"), this);
  stepsLabel->setBuddy(table_);

  QPushButton* add = button(QStringLiteral("addStep"), QStringLiteral("手順の追加(&A)"), this);
  QPushButton* remove = button(QStringLiteral("removeStep"), QStringLiteral("手順の削除(&D)"), this);
  QPushButton* up = button(QStringLiteral("stepUp"), QStringLiteral("上へ(&P)"), this);
  QPushButton* down = button(QStringLiteral("stepDown"), QStringLiteral("下へ(&W)"), this);
  QPushButton* tryIt = button(QStringLiteral("tryLogin"), QStringLiteral("試す(&R)"), this);
  tryIt->setToolTip(QStringLiteral(
      "通信ログに残っている、この接続先への最後の接続に、電話をかけずに手順を当てはめてみます"));
  changeSecret_ = button(QStringLiteral("changeSecret"), QStringLiteral("パスワードの変更(&C)..."), this);
  connect(add, &QPushButton::clicked, this, &EntryDialog::addStep);
  connect(tryIt, &QPushButton::clicked, this, &EntryDialog::runTrial);
  connect(remove, &QPushButton::clicked, this, &EntryDialog::removeStep);
  connect(up, &QPushButton::clicked, this, [this] { moveStep(-1); });
  connect(down, &QPushButton::clicked, this, [this] { moveStep(1); });
  connect(changeSecret_, &QPushButton::clicked, this, &EntryDialog::changeSecret);
  auto* stepButtons = new QHBoxLayout;
  for (QPushButton* b : {add, remove, up, down, tryIt}) stepButtons->addWidget(b);
  stepButtons->addStretch();
  stepButtons->addWidget(changeSecret_);

  trial_ = new TrialPane(this);
  trial_->hide();
  connect(trial_, &TrialPane::stepChosen, this, [this](int step) {
    if (step < 0 || step >= table_->rowCount()) return;
    table_->setCurrentCell(step, WaitFor);
    table_->setFocus();
  });

  refusalsField_ = new QPlainTextEdit(refusalsShown_.join(u'\n'), this);
  refusalsField_->setObjectName(QStringLiteral("refusals"));
  refusalsField_->setTabChangesFocus(true);
  refusalsField_->setLineWrapMode(QPlainTextEdit::NoWrap);
  refusalsField_->setToolTip(
      QStringLiteral("ホストがログインを断るときの文字を、1 行に 1 つ。"
                     "どの手順を待つあいだでも、来たらログインを止めます。"));
  refusalsField_->setFixedHeight(refusalsField_->fontMetrics().lineSpacing() * 4 +
                                 2 * refusalsField_->frameWidth() +
                                 static_cast<int>(2 * refusalsField_->document()->documentMargin()));
  auto* refusalsLabel =
      new QLabel(QStringLiteral("ログイン拒否の文字(&J)（1 行に 1 つ、どの手順でも来たら止めます）:"), this);
  refusalsLabel->setBuddy(refusalsField_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(QStringLiteral("buttons"));
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
  connect(buttons, &QDialogButtonBox::accepted, this, &EntryDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &EntryDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(stepsLabel);
  layout->addWidget(table_, 1);
  layout->addLayout(stepButtons);
  layout->addWidget(trial_, 1);
  layout->addWidget(refusalsLabel);
  layout->addWidget(refusalsField_);
  layout->addWidget(buttons);

  showSteps(-1);
  setSizeGripEnabled(true);
  fitSize();
  name_->setFocus();
}

// Never fewer than kLeastRows steps in sight, and at the start kShownRows
// where the screen has the room; more as the user makes the dialog larger.
void EntryDialog::fitSize() {
  constexpr int kLeastRows = 3;
  constexpr int kShownRows = 8;
  const int row = table_->verticalHeader()->defaultSectionSize();
  const int frame = table_->horizontalHeader()->sizeHint().height() + 2 * table_->frameWidth();
  table_->setMinimumHeight(frame + kLeastRows * row);
  QSize size(760, minimumSizeHint().height() + (kShownRows - kLeastRows) * row);
  if (const QScreen* shown = screen()) size = size.boundedTo(shown->availableGeometry().size() * 9 / 10);
  resize(size.expandedTo(minimumSizeHint()));
}

void EntryDialog::showSteps(int current) {
  showing_ = true;
  table_->setRowCount(static_cast<int>(steps_.size()));
  for (int row = 0; row < steps_.size(); ++row) {
    const LoginStep& step = steps_.at(row);
    table_->setItem(row, WaitFor, cell(step.waitFor, true));
    table_->setItem(row, Send, step.isSecret() ? cell(kHiddenSend, false) : cell(step.send, true));
    QTableWidgetItem* secret = cell(step.isSecret() ? kSecretMark : QString(), false);
    secret->setFlags(secret->flags() | Qt::ItemIsUserCheckable);
    secret->setCheckState(step.isSecret() ? Qt::Checked : Qt::Unchecked);
    table_->setItem(row, Secret, secret);
    table_->setItem(row, Limit, cell(QString::number(step.limitMs / 1000), true));
    table_->setItem(row, Failure, cell(step.failureText, true));
  }
  if (current >= 0 && current < table_->rowCount()) table_->setCurrentCell(current, WaitFor);
  showing_ = false;
  showStepButtons();
}

// A secret is changed where there is a store to keep it; without one the
// login asks for it each time anyway.
void EntryDialog::showStepButtons() {
  const int row = table_->currentRow();
  const bool storeUp = secrets_.available();
  changeSecret_->setEnabled(storeUp && row >= 0 && row < steps_.size() && steps_.at(row).isSecret());
  changeSecret_->setToolTip(
      storeUp ? QStringLiteral("選んだ手順のパスワードを、見せずに入れ替えます")
              : QStringLiteral("このデスクトップではパスワードの保存機能（鍵束）が使えないため、"
                               "パスワードはログインのたびにたずねます"));
}

QString EntryDialog::newSecretKey() { return keyPrefix_ + u'-' + QString::number(++secretsMade_); }

// A line that becomes a secret leaves the table and waits for "OK" to reach
// the store; a secret that stops being one is not shown, so its line starts empty.
void EntryDialog::markSecret(int row, bool secret) {
  readSteps();
  LoginStep& step = steps_[row];
  if (secret == step.isSecret()) return;
  if (secret) {
    step.secretKey = newSecretKey();
    newSecrets_.insert(step.secretKey, step.send);
  } else {
    newSecrets_.remove(step.secretKey);
    step.secretKey.clear();
  }
  step.send.clear();
  showSteps(row);
}

// The new secret gets a key of its own: the old one stays in the store,
// for the file that names it, until the file no longer does.
void EntryDialog::changeSecret() {
  const int row = table_->currentRow();
  if (row < 0 || row >= steps_.size() || !steps_.at(row).isSecret()) return;
  readSteps();
  const std::optional<Dialogs::SecretAnswer> answer = dialogs_.askSecret(
      this, {.title = windowTitle(),
             .text = QStringLiteral("手順 %1 の「%2」に答える新しいパスワードを入力してください。")
                         .arg(row + 1)
                         .arg(steps_.at(row).waitFor),
             .keep = Dialogs::SecretRequest::Keep::Always});
  if (!answer) return;
  LoginStep& step = steps_[row];
  newSecrets_.remove(step.secretKey);
  step.secretKey = newSecretKey();
  newSecrets_.insert(step.secretKey, answer->secret);
  showSteps(row);
}

// Before the file names them, so a saved entry never refers to a secret the
// store was not asked to keep; one it would not keep is asked for at the login.
QStringList EntryDialog::keepNewSecrets() {
  bool allKept = true;
  QStringList written;
  for (const LoginStep& step : steps_) {
    const auto it = newSecrets_.constFind(step.secretKey);
    if (it == newSecrets_.cend()) continue;
    const bool kept = secrets_.available() && secrets_.write(it.key(), it.value());
    if (kept) written.append(it.key());
    allKept = kept && allKept;
  }
  if (!allKept) {
    dialogs_.message(this, Dialogs::Icon::Information, windowTitle(),
                     QStringLiteral("デスクトップのパスワード保存機能に保存できなかった秘密があります。\n"
                                    "その手順では、ログインのたびに入力をたずねます。"),
                     Dialogs::Buttons::Ok);
  }
  return written;
}

// One text a line, as typed; a blank line is none.
QStringList EntryDialog::refusalLines() const {
  QStringList lines = refusalsField_->toPlainText().split(u'\n');
  lines.removeAll(QString());
  return lines;
}

// The table's texts back into the steps; a limit that is no whole number of
// seconds becomes 0, which the directory refuses with the limits it allows.
void EntryDialog::readSteps() {
  for (int row = 0; row < steps_.size(); ++row) {
    LoginStep& step = steps_[row];
    step.waitFor = table_->item(row, WaitFor)->text();
    if (!step.isSecret()) step.send = table_->item(row, Send)->text();
    bool ok = false;
    // Empty text or "1.5" leaves `ok` false.
    const int seconds = table_->item(row, Limit)->text().trimmed().toInt(&ok);
    // Whole seconds are shown: a limit that was not edited keeps its milliseconds.
    if (!ok || seconds < 0) {
      step.limitMs = 0;
    } else if (seconds != step.limitMs / 1000) {
      // Guards the multiplication: 2147483 seconds still fit an int as milliseconds, 2147484 would
      // overflow and become 0 instead.
      step.limitMs = seconds > std::numeric_limits<int>::max() / 1000 ? 0 : seconds * 1000;
    }
    step.failureText = table_->item(row, Failure)->text();
  }
}

// The user name is SSH's alone; a raw call tells the host no terminal type.
void EntryDialog::showKind() {
  const bool ssh = kind_->currentIndex() == kSshKind;
  user_->setEnabled(ssh);
  terminalType_->setEnabled(ssh || kKinds[std::max(0, kind_->currentIndex())] != NetTarget::Telnet::Off);
}

DirectoryEntry EntryDialog::entry() {
  readSteps();
  DirectoryEntry entry;
  entry.name = name_->text().trimmed();
  entry.number = number_->text().trimmed();
  const QString address = address_->text().trimmed();
  const bool ssh = kind_->currentIndex() == kSshKind;
  // An address that does not parse is handed on as it was typed, for the
  // directory to refuse with its own words.
  if (const std::optional<NetTarget> target = parseHostPort(address)) {
    entry.target = *target;
  } else {
    entry.target.host = address;
  }
  if (ssh) {
    entry.target.ssh = true;
    // An SSH host's port is 22 unless written.
    if (const std::optional<NetTarget> target = parseSshAddress(QStringLiteral("ssh://") + address))
      entry.target.port = target->port;
    entry.target.user = user_->text().trimmed();
  } else {
    entry.target.telnet = kKinds[std::max(0, kind_->currentIndex())];
  }
  if (terminalType_->isEnabled()) entry.target.terminalType = terminalType_->text().trimmed();
  if (encoding_->currentIndex() > 0) entry.target.encoding = kEncodings[encoding_->currentIndex() - 1];
  entry.target.ambiguousWide = ambiguousWide_->isChecked();
  entry.target.backspaceSendsDelete = !backspaceBs_->isChecked();
  entry.target.bplus = bplus_->isChecked();
  entry.reconnect = kReconnectChoices[std::max(0, reconnect_->currentIndex())].first;
  entry.target.fast = fast_;
  entry.target.keepAlive = keepAlive_;
  entry.steps = steps_;
  entry.unknownOptions = unknownOptions_;
  // Left as shown, the entry keeps what it had; the usual texts are the program's, not the entry's.
  const QStringList refusals = refusalLines();
  if (refusals == refusalsShown_) {
    entry.refusals = refusals_;
  } else if (refusals != usualRefusalTexts()) {
    entry.refusals = refusals;
  }
  return entry;
}

void EntryDialog::accept() {
  QString why = QStringLiteral("接続先をホスト名:ポート番号の形で入力してください。");
  if (!address_->text().trimmed().isEmpty()) {
    const DirectoryEntry taken = entry();
    const QStringList written = keepNewSecrets();
    why = take_(taken);
    // Not saved, the file does not name them: they leave the store again.
    if (!why.isEmpty()) {
      for (const QString& key : written) secrets_.remove(key);
    }
  }
  if (!why.isEmpty()) {
    dialogs_.message(this, Dialogs::Icon::Exclamation, windowTitle(), why, Dialogs::Buttons::Ok);
    return;
  }
  QDialog::accept();
}

// The entry as the fields hold it, checked as "OK" checks it: a step the
// file could not hold is not tried either.
void EntryDialog::runTrial() {
  const DirectoryEntry tried = entry();
  const bool first = trial_->isHidden();
  if (QString why = Directory().add(tried); !why.isEmpty()) {
    trial_->showProblem(why);
  } else {
    trial_->showTrial(tryLogin(logFolder_, tried), tried);
  }
  // The pane takes room of its own the first time, where the screen has it.
  if (first) {
    QSize size(width(), height() + trial_->sizeHint().height());
    if (const QScreen* shown = screen()) size = size.boundedTo(shown->availableGeometry().size() * 9 / 10);
    resize(size.expandedTo(minimumSizeHint()));
  }
}

void EntryDialog::addStep() {
  readSteps();
  // Inserts below the current row, so with row 1 current the new step becomes row 2; with none it
  // goes to the end.
  const int at = table_->currentRow() < 0 ? static_cast<int>(steps_.size()) : table_->currentRow() + 1;
  steps_.insert(at, LoginStep{});
  showSteps(at);
  table_->setFocus();
  table_->editItem(table_->item(at, WaitFor));
}

void EntryDialog::removeStep() {
  const int row = table_->currentRow();
  if (row < 0) return;
  // readSteps() pairs cells and steps by row number, so it must run while both still agree; after
  // the removal each later step would get its neighbour's text.
  readSteps();
  steps_.removeAt(row);
  // Deleting the last of three steps selects row 1; deleting the only one gives -1, no selection.
  showSteps(std::min(row, static_cast<int>(steps_.size()) - 1));
}

void EntryDialog::moveStep(int by) {
  const int row = table_->currentRow();
  const int to = row + by;
  // The test of `row` is needed as well: with no current row, moving down gives 0 for `to`, which
  // the range test alone would let through.
  if (row < 0 || to < 0 || to >= steps_.size()) return;
  // Before the swap, or the cells would write the texts back in the old order.
  readSteps();
  steps_.swapItemsAt(row, to);
  showSteps(to);
}
