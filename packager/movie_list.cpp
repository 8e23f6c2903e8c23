#include "packager/movie_list.h"

#include "container/projector.h"
#include "flashcontrol/flash_control.h"
#include "packager/packager_resources.h"
#include "platform/temp_files.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QListWidget>
#include <QPixmap>

#include <atomic>
#include <stdexcept>

namespace packager {

namespace {

constexpr int kPlaceholderImage = 0;
constexpr int kThumbnailWaitMs = 300;

} // namespace

int MovieEntryList::leadingNumber(const QString& line) {
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    if (colon < 0) {
        return -1;
    }
    bool ok = false;
    const int n = line.left(colon).toInt(&ok);
    return ok ? n : -1;
}

QString MovieEntryList::pathOf(const QString& line) {
    const qsizetype first = line.indexOf(QLatin1Char(':'));
    if (first < 0) {
        return {};
    }
    const qsizetype second = line.indexOf(QLatin1Char(':'), first + 1);
    if (second < 0) {
        return {};
    }
    return line.mid(second + 1);
}

int MovieEntryList::imageOf(const QString& line) {
    const qsizetype first = line.indexOf(QLatin1Char(':'));
    const qsizetype second = first < 0 ? -1 : line.indexOf(QLatin1Char(':'), first + 1);
    if (second < 0) {
        return -1;
    }
    bool ok = false;
    const int n = line.mid(first + 1, second - first - 1).toInt(&ok);
    return ok ? n : -1;
}

void MovieEntryList::append(int index, int image, const QString& path) {
    lines_.append(QString::number(index) + QLatin1Char(':') + QString::number(image) +
                  QLatin1Char(':') + path);
}

QString MovieEntryList::pathOfItem(int k) const {
    for (const QString& line : lines_) {
        if (!line.isEmpty() && leadingNumber(line) == k) {
            return pathOf(line);
        }
    }
    return {};
}

bool MovieEntryList::remove(int k) {
    qsizetype found = -1;
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        QString& line = lines_[i];
        if (line.isEmpty()) {
            continue;
        }
        if (found < 0) {
            if (leadingNumber(line) == k) {
                found = i;
            }
            continue;
        }
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        line = QString::number(leadingNumber(line) - 1) + line.mid(colon);
    }
    if (found < 0) {
        return false;
    }
    lines_.removeAt(found);
    return true;
}

QStringList MovieEntryList::moviePaths() const {
    QStringList paths;
    for (const QString& line : lines_) {
        if (!line.isEmpty()) {
            paths.append(pathOf(line));
        }
    }
    return paths;
}

ThumbnailList::ThumbnailList() {
    initResources();
    QImage placeholder(QStringLiteral(":/packager/loading.png"));
    if (placeholder.isNull()) {
        placeholder = QImage(kSize, kSize, QImage::Format_RGB32);
        placeholder.fill(Qt::white);
    }
    add(placeholder);
}

int ThumbnailList::add(const QImage& image) {
    QImage thumb;
    if (image.isNull()) {
        // A control with nothing to show yields a blank thumbnail, not an error.
        thumb = QImage(kSize, kSize, QImage::Format_RGB32);
        thumb.fill(Qt::white);
    } else {
        thumb = image.scaled(kSize, kSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    images_.append(thumb);
    return count() - 1;
}

bool fileExists(const QString& path) {
    if (path.isEmpty()) {
        return false;
    }
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

MovieList::MovieList(QListWidget& view, ThumbnailList& images, flashcontrol::FlashControl& preview,
                     Pauses pauses)
    : view_(view), images_(images), preview_(preview), pauses_(std::move(pauses)) {}

MovieList::~MovieList() {
    if (!projectorPreview_.isEmpty()) {
        platform::removePrivateFile(projectorPreview_);
    }
}

QString MovieList::previewPathFor(const QString& path) {
    std::optional<QByteArray> movie;
    {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            movie = container::ReadProjectorMovie(file);
        }
    }
    if (!movie) {
        return path;
    }
    if (projectorPreview_.isEmpty()) {
        // One file per list, rewritten for each projector shown: the control reads a movie
        // whole when it is set, so the file may change under it afterwards.
        static std::atomic<int> lists{0};
        projectorPreview_ =
            platform::privateTempDirPath() + QStringLiteral("projector-%1-%2.swf")
                                                 .arg(QCoreApplication::applicationPid())
                                                 .arg(lists.fetch_add(1));
    }
    if (!platform::writePrivateFile(projectorPreview_, *movie)) {
        throw std::runtime_error(
            QStringLiteral("Cannot create file %1").arg(projectorPreview_).toStdString());
    }
    return projectorPreview_;
}

QString MovieList::caption(const QString& fileName, qint64 size) {
    return fileName + QStringLiteral(" (") + QString::number(size) + QStringLiteral("Bytes)");
}

void MovieList::setItemImage(int row, int image) {
    QListWidgetItem* item = view_.item(row);
    if (item == nullptr) {
        return;
    }
    item->setData(kImageRole, image);
    item->setIcon(QIcon(QPixmap::fromImage(images_.at(image))));
}

void MovieList::AddMovie(const QString& path) {
    if (!fileExists(path)) {
        return;
    }
    const QString shown = previewPathFor(path);
    const QString name = QFileInfo(path).fileName();
    auto* item = new QListWidgetItem(name);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    view_.addItem(item);
    setItemImage(view_.row(item), kPlaceholderImage);

    preview_.setBackgroundColor(0);
    preview_.setMovie(shown);
    preview_.GotoFrame(0);
    preview_.Stop();

    // Let the list show the new item before the preview settles on its first frame.
    pauses_.processMessages();
    pauses_.sleep(kThumbnailWaitMs);

    const int image = images_.add(preview_.currentPicture());
    // Handlers run while the events were pumped may have moved the item; take its place now.
    const int row = view_.row(item);
    if (row < 0) {
        return;
    }
    setItemImage(row, image);
    item->setText(caption(name, QFileInfo(path).size()));
    entries_.append(row, image, path);
    preview_.Play();
}

void MovieList::ShowMovie(int k) {
    const QString path = entries_.pathOfItem(k);
    preview_.setBackgroundColor(0);
    if (fileExists(path)) {
        preview_.setMovie(previewPathFor(path));
        preview_.Play();
    } else {
        RemoveMovie(k);
    }
}

void MovieList::RemoveMovie(int k) {
    if (!entries_.remove(k)) {
        return;
    }
    delete view_.takeItem(k);
    preview_.Stop();
}

void MovieList::ClearMovies() {
    const int n = view_.count();
    for (int i = 0; i < n; ++i) {
        RemoveMovie(0);
    }
}

} // namespace packager
