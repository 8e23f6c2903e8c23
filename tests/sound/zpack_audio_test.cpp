// zpack audio: the real program writes the sound a movie makes as a WAV file.
#include "sound_fixture.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace soundtest;

namespace {

struct Outcome {
    int exitCode = -1;
    QByteArray wav;
    QString err;
};

class ZpackAudio : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QFile f(dir.filePath("tone.swf"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(movieWithSound(pcmTone(0.3), 2, 12));
    }
    Outcome zpack(QStringList args) {
        const QString out = dir.filePath("out.wav");
        QFile::remove(out);
        args << dir.filePath("tone.swf") << out;
        args.prepend("audio");
        QProcess p;
        p.start(QStringLiteral(ZEP_BUILD_DIR "/zpack"), args);
        EXPECT_TRUE(p.waitForFinished(60000));
        Outcome r;
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.err = QString::fromLocal8Bit(p.readAllStandardError());
        QFile f(out);
        if (f.open(QIODevice::ReadOnly))
            r.wav = f.readAll();
        return r;
    }
    std::vector<int16_t> samples(const QByteArray& wav) {
        std::vector<int16_t> s(static_cast<size_t>(wav.size() - 44) / 2);
        memcpy(s.data(), wav.constData() + 44, s.size() * 2);
        return s;
    }
    QTemporaryDir dir;
};

uint32_t le32(const QByteArray& b, int at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<uint8_t>(b[at + i]);
    return v;
}

} // namespace

TEST_F(ZpackAudio, OnceThroughToTheLastFrame) {
    Outcome r = zpack({});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_GE(r.wav.size(), 44);
    EXPECT_EQ(r.wav.left(4), "RIFF");
    EXPECT_EQ(r.wav.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(r.wav, 24), 44100u);            // rate
    EXPECT_EQ(le32(r.wav, 32) & 0xffff, 4u);       // block: two 16-bit channels
    EXPECT_EQ(le32(r.wav, 34) >> 0 & 0xffff, 16u); // bits
    EXPECT_EQ(le32(r.wav, 40), static_cast<uint32_t>(r.wav.size() - 44));
    auto s = samples(r.wav);
    EXPECT_EQ(s.size() / 2, 12u * 3675); // twelve frames at 12 a second
    EXPECT_NEAR(tones::onset(s, 0), 2 * kFrame, 0.002);
    EXPECT_NEAR(tones::frequency(tones::span(s, 1, 0.2, 0.4)), 440, 4.4);
}

TEST_F(ZpackAudio, SecondsLoopTheMovie) {
    Outcome r = zpack({"--seconds", "2.5"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    auto s = samples(r.wav);
    EXPECT_EQ(s.size() / 2, static_cast<size_t>(2.5 * 44100));
    // Looping: the second pass starts the tone again, a second later.
    EXPECT_NEAR(tones::onset(s, 0, 0.05, 0.8), 1 + 2 * kFrame, 0.002);
}

TEST_F(ZpackAudio, InputWaitsLetFramesRunAndBadInputIsRefused) {
    auto write = [&](const QByteArray& text) {
        QFile f(dir.filePath("input.json"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return dir.filePath("input.json");
    };
    Outcome ok = zpack({"--input", write(R"([{"type":"Wait"},{"type":"MouseMove","pos":[1,2]}])")});
    EXPECT_EQ(ok.exitCode, 0) << ok.err.toStdString();
    for (const QByteArray& bad : {QByteArray("not json"), QByteArray(R"({"type":"Wait"})"),
                                  QByteArray(R"([{"type":"Explode"}])")}) {
        Outcome r = zpack({"--input", write(bad)});
        EXPECT_EQ(r.exitCode, 2) << bad.toStdString();
        EXPECT_TRUE(r.err.contains("zpack: ")) << r.err.toStdString();
    }
    for (const char* seconds : {"0", "-1", "abc", "1e9"})
        EXPECT_EQ(zpack({"--seconds", seconds}).exitCode, 2) << seconds;
}
