#include "sim/bplus/memory_folder.h"

#include "core/bplus/file_names.h"

#include <type_traits>

using namespace bplus;

QByteArray MemoryFolder::partialDownload(const QString& name) {
  const auto it = downloads.find(partialFileName(name));
  return it == downloads.end() ? QByteArray() : it->second;
}

std::optional<qint64> MemoryFolder::openUpload(const QString& path) {
  const auto it = uploadable.find(path);
  if (it == uploadable.end()) return std::nullopt;
  reading_ = it->second;
  readAt_ = 0;
  return reading_.size();
}

std::optional<QByteArray> MemoryFolder::readUpload(qsizetype maxBytes) {
  const QByteArray chunk = reading_.mid(readAt_, maxBytes);
  readAt_ += chunk.size();
  return chunk;
}

void MemoryFolder::apply(const Action& action) {
  std::visit(
      [this](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, OpenDownload>) {
          writing_ = partialFileName(a.name);
          downloads[writing_].truncate(a.resumeFrom);
        } else if constexpr (std::is_same_v<A, WriteData>) {
          downloads[writing_] += a.bytes;
        } else if constexpr (std::is_same_v<A, FinishDownload>) {
          downloads[a.name] = downloads[partialFileName(a.name)];
          downloads.erase(partialFileName(a.name));
        } else if constexpr (std::is_same_v<A, DiscardPartial>) {
          downloads.erase(partialFileName(a.name));
        }
      },
      action);
}
