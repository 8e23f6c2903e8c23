// Writes SWF movies in code, so tests can build exactly the fixture they need.
//
//   swfw::Movie m(10, {100, 100});
//   m.setBackground(qRgb(255, 255, 255));
//   swfw::Shape s;
//   s.addFill(swfw::FillStyle::solid(qRgb(255, 0, 0)));
//   s.rectangle(QRect(0, 0, 400, 400), 1); // twips, fill 1
//   int id = m.defineShape(s);
//   m.place({.depth = 1, .character = id});
//   m.showFrame();
//   QByteArray swf = m.bytes();
//
// All coordinates are twips (20 a pixel); colours are straight QRgb with alpha.
#pragma once

#include "engine/swf/types.h"

#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTransform>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace swfw {

using engine::swf::ColorTransform;

// Tag codes the writer and the tests use.
namespace tag {
enum : int {
    End = 0,
    ShowFrame = 1,
    DefineShape = 2,
    PlaceObject = 4,
    RemoveObject = 5,
    DefineBits = 6,
    JPEGTables = 8,
    SetBackgroundColor = 9,
    DefineFont = 10,
    DefineText = 11,
    DoAction = 12,
    DefineFontInfo = 13,
    DefineSound = 14,
    StartSound = 15,
    DefineButtonSound = 17,
    SoundStreamHead = 18,
    SoundStreamBlock = 19,
    DefineBitsLossless = 20,
    DefineBitsJPEG2 = 21,
    DefineShape2 = 22,
    PlaceObject2 = 26,
    RemoveObject2 = 28,
    DefineShape3 = 32,
    DefineText2 = 33,
    DefineBitsJPEG3 = 35,
    DefineBitsLossless2 = 36,
    DefineButton2 = 34,
    DefineEditText = 37,
    DefineSprite = 39,
    FrameLabel = 43,
    SoundStreamHead2 = 45,
    DefineFont2 = 48,
    ExportAssets = 56,
    DefineVideoStream = 60,
    VideoFrame = 61,
    DefineFontInfo2 = 62,
    FileAttributes = 69,
    PlaceObject3 = 70,
    DefineFont3 = 75,
    DefineShape4 = 83,
    StartSound2 = 89,
    DefineBitsJPEG4 = 90,
};
}

// Sound formats and rate codes as movies store them.
namespace sound {
enum : int {
    PcmNative = 0,
    Adpcm = 1,
    Mp3 = 2,
    PcmLittle = 3,
    Nelly16k = 4,
    Nelly8k = 5,
    Nelly = 6,
    Speex = 11,
};
enum : int { Rate5k = 0, Rate11k = 1, Rate22k = 2, Rate44k = 3 };
} // namespace sound

struct SoundDesc {
    int format = sound::PcmLittle;
    int rate = sound::Rate44k;
    bool sixteenBit = true;
    bool stereo = false;
    uint32_t sampleCount = 0;
    QByteArray data{};   // the coded samples
    int seekSamples = 0; // MP3 only: written in front of the frames
};

struct EnvelopePoint {
    uint32_t pos44;
    int left, right; // 0..32768
};

struct SoundInfoDesc {
    bool syncStop = false;
    bool syncNoMultiple = false;
    std::optional<uint32_t> inPoint{}, outPoint{};
    std::optional<int> loops{};
    std::vector<EnvelopePoint> envelope{};
};
QByteArray soundInfoBytes(const SoundInfoDesc& info);

// Video codec ids as DefineVideoStream stores them.
namespace video {
enum : int { SorensonH263 = 2, ScreenVideo = 3, Vp6 = 4, Vp6Alpha = 5, ScreenVideo2 = 6 };
}

struct VideoStreamDesc {
    int codec = video::SorensonH263;
    int frameCount = 0;
    QSize size{};       // pixels
    int deblocking = 0; // 0 as the packets say, 1 off, 2..5 on
    bool smoothing = false;
};

struct StreamHeadDesc {
    int format = sound::Mp3;
    int rate = sound::Rate44k;
    bool sixteenBit = true;
    bool stereo = false;
    int sampleCount = 0; // samples a frame
    int latencySeek = 0; // MP3 only
    bool version2 = false;
};

// Bits most significant first, then byte-aligned little-endian values. Byte writes first
// flush a partly filled bit byte, as the format's records expect.
class BitWriter {
  public:
    void ub(uint32_t value, int bits);
    void sb(int32_t value, int bits);
    void fb(double value, int bits); // 16.16 fixed point
    void flag(bool on) { ub(on ? 1 : 0, 1); }
    void align();

