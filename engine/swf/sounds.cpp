#include "engine/swf/sounds.h"

namespace engine::swf {

int soundRateHz(int code) {
    static const int kRates[] = {5512, 11025, 22050, 44100};
    return kRates[code & 3];
}

bool SoundFormat::fixedMono() const {
    return codec == Nelly16k || codec == Nelly8k || codec == Nelly || codec == Speex;
}

int SoundFormat::codedRate() const {
    switch (codec) {
    case Nelly16k:
    case Speex:
        return 16000;
    case Nelly8k:
        return 8000;
    default:
        return rate;
    }
}

SoundFormat readSoundFormat(Reader& r) {
    SoundFormat f;
    f.codec = static_cast<int>(r.ub(4));
    f.rate = soundRateHz(static_cast<int>(r.ub(2)));
    f.sixteenBit = r.flag();
    f.stereo = r.flag();
    return f;
}

SoundInfo readSoundInfo(Reader& r) {
    SoundInfo s;
    r.ub(2);
    s.syncStop = r.flag();
    s.syncNoMultiple = r.flag();
    bool hasEnvelope = r.flag();
    bool hasLoops = r.flag();
    bool hasOut = r.flag();
    bool hasIn = r.flag();
    if (hasIn)
        s.inPoint = r.u32();
    if (hasOut)
        s.outPoint = r.u32();
    if (hasLoops)
        s.loops = std::max<int>(1, r.u16());
    if (hasEnvelope) {
        int n = r.u8();
        s.envelope.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            SoundEnvelopePoint p;
            p.pos44 = r.u32();
            p.left = r.u16();
            p.right = r.u16();
            s.envelope.push_back(p);
        }
    }
    return s;
}

StreamHead readStreamHead(Reader& r) {
    StreamHead h;
    r.ub(4);
    h.playback.rate = soundRateHz(static_cast<int>(r.ub(2)));
    h.playback.sixteenBit = r.flag();
    h.playback.stereo = r.flag();
    h.stream = readSoundFormat(r);
    h.playback.codec = h.stream.codec;
    h.sampleCount = r.u16();
    if (h.stream.codec == SoundFormat::Mp3 && r.remaining() >= 2)
        h.latencySeek = r.s16();
    return h;
}

StreamBlock readStreamBlock(Reader& r, const StreamHead* head) {
    StreamBlock b;
    if (head && head->stream.codec == SoundFormat::Mp3 && r.remaining() >= 4) {
        b.sampleCount = r.u16();
        b.seekSamples = r.s16();
    }
    b.data = r.bytes(r.remaining());
    return b;
}

ButtonSounds readButtonSounds(Reader& r) {
    ButtonSounds sounds;
    for (auto& s : sounds) {
        if (r.remaining() < 2)
            break;
        int id = r.u16();
        if (id == 0)
            continue;
        s = ButtonSound{id, readSoundInfo(r)};
    }
    return sounds;
}

} // namespace engine::swf
