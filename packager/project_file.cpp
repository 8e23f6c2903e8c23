#include "packager/project_file.h"

#include "container/string_list.h"

namespace packager {

QStringList readProject(const QString& path) {
    return container::ReadStringListFile(path);
}

void writeProject(const QString& path, const QStringList& moviePaths) {
    container::WriteStringListFile(path, moviePaths);
}

} // namespace packager
