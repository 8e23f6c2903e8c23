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
    // A picture a script gives (beginBitmapFill), shown in place of the bitmap id's; the
    // owner may change its pixels later and the fill shows them.
    std::shared_ptr<const QImage> image;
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
    // Everything the fills cover, for masks: joined on first use (render::maskOutline), as
    // joining regions is costly and most shapes never mask.
    mutable std::optional<QPainterPath> outline;
    QRectF extent; // every part's control points: where the edges can reach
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

// onClipEvent handlers as PlaceObject2/3 carry them. Event bits are those of the 32-bit
// CLIPEVENTFLAGS read little-endian (SWF 5 movies store only the low 16).
namespace ClipEvent {
enum : uint32_t {
    Load = 1u << 0,
    EnterFrame = 1u << 1,
    Unload = 1u << 2,
    MouseMove = 1u << 3,
    MouseDown = 1u << 4,
    MouseUp = 1u << 5,
    KeyDown = 1u << 6,
    KeyUp = 1u << 7,
    Data = 1u << 8,
    Initialize = 1u << 9,
    Press = 1u << 10,
    Release = 1u << 11,
    ReleaseOutside = 1u << 12,
    RollOver = 1u << 13,
    RollOut = 1u << 14,
    DragOver = 1u << 15,
    DragOut = 1u << 16,
    KeyPress = 1u << 17,
    Construct = 1u << 18,
};
}

struct ClipAction {
    uint32_t events = 0; // ClipEvent bits
    int keyCode = 0;     // with KeyPress: the key it waits for
    QByteArray code;     // action records, as stored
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
    std::vector<ClipAction> clipActions;
};

struct ControlTag {
    enum Kind { Place, Remove, Background };
    Kind kind = Place;
    PlaceRecord place; // Place; Remove uses place.depth (and characterId for RemoveObject 1)
    QRgb color = 0;    // Background
};

// A DoAction's byte code, with its place among the frame's control tags.
struct ActionBlock {
    QByteArray code;
    int afterTags = 0; // how many of the frame's tags come before it
};

// A DoInitAction: code run once for a sprite definition, where it stands among the frame's
// control tags, before the frame's queued actions.
struct InitActionBlock {
    int spriteId = 0;
    QByteArray code;
    int afterTags = 0; // how many of the frame's tags come before it
};

struct Frame {
    std::vector<ControlTag> tags;
    std::vector<ActionBlock> scripts;
    std::vector<InitActionBlock> initScripts;
    std::vector<StartSoundTag> sounds;
    std::optional<StreamBlock> streamBlock;
};

struct Timeline {
    std::vector<Frame> frames; // at least one
    QHash<QString, int> labels;
    std::optional<StreamHead> streamHead; // the first SoundStreamHead
    bool declaredEmpty = false;           // a sprite whose header counts no frames
};

struct SpriteChar {
    Timeline timeline;
};

struct ButtonRecord {
    int states =
        0; // ButtonState bits: the states that show it (hit: the area that takes the mouse)
    int characterId = 0;
    int depth = 0;
    Matrix matrix;
    ColorTransform colorTransform;
    std::optional<int> blendMode;
    QByteArray filters;
};

namespace ButtonState {
enum : int { Up = 1, Over = 2, Down = 4, Hit = 8 };
}

// Button transitions that run actions (DefineButton2's BUTTONCONDACTION conditions).
namespace ButtonCondition {
enum : uint32_t {
    IdleToOverUp = 1u << 0,
    OverUpToIdle = 1u << 1,
    OverUpToOverDown = 1u << 2,
    OverDownToOverUp = 1u << 3,
    OverDownToOutDown = 1u << 4,
    OutDownToOverDown = 1u << 5,
    OutDownToIdle = 1u << 6,
    IdleToOverDown = 1u << 7,
    OverDownToIdle = 1u << 8,
};
}

struct ButtonAction {
    uint32_t conditions = 0; // ButtonCondition bits
    int keyCode = 0;         // a key press that runs it, 0 for none
    QByteArray code;
};

struct ButtonChar {
    std::vector<ButtonRecord> upState; // sorted by depth
    std::vector<ButtonRecord> records; // every state's, sorted by depth
    bool trackAsMenu = false;          // DefineButton2: presses pass from button to button
    std::vector<ButtonAction> actions; // DefineButton's single list is one release action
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
    // The root frame whose tags export a name: scripts can attach it once the movie's root has
    // played that frame. Names missing here are there from the start.
    QHash<QString, int> exportFrames;
    QString baseDir; // the folder the movie file is in (files beside it), or empty
    // ImportAssets: characters another movie file exports, by the id this movie gives them.
    struct Import {
        QString url;
        int id = 0;
        QString name;
    };
    std::vector<Import> imports;
    // Resolved imports: the movies they come from, and which movie each imported id belongs to
    // (its timeline's ids are that movie's).
    std::vector<std::shared_ptr<const Movie>> importedMovies;
    std::map<int, const MovieData*> importOwners;
    std::vector<QString> warnings;
    std::optional<Truncation> truncation; // the root timeline stopped before its End tag

    const swf::Character* character(int id) const {
        auto it = dictionary.find(id);
        return it == dictionary.end() ? nullptr : it->second.get();
    }
    // The movie a character's own ids refer to: this one, or the one it was imported from.
    const MovieData* ownerOf(int id) const {
        auto it = importOwners.find(id);
        return it == importOwners.end() ? this : it->second;
    }
    // The character exported under name (names match without regard to case), or 0.
    int exportedId(const QString& name) const {
        auto it = exports.find(name.toLower());
        return it == exports.end() ? 0 : it.value();
    }
    int exportFrame(const QString& name) const { return exportFrames.value(name.toLower(), 0); }
};

} // namespace engine
