#include "platform/file_filters.h"

namespace platform {

QStringList qtFileFilters(const QString& filter) {
    QStringList result;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& p : patterns)
            p = p.trimmed();
        patterns.removeAll(QString());
        if (patterns.isEmpty())
            continue;
        const QString list = patterns.join(QLatin1Char(' '));
        const QString suffix = QStringLiteral("(") + list + QStringLiteral(")");
        if (description.endsWith(suffix))
            result << description;
        else if (description.isEmpty())
            result << suffix;
        else
            result << description + QLatin1Char(' ') + suffix;
    }
    return result;
}

} // namespace platform
