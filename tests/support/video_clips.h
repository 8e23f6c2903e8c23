// Video fixtures made at test time: pictures coded by FFmpeg's own encoders ("flv" for
// Sorenson H.263, "flashsv" and "flashsv2" for screen video) in the forms movies store.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>

#include <vector>

namespace clips {

struct CodedFrame {
    QByteArray data;
    bool key = false;
};

// Codes the pictures in order, a key frame every `keyInterval` frames (the first is always
// one). quantizer 1..31 (H.263 only): lower is finer. Empty when the encoder is missing.
std::vector<CodedFrame> encode(const char* encoder, const std::vector<QImage>& pictures,
                               int keyInterval = 12, int quantizer = 2);

// A picture of one colour.
QImage solid(QSize size, QColor color);
// Frame `index` of a moving test picture: a bar sweeping over a gradient, so that every
// frame differs from the ones beside it.
QImage moving(QSize size, int index);

} // namespace clips
