// The movie engine's public API: load a SWF movie, run its timeline, draw its frames.
// Nothing here depends on widgets; QImage and QPainter are the only drawing types.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class QPainter;

namespace engine {

// A movie that cannot be read. what() is the user-facing text.
class MovieError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class Compression { None, Zlib, Lzma };

struct MovieInfo {
    Compression compression = Compression::None;
    int version = 0;
    quint32 fileLength = 0; // as the header declares it
    QRectF frameRect;       // stage rectangle in pixels (twips / 20)
    double frameRate = 0;   // frames per second
    int frameCount = 0;     // as the header declares it
};

// Where a movie's data stops before its End tag. What came before is loaded and plays.
struct Truncation {
    int tag = 0;   // the root timeline's tag that is cut short, or would have come next; from 1
    int code = -1; // that tag's code, or -1 when the data stops between two tags
    int frame = 0; // the frame it belongs to, from 0
};

struct MovieData; // parsed content; private to the engine

// A parsed movie. Immutable once loaded; shared by every player that shows it.
class Movie {
  public:
    // Throws MovieError on a file that is not a movie or cannot be read. Characters the movie
    // imports from other movie files (ImportAssets) are read from baseDir, the folder the movie
    // came from (fromFile: the file's); without one, or where a file is missing, they stay out.
    static std::shared_ptr<const Movie> fromBytes(const QByteArray& bytes,
                                                  const QString& baseDir = {});
    static std::shared_ptr<const Movie> fromFile(const QString& path);

    ~Movie();
    const MovieInfo& info() const;
    QColor backgroundColor() const; // the first SetBackgroundColor, white without one
    int totalFrames() const;        // frames the timeline really has (at least 1)
    // Set when the file ends early: a download cut short, a damaged copy.
    std::optional<Truncation> truncation() const;

    const MovieData& data() const { return *d_; }
    // Wraps parsed content (the loader's).
    static std::shared_ptr<const Movie> adopt(std::unique_ptr<MovieData> d);

