// The parsed content of a movie: the character dictionary and the timelines that place them.
// Built once by the loader and never changed afterwards, except for caches of derived drawing
// data (shape paths, decoded bitmaps) that are filled on first use.
#pragma once

#include "engine/engine.h"
#include "engine/swf/fonts.h"
#include "engine/swf/sounds.h"
#include "engine/swf/text.h"
#include "engine/swf/types.h"
#include "engine/swf/video.h"

#include <QByteArray>
#include <QGradientStops>
#include <QHash>
#include <QImage>
#include <QPainterPath>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace engine::swf {

struct FillStyle {
    enum Kind { Solid, Linear, Radial, Focal, Bitmap };
    Kind kind = Solid;
    QRgb color = 0xff000000; // straight
    Matrix matrix;           // gradient square or bitmap pixels to shape twips
    QGradientStops stops;    // positions 0..1, straight colours
    int spread = 0;          // 0 pad, 1 reflect, 2 repeat
    int interpolation = 0;   // 0 RGB, 1 linear RGB
    double focal = 0;        // focal point, -1..1 of the radius
    int bitmapId = -1;
    bool clipped = false;
    bool smoothed = true;
};

struct LineStyle {
    double width = 20; // twips
    QRgb color = 0xff000000;
    int startCap = 0; // 0 round, 1 none, 2 square
    int endCap = 0;
    int join = 0; // 0 round, 1 bevel, 2 miter
    double miterLimit = 3;
    bool noHScale = false;
    bool noVScale = false;
    bool noClose = false;
    bool hasFill = false;
    FillStyle fill;
};

// One edge in absolute twips, with the styles in force where it was drawn. Style indices are
// 1-based into the edge's style group; 0 means none.
struct Edge {
    QPointF from, control, to;
    bool curved = false;
    int fill0 = 0, fill1 = 0, line = 0;
    int group = 0;
};

struct StyleGroup {
    std::vector<FillStyle> fills;
    std::vector<LineStyle> lines;
};

struct ShapeGeometry {
    std::vector<StyleGroup> groups;
    std::vector<Edge> edges;
    bool windingFill = false;
};

// Paths ready to fill and stroke, in the order they are drawn.
struct ShapePaths {
    struct Part {
        int group = 0;
        int style = 0; // 1-based index into the group's fills or lines
        bool line = false;
        QPainterPath path;
    };
    std::vector<Part> parts;
    QPainterPath outline; // everything the fills cover, for masks
};

struct ShapeChar {
    QRectF bounds;
    ShapeGeometry geometry;
    mutable std::optional<ShapePaths> paths; // built on first draw
};

struct MorphFill {
    FillStyle start, end;
};
struct MorphLine {
    LineStyle start, end;
};

struct MorphShapeChar {
    QRectF startBounds, endBounds;
    std::vector<MorphFill> fills;
    std::vector<MorphLine> lines;
    std::vector<Edge> startEdges, endEdges; // paired by index
    mutable int cachedRatio = -1;
    mutable ShapeGeometry cachedGeometry;
    mutable ShapePaths cachedPaths;
};

struct BitmapChar {
    int tagCode = 0;
    QByteArray body; // the tag body after the character id
    mutable bool decoded = false;
    mutable QImage image;
};

// A frame action that drives a timeline.
struct Action {
    enum Kind {
        Stop,
        Play,
        GotoFrame,
        GotoLabel,
        NextFrame,
        PrevFrame,
        SetTarget,
        StopSounds,
        ToggleQuality
    };
    Kind kind = Stop;
    int frame = 0;             // 0-based, for GotoFrame
    QString text;              // label or target path
    bool play = false;         // GotoFrame/GotoLabel: play on afterwards (gotoFrame2's flag)
    bool changesState = false; // whether `play` applies
};

struct PlaceRecord {
    int tagCode = 0;
    int depth = 0;
    bool move = false;
    std::optional<int> characterId;
    std::optional<Matrix> matrix;
    std::optional<ColorTransform> colorTransform;
    std::optional<int> ratio;
    std::optional<QString> name;
    std::optional<int> clipDepth;
    std::optional<int> blendMode;
    std::optional<bool> cacheAsBitmap;
    std::optional<bool> visible;
    QByteArray filters; // the filter list as stored, parsed by the compositing code
};

struct ControlTag {
    enum Kind { Place, Remove, Background };
    Kind kind = Place;
    PlaceRecord place; // Place; Remove uses place.depth (and characterId for RemoveObject 1)
    QRgb color = 0;    // Background
};

struct Frame {
    std::vector<ControlTag> tags;
    std::vector<Action> actions;
    std::vector<StartSoundTag> sounds;
    std::optional<StreamBlock> streamBlock;
};

struct Timeline {
    std::vector<Frame> frames; // at least one
    QHash<QString, int> labels;
    std::optional<StreamHead> streamHead; // the first SoundStreamHead
};

struct SpriteChar {
    Timeline timeline;
};

struct ButtonRecord {
    int characterId = 0;
    int depth = 0;
    Matrix matrix;
    ColorTransform colorTransform;
    std::optional<int> blendMode;
    QByteArray filters;
};

struct ButtonChar {
    std::vector<ButtonRecord> upState; // sorted by depth
    ColorTransform colorTransform;     // DefineButtonCxform
    ButtonSounds sounds;               // DefineButtonSound
};

// A tag kept whole for code that reads it later.
struct OpaqueChar {
    int tagCode = 0;
    QByteArray body;
};

struct FontChar {
    Font font;
};
struct TextChar {
    StaticText text;
};
struct EditTextChar {
    EditText text;
};

using Character =
    std::variant<ShapeChar, MorphShapeChar, BitmapChar, SpriteChar, ButtonChar, FontChar, TextChar,
                 EditTextChar, OpaqueChar, SoundChar, VideoStreamChar>;

} // namespace engine::swf

namespace engine {

struct MovieData {
    MovieInfo info;
    QColor background = Qt::white;
    bool hasBackground = false;
    QByteArray jpegTables;
    swf::Timeline root;
    std::map<int, std::shared_ptr<swf::Character>> dictionary;
    QHash<QString, int> exports; // ExportAssets and SymbolClass names to character ids
    std::vector<QString> warnings;
    std::optional<Truncation> truncation; // the root timeline stopped before its End tag

    const swf::Character* character(int id) const {
        auto it = dictionary.find(id);
        return it == dictionary.end() ? nullptr : it->second.get();
    }
    // The character exported under name (names match without regard to case), or 0.
    int exportedId(const QString& name) const {
        auto it = exports.find(name.toLower());
        return it == exports.end() ? 0 : it.value();
    }
};

} // namespace engine