    void u8(uint32_t v);
    void u16(uint32_t v);
    void u32(uint32_t v);
    void s16(int32_t v) { u16(static_cast<uint16_t>(v)); }
    void fixed8(double v) { s16(static_cast<int32_t>(v * 256)); }
    void bytes(const QByteArray& b);
    void cString(const QString& s); // UTF-8 with a NUL

    void rect(const QRect& twips);
    void matrix(const QTransform& m);
    void cxform(const ColorTransform& c, bool withAlpha);
    void rgb(QRgb c);
    void rgba(QRgb c);

    // Bits needed for value as an unsigned / signed field.
    static int ubits(uint32_t value);
    static int sbits(int32_t value);
    static int sbits(std::initializer_list<int32_t> values);

    const QByteArray& data();
    int size() { return static_cast<int>(data().size()); }

  private:
    QByteArray out_;
    uint32_t acc_ = 0;
    int accBits_ = 0;
};

// The zlib stream of data (no length prefix), as bitmaps and CWS movies carry it.
QByteArray zlib(const QByteArray& data);

struct GradientStop {
    int ratio; // 0..255
    QRgb color;
};

struct FillStyle {
    enum Kind { Solid = 0x00, Linear = 0x10, Radial = 0x12, Focal = 0x13, Bitmap = 0x40 };
    int type = Solid; // the raw fill type byte; bitmaps: 0x40 repeat, 0x41 clip, +2 unsmoothed
    QRgb color = 0xff000000;
    QTransform matrix{}; // gradient square (-16384..16384 twips) or bitmap pixels to shape twips
    std::vector<GradientStop> stops{};
    int spread = 0;        // 0 pad, 1 reflect, 2 repeat
    int interpolation = 0; // 0 normal RGB, 1 linear RGB
    double focal = 0;      // -1..1
    int bitmapId = 0;

    static FillStyle solid(QRgb c);
    static FillStyle linear(const QTransform& m, std::vector<GradientStop> stops);
    static FillStyle radial(const QTransform& m, std::vector<GradientStop> stops);
    static FillStyle focalRadial(const QTransform& m, std::vector<GradientStop> stops, double f);
    static FillStyle bitmap(int id, const QTransform& m, bool clipped = false, bool smooth = true);
};

struct LineStyle {
    int width = 20; // twips
    QRgb color = 0xff000000;
    // DefineShape4's LineStyle2 only:
    int startCap = 0, endCap = 0; // 0 round, 1 none, 2 square
    int join = 0;                 // 0 round, 1 bevel, 2 miter
    double miterLimit = 3;
    bool noHScale = false, noVScale = false, pixelHinting = false, noClose = false;
    std::optional<FillStyle> fill{}; // fill inside the stroke instead of the colour

    static LineStyle solid(int width, QRgb c) {
        LineStyle l;
        l.width = width;
        l.color = c;
        return l;
    }
};

// A shape's edges and styles. The pen is absolute; edges are stored as deltas.
class Shape {
  public:
    // Styles are numbered from 1 in the order added (0 means none). Adding styles after
    // edges starts a new style array in a style-change record (DefineShape2 and later).
    int addFill(const FillStyle& f);
    int addLine(const LineStyle& l);

    // Style changes take effect at the next edge.
    Shape& moveTo(int x, int y);
    Shape& fill0(int index);
    Shape& fill1(int index);
    Shape& line(int index);
    Shape& lineTo(int x, int y);
    Shape& curveTo(int cx, int cy, int x, int y);

    // A closed polygon with the given styles. Fill1 is on the right of each edge, so points in
    // clockwise screen order (y down) put the inside on the fill1 side.
    Shape& polygon(const std::vector<QPoint>& points, int fill1, int fill0 = 0, int line = 0);
    Shape& rectangle(const QRect& r, int fill1, int line = 0);

    bool usesNewStyles() const { return styleArrays_.size() > 1; }
    QRect bounds() const; // edges' extent (without strokes)
    int maxLineWidth() const;
    int minimumVersion() const; // the lowest DefineShape version that holds every style

    // SHAPEWITHSTYLE for DefineShape<version>.
    QByteArray encode(int version) const;
    // SHAPE as fonts store glyphs: one fill bit, no line bits, no style arrays.
    QByteArray encodeGlyph() const;

