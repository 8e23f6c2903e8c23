// Temporary files in a folder of the user's own. A fixed name in the temp folder that every user
// shares could be created first, or linked elsewhere, by someone else; a folder that only its
// owner can enter rules that out.
#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// The per-user folder inside the system's temp folder, ending with '/'. Computing the path
// creates nothing.
QString privateTempDirPath();

// Makes sure `dir` is a private folder: creates it with mode 0700 when missing, and accepts it
// only when it is a real folder (not a link), owned by this user, closed to group and others.
// On refusal `why` (when given) says what is wrong.
bool ensurePrivateDir(const QString& dir, QString* why = nullptr);

// Creates or replaces `path` with `bytes`. The folder holding it is checked as above first, and
// the file is opened without following a link, so a link planted under the name is refused.
bool writePrivateFile(const QString& path, const QByteArray& bytes);

// Removes `path` if it is there; a link is removed, never what it points to.
bool removePrivateFile(const QString& path);

} // namespace platform
