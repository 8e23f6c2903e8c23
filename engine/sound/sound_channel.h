// What a scripted Sound object asks of a movie's sound: a sound attached by its exported name
// (or loaded from an MP3 file), started at an offset with loops, stopped, its volume, pan and
// channel transform, where it is and how long it lasts, and a call when it has played out.
// Sound objects made for the same target share that target's volume and transform, as the
// sounds of one clip do; the target 0 is the movie as a whole and sets every sound.
// Everything here runs on the timeline's thread.
#pragma once

#include "engine/sound/sound_stage.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

namespace engine::sound {

// The ID3 tags of an MP3 file, as the Sound object's id3 property names them, in the order
// the file gives them.
class Id3Tags {
  public:
    QString value(const QString& name) const;
    bool contains(const QString& name) const;
    void insert(const QString& name, const QString& value); // replaces in place
    bool isEmpty() const { return entries_.empty(); }
    void clear() { entries_.clear(); }
    const std::vector<std::pair<QString, QString>>& entries() const { return entries_; }
    QStringList comments; // every comment frame's text, in file order (COMM joins them)

  private:
    std::vector<std::pair<QString, QString>> entries_;
};
Id3Tags readId3(const QByteArray& mp3);
// An MP3 file's audio frames, without its ID3 tags.
QByteArray mp3Frames(const QByteArray& mp3);

class SoundChannel {
  public:
    SoundChannel(SoundStage& stage, int target);

    bool attach(const QString& exportName); // false when no sound is exported by that name
    // An MP3 file's bytes (ID3 tags and all) as the attached sound; `streaming` starts it at
    // once, as loadSound(url, true) does.
    bool loadMp3(const QByteArray& bytes, bool streaming);
    const Id3Tags& id3() const { return id3_; }

    void start(double offsetSeconds = 0, int loops = 1);
    void stop(const QString& exportName = {}); // that sound, or every sound of the target

    int volume() const; // 0..100 (more amplifies)
    void setVolume(int percent);
    int pan() const; // -100 left .. 100 right
    void setPan(int pan);
    struct Transform {
        int ll = 100, lr = 0, rr = 100, rl = 0; // percent; lr: right input in the left speaker
    };
    Transform transform() const;
    void setTransform(const Transform& t);

    int positionMs() const; // of the sound this object started last
    int durationMs() const; // of the attached sound
    void onComplete(std::function<void()> call);

  private:
    SoundStage& stage_;
    int target_;
    int soundId_ = 0;
    int handle_ = 0;
    Id3Tags id3_;
    std::function<void()> complete_;
};

} // namespace engine::sound