  private:
    struct Styles {
        std::vector<FillStyle> fills{};
        std::vector<LineStyle> lines{};
    };
    struct Record {
        enum Kind { Change, Line, Curve } kind;
        // Change
        std::optional<QPoint> moveTo{};
        std::optional<int> fill0{}, fill1{}, line{};
        int newStyles = -1; // index into styleArrays_
        // Edges: deltas
        int dx = 0, dy = 0, cdx = 0, cdy = 0;
    };
    Record& pendingChange();
    void writeStyles(BitWriter& w, const Styles& s, int version) const;
    void writeRecords(BitWriter& w, int fillBits, int lineBits, int version) const;

    std::vector<Styles> styleArrays_{Styles{}};
    std::vector<Record> records_{};
    QPoint pen_;
    QRect bounds_{};
    bool haveBounds_ = false;
};

// An onClipEvent handler: CLIPEVENTFLAGS bits as the engine numbers them (ClipEvent), the
// key for a key press, and the action records (with their end action).
struct ClipActionDesc {
    uint32_t events = 0;
    int keyCode = 0;
    QByteArray code{};
};

struct Place {
    int depth = 1;
    int character = 0; // 0: none (a move of the existing object)
    bool move = false;
    std::optional<QTransform> matrix{};
    std::optional<ColorTransform> cxform{};
    std::optional<int> ratio{};
    std::optional<QString> name{};
    std::optional<int> clipDepth{};
    std::optional<int> blendMode{}; // PlaceObject3 only
    bool cacheAsBitmap = false;     // PlaceObject3 only
    bool version3 = false;          // PlaceObject3 even without its own fields
    // Clip actions; flags are written 32 bits wide unless the movie is older than SWF 6.
    std::vector<ClipActionDesc> clipActions{};
    bool shortClipEventFlags = false; // 16-bit flags, as SWF 5 movies store them
};

// One BUTTONCONDACTION of DefineButton2: condition bits as the engine numbers them
// (ButtonCondition), a key code, and the action records.
struct ButtonActionDesc {
    uint32_t conditions = 0;
    int keyCode = 0;
    QByteArray code{};
};

// Frame actions (DoAction bodies).
class Actions {
  public:
    Actions& stop();
    Actions& play();
    Actions& nextFrame();
    Actions& prevFrame();
    Actions& gotoFrame(int frame); // 0-based
    Actions& gotoLabel(const QString& label);
    Actions& raw(int code, const QByteArray& payload = {});
    QByteArray bytes() const; // with the end action
  private:
    BitWriter w_;
};

// A list of tags with a frame count: a sprite's timeline, or the body of a movie.
class Timeline {
  public:
    void addTag(int code, const QByteArray& body, bool longForm = false);
    void showFrame();
    void place(const Place& p);
    void placeObject1(int character, int depth, const QTransform& m,
                      std::optional<ColorTransform> cx = {});
    void remove(int depth); // RemoveObject2
    void removeObject1(int character, int depth);
    void frameLabel(const QString& label);
    void doAction(const Actions& a);
    void doAction(const QByteArray& code); // action records as they are, end action included
    void doInitAction(int spriteId, const QByteArray& code);
    void startSound(int soundId, const SoundInfoDesc& info = {});
    void startSound2(const QString& className, const SoundInfoDesc& info = {});
    void soundStreamHead(const StreamHeadDesc& head);
    void soundStreamBlock(const QByteArray& data); // as stored
    // An MP3 block: the sample count and seek fields, then the frames.
    void soundStreamBlockMp3(int sampleCount, int seekSamples, const QByteArray& frames);
    void videoFrame(int streamId, int frameNumber, const QByteArray& data);

    int frameCount() const { return frames_; }
    const QByteArray& tags() const { return tags_; }

  protected:
    QByteArray tags_;
    int frames_ = 0;
};

// Character data shared by fonts and texts.
struct Glyph {
    Shape shape{}; // font units: 1024 an em (DefineFont3: 20480)
    uint16_t code = 0;
    int advance = 0;
};

struct FontDesc {
    QString name = "Test";
    bool bold = false, italic = false;
    bool layout = true; // ascent, descent, leading, advances
    int ascent = 800, descent = 224, leading = 0;
    std::vector<Glyph> glyphs{};
};

struct TextRun {
    int fontId = 0; // 0 keeps the previous record's font
    int height = 0; // twips
    std::optional<QRgb> color{};
    std::optional<int> x{}, y{};               // twips
    std::vector<std::pair<int, int>> glyphs{}; // glyph index, advance (twips)
};

