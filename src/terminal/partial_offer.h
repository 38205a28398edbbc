#pragma once

#include "core/zmodem_offer.h"

#include <QString>

#include <optional>

// What a ZMODEM sender said of the file a partial download ("name.part")
// came from, kept with the partial file itself as an extended attribute
// ("user.quorrin.zmodem-offer": the size in decimal, the time in seconds,
// then the name as sent, separated by one blank), so that it follows the
// file's data through renames and hard links. A later offer of the same
// name, size and time is the same file again: a resume is only ever tried
// then. On a file system without extended attributes nothing is kept, and
// such a partial file is never resumed.
bool recordOffer(const QString& path, const ZmodemOffer& offer);
std::optional<ZmodemOffer> recordedOffer(const QString& path);
void forgetOffer(const QString& path);

// The partial file of `folder` a download of `offer` can go on from: a
// regular file of its own named "*.part" whose record is the offer, with a
// size and a time, shorter than the whole and holding at least a kilobyte
// (rz goes on from the last whole kilobyte). The longest of them; empty when none.
QString partialFor(const QString& folder, const ZmodemOffer& offer);