  private:
    explicit Movie(std::unique_ptr<MovieData> d);
    std::unique_ptr<MovieData> d_;
};

// The reference player's four drawing levels. Low draws without antialiasing and smooths no
// bitmap; medium antialiases (the reference takes fewer samples a pixel) and smooths no bitmap;
// high smooths the bitmaps the movie marks for smoothing (from version 8 on: older movies
// cannot mark them); best smooths every bitmap.
enum class Quality { Low, Medium, High, Best };
enum class ScaleMode { ShowAll, NoBorder, ExactFit, NoScale };

struct ViewOptions {
    Quality quality = Quality::High;
    ScaleMode scaleMode = ScaleMode::ShowAll;
    // Share of the movie shown: 1 the whole movie, 0.5 zoomed in by two, 2 zoomed out by two.
    double zoom = 1.0;
    std::optional<QColor> background; // replaces the movie's background colour when set
};

// Input as the movie receives it. Positions are stage pixels from the stage's top left corner
// (Player::stagePoint maps a view's pixels there); keys go by the numbers the reference player
// gives them (Key.getCode: the same on every keyboard layout), with the character they type.
// The editing commands of a focused text field, in the order the command line names them.
enum class TextCommand {
    Paste,
    Copy,
    Cut,
    SelectAll,
    Enter,
    Backspace,
    Delete,
    MoveLeft,
    MoveRight,
    MoveLeftLine, // to the start of the line
    MoveRightLine // to its end
};

enum class MouseButton { Left, Right, Middle };
// The pointer the movie wants: an arrow, the hand over buttons, none while Mouse.hide() holds.
enum class Cursor { Arrow, Hand, Hidden };
namespace key {
enum : int {
    Backspace = 8,
    Tab = 9,
    Enter = 13,
    Shift = 16,
    Control = 17,
    Alt = 18,
    CapsLock = 20,
    Escape = 27,
    Space = 32,
    PageUp = 33,
    PageDown = 34,
    End = 35,
    Home = 36,
    Left = 37,
    Up = 38,
    Right = 39,
    Down = 40,
    Insert = 45,
    Delete = 46,
};
// The code of a character key as the reference player numbers it ('a' and 'A' are 65, '1'
// is 49, ';' is 186, ...); 0 for a character no key of a US keyboard makes.
int codeOfCharacter(char16_t c);
} // namespace key

// The sound a player makes: 44.1 kHz stereo, pulled by whatever plays it, from one thread of
// its own (never the one that runs the player).
class AudioSource {
  public:
    static constexpr int kRate = 44100;
    virtual ~AudioSource() = default;
    // The next `frames` frames of the mix, two 16-bit samples each, left first.
    virtual void render(int16_t* out, int frames) = 0;
};

// While a streamed sound leads the timeline: how far the timeline is behind what is heard.
struct SoundLead {
    int framesBehind = 0;     // frames to move on now (0: wait for the sound)
    int64_t framesToNext = 0; // output frames of sound until the next frame is due
};

// Where a player's scripts speak to the program that shows the movie.
class ScriptOutput {
  public:
    virtual ~ScriptOutput() = default;
    // One line of the player's log: a trace() call, or a warning the player writes there.
    virtual void trace(const QString& line) = 0;
    // fscommand(command, args), or getURL("FSCommand:command", args).
    virtual void fsCommand(const QString& command, const QString& args) {
        (void)command;
        (void)args;
    }
    // A web or mail address the movie asks to open (getURL), only ever after the person acted
    // on the movie; the program opens it through the desktop, or not at all.
    virtual void openUrl(const QString& url, const QString& window) {
        (void)url;
        (void)window;
    }
};

// The folder a movie's shared objects are kept in between runs, for a movie or package named
// by `key`: under the user's data folder (QStandardPaths), or the folder the environment
// variable ZEP_SHARED_OBJECTS_DIR names.
QString sharedObjectFolder(const QString& key);

// How a player presents itself to the movie's scripts.
struct ScriptSetup {
    ScriptOutput* output = nullptr; // none: trace() output is dropped
    QString url;                    // the movie's own address (_url); empty: file:///movie.swf
    // The folder the movie's relative loads (loadMovie, LoadVars, XML.load) read from; empty:
    // nothing loads from files.
    QString baseDir;
    // The movies of the package the movie came from, by file name (a relative load of one of
    // these names reads it); none outside a package.
    std::function<std::optional<QByteArray>(const QString& name)> packageFile;
    // The folder the movie's shared objects are kept in between runs (sharedObjectFolder
    // gives the usual one); empty: they last for this run only.
    QString storageDir;
};

namespace render {
struct FrameCache;
struct FrameSketch;
} // namespace render
namespace sound {
class SoundStage;
}
class PlayerState; // display lists of the root and every sprite; private to the engine
class StreamSync;

// One running instance of a movie: the root timeline with its display list.
// Frames are numbered from 0. No call here starts playback except play().
class Player {
  public:
    // autoPlay: the timeline plays from its first frame unless that frame's actions stop it,
    // as a freshly loaded movie does in a player.
    explicit Player(std::shared_ptr<const Movie> movie, bool autoPlay = false,
                    const ScriptSetup& scripts = {});
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    const Movie& movie() const;
    int totalFrames() const;
    int currentFrame() const;
    bool isPlaying() const;
    bool loop() const;
    void setLoop(bool on);

    void play();
    void stop();               // keeps the frame
    void gotoFrame(int frame); // clamped to the movie; does not start playback
    void back();               // one frame back, halted there
    void forward();            // one frame forward, halted there
    // What a seek does to the sound without moving: event sounds stop, the stream starts
    // again at this frame.
    void seekInPlace();
    // The viewer's pause, apart from the timeline's own stops (a movie that stops on a frame
    // keeps its event sounds playing): every sound holds until resumed.
    void setSoundPaused(bool paused);
    bool soundPaused() const;

