#include "services/screen_utilities.h"

#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "services/help_viewer.h"
#include "terminal/comm.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

QString ScreenUtilities::manualPath(const QString& programDir) {
  return QDir(programDir).filePath(QStringLiteral("quorrin23.html"));
}

void ScreenUtilities::clearScreen() {
  const Dialogs::Answer answer =
      p_.dialogs.message(p_.window, Dialogs::Icon::Question, QStringLiteral("通信画面の消去"),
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

void ScreenUtilities::openMemo() {
  if (p_.desktop.openTextEditor(QString())) return;
  p_.dialogs.message(p_.window, Dialogs::Icon::Exclamation, QStringLiteral("メモ帳"),
                     QStringLiteral("テキストエディタを起動できませんでした。\n"
                                    "使うエディタのコマンドを環境変数 QUORRIN_EDITOR に指定してください。"),
                     Dialogs::Buttons::Ok);
}

void ScreenUtilities::openManual() {
  const QString manual = manualPath(p_.programDir);
  const QString shown = QDir::toNativeSeparators(manual);
  if (!QFileInfo(manual).isFile()) {
    p_.dialogs.message(p_.window, Dialogs::Icon::Exclamation, QStringLiteral("ﾍﾙﾌﾟ"),
                       QStringLiteral("ヘルプファイルが見つかりません。\n"
                                      "マニュアルを次の場所に置いてください。\n%1")
                           .arg(shown),
                       Dialogs::Buttons::Ok);
    return;
  }
  if (!p_.help.show(manual)) {
    p_.dialogs.message(p_.window, Dialogs::Icon::Exclamation, QStringLiteral("ﾍﾙﾌﾟ"),
                       QStringLiteral("ヘルプファイル %1 を開けませんでした。").arg(shown), Dialogs::Buttons::Ok);
  }
}