struct EditTextDesc {
    QRect bounds{}; // twips
    QString text{};
    bool hasText = true;
    int fontId = 0;
    int height = 240; // twips
    std::optional<QRgb> color{};
    bool wordWrap = false, multiline = false, password = false, readOnly = true;
    bool border = false, html = false, useOutlines = false, autoSize = false, noSelect = false;
    std::optional<int> maxLength{};
    bool layout = false;
    int align = 0; // 0 left, 1 right, 2 centre, 3 justify
    int leftMargin = 0, rightMargin = 0, indent = 0, leading = 0;
    QString variable{};
    QString fontClass{}; // DefineEditText's font class name instead of an id when set
};

// Tag bodies (character id first), for tests that decode a single tag.
enum class LosslessFormat { Colormapped = 3, Rgb15 = 4, Rgb32 = 5 };
// The image's pixels as straight colours; DefineBitsLossless (version 1) drops alpha.
// Colormapped images must have at most 256 colours.
QByteArray losslessBody(int id, const QImage& image, int version, LosslessFormat format);
// Any raw content: format, declared size, colour-table size (format 3) and uncompressed data.
QByteArray losslessRawBody(int id, int format, int width, int height, int colorTableSize,
                           const QByteArray& data);
QByteArray jpegData(const QImage& image, int quality = 90);
QByteArray pngData(const QImage& image);
// DefineBitsJPEG2 body; erroneousHeader puts FF D9 FF D8 in front, as old tools did.
QByteArray jpeg2Body(int id, const QByteArray& imageData, bool erroneousHeader = false);
// DefineBitsJPEG3 (deblock < 0) or DefineBitsJPEG4 body: image data plus one alpha byte a pixel.
QByteArray jpeg3Body(int id, const QByteArray& imageData, const QByteArray& alpha,
                     int deblock = -1);
QByteArray fontBody(int id, const FontDesc& font, int version); // DefineFont2 / DefineFont3
QByteArray textBody(int id, const QRect& bounds, const QTransform& m,
                    const std::vector<TextRun>& runs, bool withAlpha);
QByteArray editTextBody(int id, const EditTextDesc& e);

// A whole movie. Character ids are handed out from 1.
class Movie : public Timeline {
  public:
    enum class Compression { None, Zlib };
    explicit Movie(int version = 10, QSize stagePx = {100, 100}, double frameRate = 24,
                   Compression c = Compression::None);

    void setBackground(QRgb c);
    // A stage that is not a whole number of pixels, in twips (replaces the pixel size).
    void setStageTwips(const QRect& twips) { stageTwips_ = twips; }
    int nextId() { return nextId_++; }

    int defineShape(const Shape& s, int version = 0); // 0: the lowest that holds s
    int defineBitsLossless(const QImage& image, int version = 2,
                           LosslessFormat format = LosslessFormat::Rgb32);
    int defineBitsJPEG2(const QImage& image, bool erroneousHeader = false);
    int defineBitsJPEG3(const QImage& image); // alpha from the image
    int defineSprite(const Timeline& sprite);
    int defineFont(const FontDesc& font, int version = 3);
    int defineText(const QRect& bounds, const QTransform& m, const std::vector<TextRun>& runs,
                   bool withAlpha = false);
    int defineEditText(const EditTextDesc& e);
    int defineSound(const SoundDesc& s);
    int defineVideoStream(const VideoStreamDesc& v);
    // A button with one shape for every state and no actions, then its DefineButtonSound.
    int defineButton(int shapeId);
    // A DefineButton2 with the shape in every state and these condition actions.
    int defineButton2(int shapeId, const std::vector<ButtonActionDesc>& actions);
    // A DefineButton (version 1): the shape in every state and one action list.
    int defineButton1(int shapeId, const QByteArray& code);
    void defineButtonSound(int buttonId,
                           const std::vector<std::pair<int, SoundInfoDesc>>& transitions);
    void exportAssets(const std::vector<std::pair<int, QString>>& names);

    // The complete file, ended with an End tag (and a ShowFrame if no frame was shown).
    QByteArray bytes() const;
    bool save(const QString& path) const;

  private:
    int version_;
    QSize stage_;
    QRect stageTwips_{};
    double rate_;
    Compression compression_;
    int nextId_ = 1;
};

} // namespace swfw
