// Decoding of the bitmap characters: JPEG (with shared tables and alpha planes), PNG, GIF and
// the zlib-compressed lossless formats.
#pragma once

#include "engine/swf/reader.h"

#include <QByteArray>
#include <QImage>

namespace engine::swf {

// Largest bitmap the player accepts: 8191 pixels a side and 16,777,215 pixels in all.
constexpr int kMaxBitmapSide = 8191;
constexpr qint64 kMaxBitmapPixels = 16777215;

// Decodes the body of a bitmap tag (6, 21, 35, 90, 20 or 36) positioned just after its
// character id. jpegTables is the JPEGTables content that DefineBits relies on (may be empty).
// Returns a Format_ARGB32_Premultiplied image, or a null image when the data cannot be decoded;
// never throws.
QImage decodeBitmapTag(int tagCode, Reader& body, const QByteArray& jpegTables);

// JPEG data made decodable by standard decoders: stray SOI/EOI markers (the FF D9 FF D8 that
// old tools put in front, or the pair between tables and image) dropped, one SOI in front and
// one EOI at the end. Data that is not a well-formed marker stream comes back unchanged.
QByteArray normalizeJpeg(const QByteArray& data);

} // namespace engine::swf
