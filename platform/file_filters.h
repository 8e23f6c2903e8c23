// Filters of the common file dialogs, written as "Text (*.txt)|*.txt|All Files (*.*)|*.*".
#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// One Qt name filter per description|patterns pair: "Text (*.txt)", "All Files (*.*)".
// Patterns separated by ';' become Qt's space-separated list; a description that does not
// already end with its patterns in parentheses gets them appended. A trailing description
// without patterns is dropped.
QStringList qtFileFilters(const QString& filter);

} // namespace platform
