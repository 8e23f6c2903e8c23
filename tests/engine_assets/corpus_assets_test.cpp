// Bitmaps, fonts and texts of the shared test movies: real tools' output must parse and decode,
// and the fuzzed movies must not crash any of the parsers.
#include "engine/render/text_draw.h"
#include "engine/swf/bitmaps.h"
#include "engine/swf/fonts.h"
#include "engine/swf/loader.h"
#include "engine/swf/text.h"
#include "tests/support/corpus.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPainter>

#include <map>

using namespace engine::swf;

namespace {

struct Tag {
    int code;
    QByteArray body;
};

// The root tags of a movie; an unreadable movie gives none, a damaged one those before it.
std::vector<Tag> rootTags(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    std::vector<Tag> tags;
    try {
        QByteArray plain = decompressMovie(f.readAll());
        Reader r(plain);
        r.skip(8);
        r.rect();
        r.u16();
        r.u16();
        while (!r.atEnd()) {
            uint16_t h = r.u16();
            size_t len = h & 0x3f;
            if (len == 0x3f)
                len = r.u32();
            if (len > r.remaining())
                break;
            tags.push_back({h >> 6, r.bytes(len)});
            if (tags.back().code == 0)
                break;
        }
    } catch (const std::exception&) {
    }
    return tags;
}

QStringList movies(const QString& folder) {
    QDir dir(zeptest::corpusPath(folder));
    QStringList out;
    for (const QString& sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (QFile::exists(dir.filePath(sub + "/movie.swf")))
            out << dir.filePath(sub + "/movie.swf");
    for (const QString& file : dir.entryList({"*.swf"}, QDir::Files, QDir::Name))
        out << dir.filePath(file);
    return out;
}

bool isBitmap(int code) {
    return code == 6 || code == 21 || code == 35 || code == 90 || code == 20 || code == 36;
}
bool isFont(int code) {
    return code == 10 || code == 48 || code == 75;
}

struct Summary {
    int bitmaps = 0, fonts = 0, texts = 0, edits = 0;
    QStringList problems;
};

// Parses every asset tag of a movie, recording what does not hold together.
Summary checkMovie(const QString& path) {
    Summary s;
    QByteArray tables;
    std::map<int, Font> fonts;
    for (const Tag& t : rootTags(path)) {
        if (t.body.size() < 2 && t.code != 8)
            continue;
        Reader r(t.body);
        if (t.code == 8) {
            tables = t.body;
            continue;
        }
        int id = r.u16();
        if (isBitmap(t.code)) {
            ++s.bitmaps;
            // Lossless bitmaps declare their size up front: one beyond the player's limits
            // must be refused, any other must decode.
            bool refuse = false;
            if ((t.code == 20 || t.code == 36) && t.body.size() >= 7) {
                Reader h(t.body);
                h.skip(3);
                qint64 w = h.u16(), hgt = h.u16();
                refuse = w > kMaxBitmapSide || hgt > kMaxBitmapSide || w * hgt > kMaxBitmapPixels;
            }
            QImage img = decodeBitmapTag(t.code, r, tables);
            if (img.isNull() != refuse)
                s.problems << QString("bitmap %1 (tag %2) %3")
                                  .arg(id)
                                  .arg(t.code)
                                  .arg(refuse ? "accepted beyond the size limits" : "not decoded");
        } else if (isFont(t.code)) {
            ++s.fonts;
            Font f = parseDefineFont(t.code, r);
            f.id = static_cast<uint16_t>(id);
            if (t.code != 10 && f.codes.size() != f.glyphs.size())
                s.problems << QString("font %1: %2 codes for %3 glyphs")
                                  .arg(id)
                                  .arg(f.codes.size())
                                  .arg(f.glyphs.size());
            for (const QPainterPath& g : f.glyphs) {
                QRectF b = g.boundingRect();
                if (b.width() > 4 * f.emSquare || b.height() > 4 * f.emSquare) {
                    s.problems << QString("font %1: glyph of %2 x %3 units")
                                      .arg(id)
                                      .arg(b.width())
                                      .arg(b.height());
                    break;
                }
            }
            fonts[id] = f;
        } else if (t.code == 13 || t.code == 62) {
            auto it = fonts.find(id);
            if (it != fonts.end())
                applyFontInfo(it->second, t.code, r);
        } else if (t.code == 11 || t.code == 33) {
            ++s.texts;
            StaticText text = parseDefineText(t.code, r); // tools also write empty texts
            for (const TextRecord& rec : text.records) {
                auto it = fonts.find(rec.fontId);
                if (it == fonts.end()) {
                    s.problems << QString("text %1 uses unknown font %2").arg(id).arg(rec.fontId);
                    break;
                }
                for (const GlyphEntry& g : rec.glyphs)
                    if (g.index >= static_cast<int>(it->second.glyphs.size())) {
                        s.problems << QString("text %1: glyph %2 past font %3")
                                          .arg(id)
                                          .arg(g.index)
                                          .arg(rec.fontId);
                        break;
                    }
            }
        } else if (t.code == 37) {
            ++s.edits;
            EditText e = parseDefineEditText(r);
            if (e.bounds.isEmpty() && !e.autoSize)
                s.problems << QString("edit text %1 without bounds").arg(id);
            // Drawing must cope with whatever the field holds.
            QImage img(64, 64, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::white);
            QPainter p(&img);
            p.scale(0.05, 0.05);
            engine::render::drawEditText(p, e,
                                         [&](uint16_t fid) -> const Font* {
                                             auto it = fonts.find(fid);
                                             return it == fonts.end() ? nullptr : &it->second;
                                         },
                                         {});
        }
    }
    return s;
}

TEST(CorpusAssets, RenderCorpusAssetsParseAndDecode) {
    ZEP_REQUIRE_CORPUS("render");
    QStringList all = movies("render");
    ASSERT_GT(all.size(), 100) << "the shared corpus is missing";
    Summary total;
    for (const QString& m : all) {
        Summary s = checkMovie(m);
        total.bitmaps += s.bitmaps;
        total.fonts += s.fonts;
        total.texts += s.texts;
        total.edits += s.edits;
        for (const QString& p : s.problems)
            total.problems << QDir(m).dirName() + ": " + p;
        for (const QString& p : s.problems)
            ADD_FAILURE() << m.toStdString() << ": " << p.toStdString();
    }
    EXPECT_GT(total.bitmaps, 30);
    EXPECT_GT(total.fonts, 10);
    EXPECT_GT(total.texts, 2);
    EXPECT_GT(total.edits, 10);
}

TEST(CorpusAssets, FuzzedMoviesDoNotCrashTheParsers) {
    ZEP_REQUIRE_CORPUS("bad");
    QStringList all = movies("bad");
    ASSERT_FALSE(all.isEmpty());
    for (const QString& m : all)
        checkMovie(m);
}

} // namespace
