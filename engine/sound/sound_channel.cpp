#include "engine/sound/sound_channel.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace engine::sound {

namespace {

constexpr int kHandleNone = 0;

QString latin1Or16(const QByteArray& text) {
    // ID3 text: an encoding byte, then the text (0 Latin-1, 1 UTF-16 with BOM, 3 UTF-8).
    if (text.isEmpty())
        return {};
    const int enc = static_cast<uint8_t>(text[0]);
    QByteArray body = text.mid(1);
    QString s;
    if (enc == 1 || enc == 2) {
        const bool big = enc == 2 || (body.size() >= 2 && static_cast<uint8_t>(body[0]) == 0xfe);
        if (enc == 1 && body.size() >= 2)
            body = body.mid(2);
        for (qsizetype i = 0; i + 1 < body.size(); i += 2) {
            const auto a = static_cast<uint8_t>(body[i]), b = static_cast<uint8_t>(body[i + 1]);
            const char16_t c = big ? char16_t(a << 8 | b) : char16_t(b << 8 | a);
            if (c == 0)
                break;
            s.append(QChar(c));
        }
        return s;
    }
    const qsizetype nul = body.indexOf('\0');
    if (nul >= 0)
        body.truncate(nul);
    return enc == 3 ? QString::fromUtf8(body) : QString::fromLatin1(body);
}

// The audio after the ID3 tags, and what its frames hold.
struct Mp3Facts {
    QByteArray frames;
    Mp3Length length;
};

Mp3Facts readMp3(const QByteArray& bytes) {
    Mp3Facts f;
    QByteArray data = bytes;
    if (data.size() >= 10 && data.startsWith("ID3")) {
        const auto b = [&](int i) { return static_cast<uint32_t>(static_cast<uint8_t>(data[i])); };
        const uint32_t size =
            (b(6) & 0x7f) << 21 | (b(7) & 0x7f) << 14 | (b(8) & 0x7f) << 7 | (b(9) & 0x7f);
        data = data.mid(std::min<qsizetype>(data.size(), 10 + static_cast<qsizetype>(size)));
    }
    if (data.size() >= 128 && data.mid(data.size() - 128, 3) == "TAG")
        data.chop(128);
    f.frames = data;
    f.length = mp3Length(reinterpret_cast<const uint8_t*>(data.constData()),
                         static_cast<size_t>(data.size()));
    return f;
}

} // namespace

QByteArray mp3Frames(const QByteArray& mp3) {
    return readMp3(mp3).frames;
}

QString Id3Tags::value(const QString& name) const {
    for (const auto& [k, v] : entries_)
        if (k == name)
            return v;
    return {};
}

bool Id3Tags::contains(const QString& name) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const auto& e) { return e.first == name; });
}

void Id3Tags::insert(const QString& name, const QString& value) {
    for (auto& [k, v] : entries_)
        if (k == name) {
            v = value;
            return;
        }
    entries_.emplace_back(name, value);
}

Id3Tags readId3(const QByteArray& mp3) {
    Id3Tags tags;
    if (mp3.size() >= 10 && mp3.startsWith("ID3")) {
        const auto b = [&](qsizetype i) {
            return static_cast<uint32_t>(static_cast<uint8_t>(mp3[i]));
        };
        const int major = static_cast<int>(b(3));
        const qsizetype end = std::min<qsizetype>(
            mp3.size(), 10 + static_cast<qsizetype>((b(6) & 0x7f) << 21 | (b(7) & 0x7f) << 14 |
                                                    (b(8) & 0x7f) << 7 | (b(9) & 0x7f)));
        // Every text frame under its own name, and the common ones under the names the
        // Sound object's id3 has always had. Comments join in file order; the last is the
        // comment.
        static const QHash<QByteArray, QString> kNames = {
            {"TIT2", "songname"}, {"TPE1", "artist"}, {"TALB", "album"}, {"TYER", "year"},
            {"TDRC", "year"},     {"TRCK", "track"},  {"TCON", "genre"}};
        QStringList comments;
        qsizetype at = 10;
        while (major >= 3 && at + 10 <= end) {
            const QByteArray id = mp3.mid(at, 4);
            if (id[0] == '\0')
                break;
            uint32_t size = major == 4
                                ? (b(at + 4) & 0x7f) << 21 | (b(at + 5) & 0x7f) << 14 |
                                      (b(at + 6) & 0x7f) << 7 | (b(at + 7) & 0x7f)
                                : b(at + 4) << 24 | b(at + 5) << 16 | b(at + 6) << 8 | b(at + 7);
            if (size > static_cast<uint32_t>(end - at - 10))
                break;
            const QByteArray body = mp3.mid(at + 10, static_cast<qsizetype>(size));
            if (id == "COMM" && body.size() > 4) {
                // Encoding, language, a description ended as its encoding ends text, then
                // the comment.
                const char enc = body[0];
                const QByteArray rest = body.mid(4);
                const bool wide = enc == 1 || enc == 2;
                qsizetype nul = -1;
                for (qsizetype i = 0; i + (wide ? 1 : 0) < rest.size(); i += wide ? 2 : 1)
                    if (rest[i] == '\0' && (!wide || rest[i + 1] == '\0')) {
                        nul = i;
                        break;
                    }
                const QByteArray text = nul >= 0 ? rest.mid(nul + (wide ? 2 : 1)) : rest;
                // The comments take the place of the first.
                if (comments.isEmpty()) {
                    tags.insert(QStringLiteral("comment"), {});
                    tags.insert(QStringLiteral("COMM"), {});
                }
                comments << latin1Or16(QByteArray(1, enc) + text);
            } else if (id.startsWith('T') && id != "TXXX") {
                const QString text = latin1Or16(body);
                if (auto it = kNames.find(id); it != kNames.end())
                    tags.insert(it.value(), text);
                tags.insert(QString::fromLatin1(id), text);
            }
            at += 10 + static_cast<qsizetype>(size);
        }
        if (!comments.isEmpty()) {
            tags.insert(QStringLiteral("COMM"), comments.join(u','));
            tags.insert(QStringLiteral("comment"), comments.last());
            tags.comments = comments;
        }
    }
    if (mp3.size() >= 128 && mp3.mid(mp3.size() - 128, 3) == "TAG") {
        const QByteArray t = mp3.right(128);
        auto field = [&](int from, int len) {
            QByteArray f = t.mid(from, len);
            const qsizetype nul = f.indexOf('\0');
            if (nul >= 0)
                f.truncate(nul);
            return QString::fromLatin1(f).trimmed();
        };
        const std::pair<const char*, QString> v1[] = {{"songname", field(3, 30)},
                                                      {"artist", field(33, 30)},
                                                      {"album", field(63, 30)},
                                                      {"year", field(93, 4)},
                                                      {"comment", field(97, 28)}};
        for (const auto& [name, value] : v1)
            if (!tags.contains(name) && !value.isEmpty())
                tags.insert(name, value);
    }
    return tags;
}

