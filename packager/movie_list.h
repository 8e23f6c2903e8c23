// The packager's working set: the list view of thumbnails, the thumbnail images and the text
// entries that tie each list item to its image and its movie file.
#pragma once

#include "packager/pauses.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

class QListWidget;

namespace flashcontrol {
class FlashControl;
}

namespace packager {

// One line per list item, in list order: "index:image:path". Line k starts with k. The path is
// everything after the second ':' and is kept exactly as it was added.
class MovieEntryList {
  public:
    // The number before the first ':', or -1 when the line has none.
    static int leadingNumber(const QString& line);
    // The text after the second ':' (empty when the line has fewer than two).
    static QString pathOf(const QString& line);
    // The image index between the first and the second ':', or -1.
    static int imageOf(const QString& line);

    const QStringList& lines() const { return lines_; }
    int count() const { return static_cast<int>(lines_.size()); }
    bool isEmpty() const { return lines_.isEmpty(); }

    void append(int index, int image, const QString& path);
    // The path of the first line numbered k, empty lines skipped; empty when none is.
    QString pathOfItem(int k) const;
    // Deletes the line numbered k and lowers the number of every later line by one; the rest of
    // each later line stays as it was. False, and nothing changed, when no line is numbered k.
    bool remove(int k);
    // The path of every non-empty line, in order.
    QStringList moviePaths() const;

  private:
    QStringList lines_;
};

// The 130 x 130 thumbnails. Image 0 is the "Loading..." placeholder; images are never removed,
// so an index stays valid for the whole run.
class ThumbnailList {
  public:
    static constexpr int kSize = 130;

    ThumbnailList();
    int add(const QImage& image); // stretched to 130 x 130; returns the new index
    int count() const { return static_cast<int>(images_.size()); }
    const QImage& at(int index) const { return images_.at(index); }

  private:
    QList<QImage> images_;
};

// True when a file (not a folder) exists at path; a relative path is taken from the current
// directory.
bool fileExists(const QString& path);

// The list operations over the main window's list view, thumbnails and preview control.
class MovieList {
  public:
    // The item data role that holds an item's image index.
    static constexpr int kImageRole = Qt::UserRole + 1;

    MovieList(QListWidget& view, ThumbnailList& images, flashcontrol::FlashControl& preview,
              Pauses pauses);
    ~MovieList();
    MovieList(const MovieList&) = delete;
    MovieList& operator=(const MovieList&) = delete;

    void AddMovie(const QString& path);
    void ShowMovie(int k);
    void RemoveMovie(int k);
    void ClearMovies();
    QStringList MoviePaths() const { return entries_.moviePaths(); }

    const MovieEntryList& entries() const { return entries_; }
    // "intro.swf (4321Bytes)"
    static QString caption(const QString& fileName, qint64 size);

    // The private file that shows a projector's movie in the preview; empty until one is shown.
    const QString& projectorPreviewPath() const { return projectorPreview_; }

  private:
    void setItemImage(int row, int image);
    // The file the preview loads for `path`: the path itself, or for a Flash projector a private
    // copy of the movie inside it, since the control plays movie files.
    QString previewPathFor(const QString& path);

    QListWidget& view_;
    ThumbnailList& images_;
    flashcontrol::FlashControl& preview_;
    Pauses pauses_;
    MovieEntryList entries_;
    QString projectorPreview_;
};

} // namespace packager
