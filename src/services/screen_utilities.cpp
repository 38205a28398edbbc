#include "services/screen_utilities.h"

#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "services/help_viewer.h"
#include "terminal/comm.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

QStringList manualFallbackFolders() {
  return {QStringLiteral(QUORRIN_HELP_INSTALL_DIR), QStringLiteral(QUORRIN_HELP_SOURCE_DIR)};
}

QString ScreenUtilities::manualPath(const QString& folder) {
  return QDir(folder).filePath(QStringLiteral("quorrin23.html"));
}

QString ScreenUtilities::findManual() const {
  for (const QString& folder : QStringList{p_.programDir} + p_.manualFallbacks) {
    const QString manual = manualPath(folder);
    if (QFileInfo(manual).isFile()) return manual;
  }
  return {};
}

void ScreenUtilities::clearScreen() {
  const Dialogs::Answer answer = p_.dialogs.message(
      p_.window, Dialogs::Icon::Question, QStringLiteral("通信画面の消去"),
      QStringLiteral("表示されている通信画面を\n消去してもよろしいですか"), Dialogs::Buttons::YesNo);
  if (answer == Dialogs::Answer::Yes) p_.comm.ClearScreen();
}

void ScreenUtilities::copySelection() {
  const int length = p_.comm.SelectionLength();
  if (length == 0) {
    p_.dialogs.message(p_.window, Dialogs::Icon::Critical, QStringLiteral("ｸﾘｯﾌﾟﾎﾞｰﾄﾞCOPY"),
                       QStringLiteral("画面から文字列を選択して下さい。"), Dialogs::Buttons::Ok);
    return;
  }
  QGuiApplication::clipboard()->setText(p_.comm.SelectedText().left(length));
}

void reportEditorNotStarted(Dialogs& dialogs, QWidget* parent, const QString& title) {
  dialogs.message(parent, Dialogs::Icon::Exclamation, title,
                  QStringLiteral("テキストエディタを起動できませんでした。\n"
                                 "使うエディタのコマンドを環境変数 QUORRIN_EDITOR に指定してください。"),
                  Dialogs::Buttons::Ok);
}

void ScreenUtilities::openMemo() {
  if (!p_.desktop.openTextEditor(QString()))
    reportEditorNotStarted(p_.dialogs, p_.window, QStringLiteral("メモ帳"));
}

void ScreenUtilities::openManual() {
  const QString manual = findManual();
  if (manual.isEmpty()) {
    p_.dialogs.message(p_.window, Dialogs::Icon::Exclamation, QStringLiteral("ﾍﾙﾌﾟ"),
                       QStringLiteral("ヘルプファイルが見つかりません。\n"
                                      "マニュアルを次の場所に置いてください。\n%1")
                           .arg(QDir::toNativeSeparators(manualPath(p_.programDir))),
                       Dialogs::Buttons::Ok);
    return;
  }
  const QString shown = QDir::toNativeSeparators(manual);
  if (!p_.help.show(manual)) {
    p_.dialogs.message(p_.window, Dialogs::Icon::Exclamation, QStringLiteral("ﾍﾙﾌﾟ"),
                       QStringLiteral("ヘルプファイル %1 を開けませんでした。").arg(shown),
                       Dialogs::Buttons::Ok);
  }
}
