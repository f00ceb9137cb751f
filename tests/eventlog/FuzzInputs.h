#pragma once

#include <QByteArray>
#include <QVector>

#include <cstddef>
#include <cstdint>

// How the event log fuzz targets shape their bytes into what a lock or the transfer device hands
// the decoders.
namespace fuzzlog {

// With the top bit of the first byte set, the rest of the bytes are the whole family-1 image (any
// size). Otherwise a lock-sized image whose pointer, area flag and clock come from the next six
// bytes and whose two log areas are filled from the remaining ones, over and over.
QByteArray family1Image(const uint8_t* data, size_t size);

// Log pages cut from the bytes: each page's length is the byte before it.
QVector<QByteArray> logPages(const uint8_t* data, size_t size);

// The first four bytes as a clock page (lead byte, month, day, year), or nothing.
QByteArray clockPage(const uint8_t* data, size_t size);

} // namespace fuzzlog
