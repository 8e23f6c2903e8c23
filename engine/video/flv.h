// FLV files as NetStream plays them: the header, the tags in file order with their times, and
// the script data tags (onMetaData, onCuePoint) read from their AMF0 values. Every read is
// checked against the bytes that remain; a file cut short keeps the tags before the cut.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace engine::video {

struct AmfMember;

// One AMF0 value, as far as script data uses them.
struct AmfValue {
    enum class Type { Undefined, Null, Number, Boolean, String, Object, Array, Date };
    Type type = Type::Undefined;
    double number = 0; // Number, Boolean (0/1), Date (ms since 1970)
    QString string;
    std::vector<AmfMember> members; // Object (ECMA arrays too), in file order
    std::vector<AmfValue> items;    // Array (strict)
};

struct AmfMember {
    QString name;
    AmfValue value;
};

struct FlvTag {
    enum Type { Audio = 8, Video = 9, Script = 18 };
    int type = 0;
    int64_t timeMs = 0;
    QByteArray data;
};

struct FlvScript {
    int64_t timeMs = 0;
    QString name; // onMetaData, onCuePoint, ...
    AmfValue value;
};

struct FlvFile {
    bool hasAudio = false, hasVideo = false; // as the header says
    std::vector<FlvTag> tags;                // audio and video, in file order
    std::vector<FlvScript> scripts;
    int64_t lastTimeMs = 0; // the latest tag time
};

// Nothing when the bytes are no FLV file. At most `maxTags` tags are kept.
std::optional<FlvFile> readFlv(const QByteArray& bytes, size_t maxTags = 1 << 20);

// An AMF0 value at `at`, moving `at` past it; nothing when it does not fit or nests too deep.
std::optional<AmfValue> readAmf0(const QByteArray& bytes, qsizetype& at, int depth = 0);

} // namespace engine::video