    // One tick of the movie's clock: a playing root timeline moves on one frame (running the
    // frame actions, looping or halting at the end); sprites move on with it. The scripts'
    // clock (getTimer, intervals) moves on one frame interval.
    void advance();
    // Milliseconds of movie time since the first frame, as getTimer() reports them.
    double clock() const;
    // The size in pixels of the view that shows the movie: the Stage object's size while the
    // movie does not scale (its listeners hear onResize).
    void setViewSize(QSize size);
    // The person clicked or typed on the movie: from now on its getURL may open web pages.
    void noteUserAction();
    // Completes the loads the movie asked for that are still pending, as a player that keeps
    // running would by its next frame (a headless run's last step).
    void completeLoads();

    // The movie's sound, for an audio output to pull.
    std::shared_ptr<AudioSource> audio() const;
    // Brings the sound in line with the timeline (streams follow pauses and seeks). advance()
    // does this itself; call it when the timeline may have changed without a tick.
    void syncSound();
    // While the root timeline's streamed sound plays, the timeline follows it: `heard` is the
    // output frame the listener hears now (frames rendered less those the device still
    // holds). Without such a stream the frame clock leads and this is empty.
    std::optional<SoundLead> soundLead(int64_t heard) const;

    // Draws the current frame into the viewport of the painter, as the view options say.
    void render(QPainter& painter, const QRect& viewport, const ViewOptions& view) const;
    // The current frame as an image of the given size.
    QImage renderImage(QSize size, const ViewOptions& view) const;

    // ---- input (see MouseButton); each event runs the handlers it sets off before returning
    void mouseMove(QPointF pos);
    void mouseDown(QPointF pos, MouseButton button = MouseButton::Left);
    void mouseUp(QPointF pos, MouseButton button = MouseButton::Left);
    void mouseWheel(int lines); // up is positive
    // code: the key's number; ascii: the character it makes, 0 for none
    void keyDown(int code, int ascii = 0);
    void keyUp(int code, int ascii = 0);
    // What the keys typed, after their keyDown, for the focused text field (key-press
    // handlers of buttons and clips go by keyDown's code and character).
    void textInput(const QString& text);
    // An editing command for the focused text field. `clipboard` is what Paste inserts, and
    // Copy and Cut put the selection there.
    void textCommand(TextCommand command, QString& clipboard);
    // The player gains or loses the keyboard focus: keys held are let go.
    void focusChanged(bool in);
    Cursor cursor() const;
    // The stage pixel drawn at a point of a viewport that render() draws into.
    QPointF stagePoint(QPointF device, const QRect& viewport, const ViewOptions& view) const;
    // For a control that keeps the frame it last drew: where in `viewport` the current frame
    // differs from it. Empty when nothing changed, the whole viewport when the view, the
    // viewport or most of the picture changed. The current frame becomes the one kept.
    QRegion takeChangedArea(const QRect& viewport, const ViewOptions& view);
    // Moves on whenever what the stage shows may have changed.
    uint64_t changeCount() const;

    PlayerState& state() { return *s_; }
    const PlayerState& state() const { return *s_; }

  private:
    std::shared_ptr<const Movie> movie_;
    std::unique_ptr<PlayerState> s_;
    std::unique_ptr<render::FrameCache> cache_; // cache-as-bitmap images, kept between frames
    std::shared_ptr<sound::SoundStage> sound_;
    std::unique_ptr<StreamSync> streams_;
    std::unique_ptr<render::FrameSketch> shown_; // what takeChangedArea last saw
    uint64_t shownChanges_ = 0;
    uint64_t shownBitmaps_ = 0; // BitmapData's generation when the kept frame was drawn
};

// Plays a player headless, frame by frame, keeping the sound it makes: what an audio device
// would be sent, 44.1 kHz interleaved stereo. Each frame's share of sound is mixed before the
// timeline moves on, so a sound started on frame n begins n frame intervals in.
class SoundRecorder {
  public:
    explicit SoundRecorder(Player& player);
    void frame(); // the current frame's sound, then one tick
    const std::vector<int16_t>& samples() const { return samples_; }
    int64_t frames() const { return static_cast<int64_t>(samples_.size() / 2); }

  private:
    Player& player_;
    std::shared_ptr<AudioSource> audio_;
    int64_t ticks_ = 0;
    std::vector<int16_t> samples_;
};

} // namespace engine
