#include "services/help_pictures.h"

#include <QImage>
#include <QPixmap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>

#include <algorithm>
#include <vector>

namespace {

// Where a picture's size as the page gives it is kept in its format, once
// found: the fitted size replaces the format's own.
constexpr int kPageSize = QTextFormat::UserProperty + 1;

QSizeF ownSize(QTextDocument& document, const QString& name) {
  const QVariant resource = document.resource(QTextDocument::ImageResource, QUrl(name));
  if (resource.typeId() == QMetaType::QPixmap) return resource.value<QPixmap>().size();
  if (resource.typeId() == QMetaType::QImage) return resource.value<QImage>().size();
  if (resource.typeId() == QMetaType::QByteArray) return QImage::fromData(resource.toByteArray()).size();
  return {};
}

// The width and height attributes, either taken from the picture's own
// proportions when the page gives only one.
QSizeF pageSize(QTextDocument& document, const QTextImageFormat& image) {
  const QSizeF own = ownSize(document, image.name());
  qreal width = image.width();
  qreal height = image.height();
  if (width <= 0 && height <= 0) return own;
  if (own.isEmpty()) return {width, height};
  if (width <= 0) width = height * own.width() / own.height();
  if (height <= 0) height = width * own.height() / own.width();
  return {width, height};
}

struct Picture {
  int position;
  int length;
  QTextImageFormat format;
};

}  // namespace

void fitPictures(QTextDocument& document, qreal width) {
  std::vector<Picture> pictures;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().isImageFormat())
        pictures.push_back(
            {it.fragment().position(), it.fragment().length(), it.fragment().charFormat().toImageFormat()});

  QTextCursor cursor(&document);
  for (Picture& picture : pictures) {
    QTextImageFormat& format = picture.format;
    if (!format.hasProperty(kPageSize)) format.setProperty(kPageSize, pageSize(document, format));
    const QSizeF page = format.property(kPageSize).toSizeF();
    if (page.isEmpty()) continue;
    const qreal scale = std::clamp(width / page.width(), 0.0, 1.0);
    const QSizeF fitted = page * scale;
    if (qFuzzyCompare(format.width(), fitted.width()) && qFuzzyCompare(format.height(), fitted.height()))
      continue;
    format.setWidth(fitted.width());
    format.setHeight(fitted.height());
    cursor.setPosition(picture.position);
    cursor.setPosition(picture.position + picture.length, QTextCursor::KeepAnchor);
    cursor.setCharFormat(format);
  }
}
