#include "platform/temp_files.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

bool refuse(QString* why, const QString& text) {
    if (why)
        *why = text;
    return false;
}

} // namespace

QString privateTempDirPath() {
    QString base = QDir::tempPath();
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base + QStringLiteral("zentrope-%1/").arg(static_cast<qulonglong>(::getuid()));
}

bool ensurePrivateDir(const QString& dir, QString* why) {
    QString clean = dir;
    while (clean.size() > 1 && clean.endsWith(QLatin1Char('/')))
        clean.chop(1);
    const QByteArray name = native(clean);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0) {
        if (errno != ENOENT)
            return refuse(why, QStringLiteral("cannot inspect %1").arg(clean));
        if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
            return refuse(why, QStringLiteral("cannot create %1").arg(clean));
        if (::lstat(name.constData(), &st) != 0)
            return refuse(why, QStringLiteral("cannot inspect %1").arg(clean));
    }
    if (S_ISLNK(st.st_mode))
        return refuse(why, QStringLiteral("%1 is a link").arg(clean));
    if (!S_ISDIR(st.st_mode))
        return refuse(why, QStringLiteral("%1 is not a folder").arg(clean));
    if (st.st_uid != ::getuid())
        return refuse(why, QStringLiteral("%1 belongs to another user").arg(clean));
    if ((st.st_mode & 077) != 0)
        return refuse(why, QStringLiteral("%1 is open to other users").arg(clean));
    return true;
}

bool writePrivateFile(const QString& path, const QByteArray& bytes) {
    if (!ensurePrivateDir(QFileInfo(path).absolutePath()))
        return false;
    const QByteArray name = native(path);
    const int fd =
        ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid();
    const char* data = bytes.constData();
    qsizetype left = ok ? bytes.size() : 0;
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        data += n;
        left -= n;
    }
    if (::close(fd) != 0)
        ok = false;
    return ok;
}

bool removePrivateFile(const QString& path) {
    const QByteArray name = native(path);
    return ::unlink(name.constData()) == 0 || errno == ENOENT;
}

} // namespace platform
