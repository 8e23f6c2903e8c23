#include "fuzz/fuzz_entries.h"

#include "container/package_layout.h"
#include "container/projector.h"
#include "container/string_list.h"

#include <QBuffer>
#include <QByteArray>

namespace fuzzing {

namespace {
QByteArray view(const uint8_t* data, size_t size) {
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data),
                                   static_cast<qsizetype>(size));
}
} // namespace

void TakeApartPackage(const uint8_t* data, size_t size) {
    QByteArray bytes = view(data, size);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        container::LoadedPackage package = container::LoadPackage(buffer);
        for (const container::DirectoryEntry& entry : container::ParseDirectory(package.directory))
            (void)package.movieBytes.mid(entry.offset, entry.size);
    } catch (const container::PackageError&) {
    }
}

void ParseDirectoryText(const uint8_t* data, size_t size) {
    const QStringList lines = container::DecodeStringList(view(data, size));
    for (const QString& line : lines) {
        try {
            (void)container::ParseDirectoryLine(line);
        } catch (const container::PackageError&) {
        }
    }
}

void ReadProjectFile(const uint8_t* data, size_t size) {
    const QStringList lines = container::DecodeStringList(view(data, size));
    // Writing what was read must give the same lines back.
    if (container::DecodeStringList(container::EncodeStringList(lines)) != lines)
        __builtin_trap();
}

void TakeMovieOutOfProjector(const uint8_t* data, size_t size) {
    QByteArray bytes = view(data, size);
    const std::optional<QByteArray> fromBytes = container::ProjectorMovie(bytes);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    std::optional<QByteArray> fromDevice;
    try {
        fromDevice = container::ReadProjectorMovie(buffer);
    } catch (const container::PackageError&) {
        __builtin_trap(); // a buffer never stops short
    }
    if (fromBytes != fromDevice)
        __builtin_trap();
}

} // namespace fuzzing