SoundChannel::SoundChannel(SoundStage& stage, int target) : stage_(stage), target_(target) {}

bool SoundChannel::attach(const QString& exportName) {
    const int id = stage_.movie().exportedId(exportName);
    const swf::Character* c = stage_.movie().character(id);
    if (!c || !std::holds_alternative<swf::SoundChar>(*c))
        return false;
    soundId_ = id;
    id3_.clear();
    return true;
}

bool SoundChannel::loadMp3(const QByteArray& bytes, bool streaming) {
    const Mp3Facts facts = readMp3(bytes);
    if (facts.length.samples == 0)
        return false; // not one MPEG audio frame
    swf::SoundChar s;
    s.format.codec = swf::SoundFormat::Mp3;
    s.format.rate = facts.length.rate;
    s.format.stereo = facts.length.stereo;
    // No sample count: the whole file plays. Its length is what its frames hold.
    s.data = facts.frames;
    soundId_ =
        stage_.addSound(std::move(s), toOutputFrames(facts.length.samples, facts.length.rate));
    id3_ = readId3(bytes);
    if (streaming)
        start();
    return true;
}

void SoundChannel::start(double offsetSeconds, int loops) {
    if (!soundId_)
        return;
    swf::SoundInfo info;
    if (std::isfinite(offsetSeconds) && offsetSeconds > 0)
        info.inPoint = static_cast<uint32_t>(std::min(offsetSeconds, 86400.0) * kRate);
    info.loops = std::clamp(loops, 1, 65535);
    handle_ = stage_.startSound(soundId_, info, target_);
    if (handle_ != kHandleNone && complete_)
        stage_.onFinished(handle_, complete_);
}

void SoundChannel::stop(const QString& exportName) {
    if (exportName.isEmpty()) {
        stage_.stopGroup(target_);
        return;
    }
    if (const int id = stage_.movie().exportedId(exportName))
        stage_.stopSound(id);
}

int SoundChannel::volume() const {
    return static_cast<int>(std::lround(stage_.transform(target_).volume * 100));
}

void SoundChannel::setVolume(int percent) {
    SoundTransform t = stage_.transform(target_);
    t.volume = std::clamp(percent, -10000, 10000) / 100.0;
    stage_.setTransform(target_, t);
}

SoundChannel::Transform SoundChannel::transform() const {
    const SoundTransform t = stage_.transform(target_);
    auto pc = [](double v) { return static_cast<int>(std::lround(v * 100)); };
    return {pc(t.leftToLeft), pc(t.rightToLeft), pc(t.rightToRight), pc(t.leftToRight)};
}

void SoundChannel::setTransform(const Transform& x) {
    SoundTransform t = stage_.transform(target_);
    auto share = [](int v) { return std::clamp(v, -10000, 10000) / 100.0; };
    t.leftToLeft = share(x.ll);
    t.rightToLeft = share(x.lr);
    t.rightToRight = share(x.rr);
    t.leftToRight = share(x.rl);
    stage_.setTransform(target_, t);
}

int SoundChannel::pan() const {
    const Transform t = transform();
    return t.rr - t.ll;
}

void SoundChannel::setPan(int pan) {
    pan = std::clamp(pan, -100, 100);
    setTransform({pan > 0 ? 100 - pan : 100, 0, pan < 0 ? 100 + pan : 100, 0});
}

int SoundChannel::positionMs() const {
    if (!handle_)
        return 0;
    const auto frames = stage_.position(handle_);
    return frames ? static_cast<int>(*frames * 1000 / kRate) : 0;
}

int SoundChannel::durationMs() const {
    return static_cast<int>(stage_.declaredFrames(soundId_) * 1000 / kRate);
}

void SoundChannel::onComplete(std::function<void()> call) {
    complete_ = std::move(call);
    if (handle_ && complete_)
        stage_.onFinished(handle_, complete_);
}

} // namespace engine::sound
