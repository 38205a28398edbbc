#include "core/settings.h"

#include <algorithm>

std::optional<int> SettingsList::itemCount() const {
  if (count.isEmpty()) return std::nullopt;
  int value = 0;
  for (const QChar c : count) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    value = value * 10 + (c.unicode() - u'0');
    if (value > kMaxItems) return std::nullopt;
  }
  return value;
}

QStringList SettingsList::used() const {
  const int n = itemCount().value_or(0);
  return QStringList(items.begin(), items.begin() + n);
}

void SettingsList::assign(const QStringList& values) {
  const int n = static_cast<int>(std::min<qsizetype>(values.size(), kMaxItems));
  count = QString::number(n);
  for (int i = 0; i < kMaxItems; ++i) items[i] = i < n ? values.at(i) : QString();
}

bool SettingsList::operator==(const SettingsList& other) const {
  return count == other.count && used() == other.used();
}

// A fresh installation: tone dialling at 57600 bit/s on COM1 through FENICS-ROAD3, white text on
// black in "ＭＳ ゴシック", every list empty, no account yet, and all automatic actions off with the
// log always kept (what the extension options' standard button chooses).
Settings Settings::defaults() {
  Settings s;
  s.DialType = QStringLiteral("ﾄｰﾝﾀﾞｲﾔﾙ");
  s.PortSettings = QStringLiteral("57600,n,8,1");
  s.AccessPoint = QStringLiteral("FENICS-LOAD3");
  s.ScreenBack = 0;
  s.ScreenFore = 15;
  s.ScreenFont = QStringLiteral("ＭＳ ゴシック");
  s.CommPort = 1;
  s.AutoDial = QStringLiteral("D_No");
  s.AutoGo = QStringLiteral("G_No");
  s.AutoMail = QStringLiteral("M_No");
  s.LogSave = QStringLiteral("L_No");
  return s;
}
