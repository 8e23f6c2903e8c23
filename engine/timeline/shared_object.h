// Local shared objects: what a movie keeps between runs (SharedObject.getLocal), stored as the
// reference player stores them, one AMF0 ".sol" file per object, inside the movie's own
// storage folder and nowhere else.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace engine {

namespace script {
class Machine;
class Object;
} // namespace script

// The file inside `folder` for an object's name and local path, or nothing when either could
// reach outside the folder or holds characters the player refuses.
std::optional<QString> sharedObjectFile(const QString& folder, const QString& name,
                                        const QString& localPath);

// An object's data as a .sol file, and back (properties set on `data`). Reading fails (false)
// on anything that is not a well-formed file.
QByteArray encodeSol(script::Machine& m, const QString& name, script::Object* data);
bool decodeSol(script::Machine& m, const QByteArray& bytes, script::Object* data);

} // namespace engine
