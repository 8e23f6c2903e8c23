/*
 * Builds a MovieData from a movie's bytes. loadMovie decompresses, reads the fixed header and
 * hands the rest to Loader::timeline, which splits the tag stream into frames at each ShowFrame
 * and passes every other tag to tag(). Control tags such as placements, removals, scripts, sounds
 * and labels go into the current frame of whichever timeline is being read. Definitions go into
 * the shared dictionary only while the root is read, and DefineSprite recurses into timeline with
 * its own body. A tag that fails to parse becomes a warning and reading goes on, so one bad tag
 * costs only itself.
 */
#include "engine/swf/loader.h"

#include "engine/swf/reader.h"
#include "engine/swf/shapes.h"
#include "engine/swf/sounds.h"
#include "engine/swf/video.h"

#include <algorithm>

namespace engine::swf {

namespace {

// Codes as found in each tag header. Only the codes the loader acts on are listed; tag() ignores
// any other code.
enum Tag {
    End = 0,
    ShowFrame = 1,
    DefineShape = 2,
    PlaceObject = 4,
    RemoveObject = 5,
    DefineBits = 6,
    DefineButton = 7,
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
    DefineButtonCxform = 23,
    PlaceObject2 = 26,
    RemoveObject2 = 28,
    DefineShape3 = 32,
    DefineText2 = 33,
    DefineButton2 = 34,
    DefineBitsJPEG3 = 35,
    DefineBitsLossless2 = 36,
    DefineEditText = 37,
    DefineSprite = 39,
    FrameLabel = 43,
    SoundStreamHead2 = 45,
    DefineMorphShape = 46,
    DefineFont2 = 48,
    ExportAssets = 56,
    ImportAssets = 57,
    DoInitAction = 59,
    DefineVideoStream = 60,
    VideoFrame = 61,
    DefineFontInfo2 = 62,
    PlaceObject3 = 70,
    ImportAssets2 = 71,
    DefineFont3 = 75,
    SymbolClass = 76,
    DefineShape4 = 83,
    DefineMorphShape2 = 84,
    StartSound2 = 89,
    DefineBitsJPEG4 = 90,
};

// Skips a filter list, returning its bytes. Sizes are those the format fixes for each filter.
QByteArray readFilterList(Reader& r) {
    // The returned bytes span from the count byte through the last filter, so callers keep the
    // list undecoded.
    size_t start = r.pos();
    int count = r.u8();
    // Every id has a fixed size after it except 4, 5 and 7, whose size depends on counts read
    // inside them.
    for (int i = 0; i < count; ++i) {
        int id = r.u8();
        switch (id) {
        case 0:
            r.skip(23);
            break;
        case 1:
            r.skip(9);
            break;
        case 2:
            r.skip(15);
            break;
        case 3:
            r.skip(27);
            break;
        case 4:
        case 7: {
            int n = r.u8();
            // The byte after the id counts 5-byte entries, followed by 19 fixed bytes: a count of
            // 2 skips 29 bytes.
            r.skip(static_cast<size_t>(n) * 5 + 19);
            break;
        }
        case 5: {
            int x = r.u8(), y = r.u8();
            // Two bytes give a width and height, and x*y 4-byte values sit between 8 leading and 5
            // trailing bytes, so a 3 by 3 grid skips 49 bytes.
            r.skip(8 + static_cast<size_t>(x) * y * 4 + 4 + 1);
            break;
        }
        case 6:
            r.skip(80);
            break;
        default:
            // The list's length is then unknown, so the whole place or button tag is lost and
            // timeline records a warning.
            throw MovieError("Unknown filter");
        }
    }
    size_t end = r.pos();
    return QByteArray(reinterpret_cast<const char*>(r.data() + start),
                      static_cast<qsizetype>(end - start));
}

// CLIPACTIONS: event flags are 16 bits before SWF 6, 32 from 6 on. A damaged list keeps the
// handlers read before the damage.
void readClipActions(Reader& r, int version, std::vector<ClipAction>& out) {
    // The flag width is chosen by version, so SWF 6 and later read 32-bit event masks.
    auto flags = [&] { return version >= 6 ? r.u32() : uint32_t{r.u16()}; };
    try {
        r.u16(); // reserved
        // The union of all records' masks; it is not kept because each record carries its own.
        flags(); // every event used, repeated by the records
        while (!r.atEnd()) {
            const uint32_t events = flags();
            // A zero mask is the end record.
            if (events == 0)
                break;
            // The size is clamped to the bytes left, so an overstated size makes this the last
            // record, holding the rest of the tag.
            const size_t size = std::min<size_t>(r.u32(), r.remaining());
            Reader body = r.sub(size);
            ClipAction a;
            a.events = events;
            // A key-press record begins with its key code byte, ahead of the actions.
            if ((events & ClipEvent::KeyPress) && !body.atEnd())
                a.keyCode = body.u8();
            // The actions are kept as undecoded bytes.
            a.code = body.bytes(body.remaining());
            out.push_back(std::move(a));
        }
    } catch (const MovieError&) {
    }
}

PlaceRecord readPlace(Reader& r, int code, int version) {
    PlaceRecord p;
    p.tagCode = code;
    // PlaceObject has no flags. Id, depth and matrix are always present, and a colour transform is
    // read only when bytes remain after the matrix.
    if (code == PlaceObject) {
        p.characterId = r.u16();
        p.depth = r.u16();
        p.matrix = r.matrix();
        if (!r.atEnd())
            p.colorTransform = r.cxform(false);
        return p;
    }
    // For PlaceObject2/3, each optional field is present only when its flag bit is set. They must
    // be read in this order, since each one's position depends on the ones before it.
    uint8_t flags = r.u8();
    uint8_t flags2 = code == PlaceObject3 ? r.u8() : 0;
    p.depth = r.u16();
    p.move = flags & 1;
    // A PlaceObject3 class name is read only to get past it. It is present when bit 8 of the
    // second flags is set, or bit 16 together with a character id.
    if (code == PlaceObject3 && ((flags2 & 8) || ((flags2 & 16) && (flags & 2))))
        r.cString(); // class name
    if (flags & 2)
        p.characterId = r.u16();
    if (flags & 4)
        p.matrix = r.matrix();
    if (flags & 8)
        p.colorTransform = r.cxform(true);
    if (flags & 16)
        p.ratio = r.u16();
    if (flags & 32)
        p.name = version >= 6 ? QString::fromUtf8(r.cString()) : QString::fromLatin1(r.cString());
    if (flags & 64)
        p.clipDepth = r.u16();
    if (code == PlaceObject3) {
        if (flags2 & 1)
            p.filters = readFilterList(r);
        if (flags2 & 2)
            p.blendMode = r.u8();
        // A cache flag set with no byte after it counts as on.
        if (flags2 & 4)
            p.cacheAsBitmap = r.atEnd() ? true : r.u8() != 0;
        // The visibility byte may be missing at the tag's end, which leaves the record's default
        // visibility.
        if ((flags2 & 32) && !r.atEnd())
            p.visible = r.u8() != 0;
    }
    // Clip actions come last, after all PlaceObject3 extras.
    if (flags & 128)
        readClipActions(r, version, p.clipActions);
    return p;
}

// BUTTONCONDACTION records from the offset DefineButton2 gives; damage ends the list.
void readButtonActions(Reader& r, std::vector<ButtonAction>& out) {
    // Reading stops at the body's end, after a record of size 0, or on damage; records already
    // read are kept.
    try {
        while (!r.atEnd()) {
            const size_t start = r.pos();
            // The size counts from this record's start to the next record's start. A size of 0
            // marks the last record, which runs to the tag's end.
            const uint16_t size = r.u16();
            const uint8_t low = r.u8(), high = r.u8();
            ButtonAction a;
            // The nine condition bits are the low byte plus the high byte's lowest bit, and the
            // other seven high bits are a key code. Low 0x08 and high 0x03 give conditions 0x108
            // and key code 1.
            a.conditions = low | ((high & 1u) << 8);
            a.keyCode = high >> 1;
            // The end is clamped to the tag, so a size pointing past it gives this record the rest
            // of the tag.
            const size_t end = size == 0 ? r.size() : std::min(r.size(), start + size);
            // A size smaller than the four header bytes would make the action length negative, so
            // the list ends there.
            if (end < r.pos())
                break;
            a.code = r.bytes(end - r.pos());
            out.push_back(std::move(a));
            if (size == 0)
                break;
        }
    } catch (const MovieError&) {
    }
}

ButtonChar readButton(Reader& r, int code) {
    ButtonChar b;
    // Zero means no action list. A present list never has offset 0, since the offset counts from
    // its own field.
    size_t actionsAt = 0;
    if (code == DefineButton2) {
        b.trackAsMenu = r.u8() & 1;
        const size_t offsetAt = r.pos();
        // The offset counts from this field's position, not from the tag's start.
        const uint16_t offset = r.u16();
        if (offset)
            actionsAt = offsetAt + offset;
    }
    // Character records end at a zero flags byte. Only the low four bits are states; higher bits
    // say which extras follow.
    while (!r.atEnd()) {
        uint8_t flags = r.u8();
        if (flags == 0)
            break;
        ButtonRecord rec;
        rec.states = flags & 15;
        rec.characterId = r.u16();
        rec.depth = r.u16();
        rec.matrix = r.matrix();
        if (code == DefineButton2) {
            // DefineButton2 records always carry a colour transform. Filters and blend mode follow
            // only when flags 16 and 32 are set.
            rec.colorTransform = r.cxform(true);
            if (flags & 16)
                rec.filters = readFilterList(r);
            if (flags & 32)
                rec.blendMode = r.u8();
        }
        // Records with state bit 1 are also kept in their own list.
        if (flags & 1)
            b.upState.push_back(rec);
        // A record with no state bits is read only to advance the reader, then dropped.
        if (flags & 15)
            b.records.push_back(rec);
    }
    if (code == DefineButton) {
        // One action list, run when the button is released over it.
        ButtonAction a;
        a.conditions = ButtonCondition::OverDownToOverUp;
        // Everything after the records' end byte is the single action list.
        a.code = r.bytes(r.remaining());
        if (!a.code.isEmpty())
            b.actions.push_back(std::move(a));
    } else if (actionsAt && actionsAt < r.size()) {
        r.seek(actionsAt);
        readButtonActions(r, b.actions);
    }
    // Stable sorts by depth keep records of equal depth in the order the tag listed them.
    std::stable_sort(
        b.upState.begin(), b.upState.end(),
        [](const ButtonRecord& x, const ButtonRecord& y) { return x.depth < y.depth; });
    std::stable_sort(
        b.records.begin(), b.records.end(),
        [](const ButtonRecord& x, const ButtonRecord& y) { return x.depth < y.depth; });
    return b;
}

// Walks tag streams into one MovieData. d_ is the shared output, and rootFrame_ carries the root's
// current frame to ExportAssets; a sprite's timeline never changes it.
class Loader {
  public:
    explicit Loader(MovieData& d) : d_(d) {}

    void timeline(Reader& r, Timeline& tl, bool root) {
        // A timeline always starts with one open frame, so tags before the first ShowFrame land in
        // frame 0.
        tl.frames.clear();
        tl.frames.emplace_back();
        bool pending = false; // tags since the last ShowFrame
        int tags = 0;
        // Only the root's own data can end early; a sprite's is a clamped part of it.
        const auto cut = [&](int code) {
            // Only the first cut is kept. It records the tags read so far, the code (-1 when not
            // even a header fit) and the frame being filled.
            if (root && !d_.truncation)
                d_.truncation = Truncation{tags, code, static_cast<int>(tl.frames.size()) - 1};
        };
        for (;;) {
            ++tags;
            if (r.remaining() < 2) {
                cut(-1);
                break;
            }
            uint16_t head = r.u16();
            // The header packs a 10-bit code above a 6-bit length: 0x0043 is code 1 with 3 bytes.
            // A length of 0x3f means a 32-bit length follows, as in 0x02BF, a DefineFont (10) with
            // a long length.
            int code = head >> 6;
            size_t len = head & 0x3f;
            if (len == 0x3f) {
                if (r.remaining() < 4) {
                    cut(code);
                    break;
                }
                len = r.u32();
            }
            // A length past the data is recorded as a cut, and the tag is still read from the
            // bytes that exist.
            if (len > r.remaining())
                cut(code);
            len = std::min(len, r.remaining());
            Reader body = r.sub(len);
            // End stops this timeline. For a sprite, the root's reading continues after the
            // sprite's tag.
            if (code == End)
                break;
            if (code == ShowFrame) {
                tl.frames.emplace_back();
                if (root)
                    rootFrame_ = static_cast<int>(tl.frames.size()) - 1;
                pending = false;
                continue;
            }
            try {
                if (tag(code, body, tl, root))
                    pending = true;
            } catch (const MovieError& e) {
                // The warning names the tag code and the parser's message; the loop then moves on
                // to the next tag.
                d_.warnings.push_back(QStringLiteral("tag %1: %2").arg(code).arg(e.what()));
            }
        }
        // The frame opened by the last ShowFrame is real only if something was put in it.
        if (tl.frames.size() > 1 && !pending)
            tl.frames.pop_back();
    }

  private:
    // Returns whether the tag belongs to the current frame.
    bool tag(int code, Reader& body, Timeline& tl, bool root) {
        // Control tags go to the last frame, the one opened by the latest ShowFrame.
        Frame& frame = tl.frames.back();
        // The movie's version, read from the header, picks text encodings here for sprites as well
        // as the root.
        int version = d_.info.version;
        switch (code) {
        case PlaceObject:
        case PlaceObject2:
        case PlaceObject3: {
            ControlTag t;
            t.kind = ControlTag::Place;
            t.place = readPlace(body, code, version);
            frame.tags.push_back(std::move(t));
            return true;
        }
        case RemoveObject:
        case RemoveObject2: {
            ControlTag t;
            t.kind = ControlTag::Remove;
            if (code == RemoveObject)
                t.place.characterId = body.u16();
            t.place.depth = body.u16();
            frame.tags.push_back(std::move(t));
            return true;
        }
        case DoAction: {
            ActionBlock block;
            block.code = body.bytes(body.remaining());
            // afterTags counts the control tags that came before the script in this frame, keeping
            // its place among them.
            block.afterTags = static_cast<int>(frame.tags.size());
            frame.scripts.push_back(block);
            return true;
        }
        case FrameLabel: {
            QByteArray name = body.cString();
            QString label = version >= 6 ? QString::fromUtf8(name) : QString::fromLatin1(name);
            // The first frame to use a label keeps it; later duplicates are ignored.
            if (!tl.labels.contains(label))
                tl.labels.insert(label, static_cast<int>(tl.frames.size()) - 1);
            return true;
        }
        case SetBackgroundColor: {
            QRgb c = body.rgb();
            // Only the first colour becomes the movie's background, and every occurrence is also
            // kept as a control tag of its frame.
            if (!d_.hasBackground) {
                d_.hasBackground = true;
                d_.background = QColor::fromRgb(c);
            }
            ControlTag t;
            t.kind = ControlTag::Background;
            t.color = c;
            frame.tags.push_back(t);
            return true;
        }
        case StartSound:
        case StartSound2: {
            StartSoundTag s;
            // StartSound names the sound by id, StartSound2 by class name.
            if (code == StartSound)
                s.soundId = body.u16();
            else
                s.className = QString::fromUtf8(body.cString());
            s.info = readSoundInfo(body);
            frame.sounds.push_back(std::move(s));
            return true;
        }
        case SoundStreamHead:
        case SoundStreamHead2:
            // Only the first stream head of a timeline is kept, and it does not count as frame
            // content.
            if (!tl.streamHead)
                tl.streamHead = readStreamHead(body);
            return false;
        // Only the first block in a frame is kept, and the tag counts as frame content even when
        // dropped.
        case SoundStreamBlock:
            // A block without a head cannot be decoded; it is left silent.
            if (tl.streamHead && !frame.streamBlock)
                frame.streamBlock = readStreamBlock(body, &*tl.streamHead);
            return true;
        case VideoFrame:
            addVideoFrame(body);
            return true;
        case DoInitAction: {
            // Movies of version 5 and older know no init actions. A sprite's frames may hold
            // them as well as the movie's.
            if (version < 6)
                return false;
            InitActionBlock block;
            // The id names the sprite that the init code belongs to.
            block.spriteId = body.u16();
            block.code = body.bytes(body.remaining());
            block.afterTags = static_cast<int>(frame.tags.size());
            frame.initScripts.push_back(std::move(block));
            return true;
        }
        default:
            break;
        }
        if (!root)
            return false; // definitions belong to the movie, not to a sprite
        switch (code) {
        case DefineShape:
        case DefineShape2:
        case DefineShape3:
        case DefineShape4: {
            int id = body.u16();
            int v = code == DefineShape    ? 1
                    : code == DefineShape2 ? 2
                    : code == DefineShape3 ? 3
                                           : 4;
            define(id, parseShape(body, v));
            break;
        }
        case DefineMorphShape:
        case DefineMorphShape2: {
            int id = body.u16();
            define(id, parseMorphShape(body, code == DefineMorphShape ? 1 : 2));
            break;
        }
        case DefineBits:
        case DefineBitsLossless:
        case DefineBitsJPEG2:
        case DefineBitsJPEG3:
        case DefineBitsLossless2:
        case DefineBitsJPEG4: {
            BitmapChar b;
            int id = body.u16();
            b.tagCode = code;
            // Bitmap bodies are kept undecoded along with their tag code.
            b.body = body.bytes(body.remaining());
            define(id, std::move(b));
            break;
        }
        case JPEGTables:
            // Only the first JPEGTables tag is kept.
            if (d_.jpegTables.isEmpty())
                d_.jpegTables = body.bytes(body.remaining());
            break;
        case DefineSprite: {
            int id = body.u16();
            // The tags tell the real frame count; a sprite declaring none reports none.
            const bool none = body.u16() == 0;
            SpriteChar s;
            // The sprite's body is read as a nested timeline with root false. Definitions inside
            // it are dropped, and a short body is not recorded as truncation.
            timeline(body, s.timeline, false);
            s.timeline.declaredEmpty = none;
            define(id, std::move(s));
            break;
        }
        case DefineButton:
        case DefineButton2: {
            int id = body.u16();
            define(id, readButton(body, code));
            break;
        }
        case DefineButtonCxform: {
            int id = body.u16();
            // Applies only to a button already defined; a transform for an unknown id or a
            // non-button is dropped.
            auto it = d_.dictionary.find(id);
            if (it != d_.dictionary.end())
                if (auto* b = std::get_if<ButtonChar>(it->second.get()))
                    b->colorTransform = body.cxform(false);
            break;
        }
        case DefineSound: {
            int id = body.u16();
            SoundChar s;
            s.format = readSoundFormat(body);
            s.sampleCount = body.u32();
            // An MP3 body may start with a signed seek count, read only when two bytes remain.
            if (s.format.codec == SoundFormat::Mp3 && body.remaining() >= 2)
                s.seekSamples = body.s16();
            s.data = body.bytes(body.remaining());
            define(id, std::move(s));
            break;
        }
        case DefineVideoStream: {
            int id = body.u16();
            define(id, readVideoStream(body));
            break;
        }
        case DefineButtonSound: {
            int id = body.u16();
            auto it = d_.dictionary.find(id);
            if (it != d_.dictionary.end())
                if (auto* b = std::get_if<ButtonChar>(it->second.get()))
                    b->sounds = readButtonSounds(body);
            break;
        }
        case ImportAssets:
        case ImportAssets2: {
            // The one URL applies to every entry in the tag.
            const QByteArray url = body.cString();
            if (code == ImportAssets2)
                body.u16(); // reserved
            const int count = body.u16();
            // The loop also stops at the body's end, so an overstated count reads only the entries
            // present.
            for (int i = 0; i < count && !body.atEnd(); ++i) {
                MovieData::Import imp;
                imp.url = QString::fromUtf8(url);
                imp.id = body.u16();
                const QByteArray name = body.cString();
                imp.name = version >= 6 ? QString::fromUtf8(name) : QString::fromLatin1(name);
                d_.imports.push_back(std::move(imp));
            }
            break;
        }
        case ExportAssets:
        case SymbolClass: {
            int count = body.u16();
            for (int i = 0; i < count && !body.atEnd(); ++i) {
                int id = body.u16();
                QByteArray name = body.cString();
                // Names are lowercased so lookups ignore case, and the first id for a name wins.
                QString key =
                    (version >= 6 ? QString::fromUtf8(name) : QString::fromLatin1(name)).toLower();
                if (!d_.exports.contains(key)) {
                    d_.exports.insert(key, id);
                    // Only ExportAssets records a frame: the root frame being read when the export
                    // appeared.
                    if (code == ExportAssets)
                        d_.exportFrames.insert(key, rootFrame_);
                }
            }
            break;
        }
        case DefineFont:
        case DefineFont2:
        case DefineFont3: {
            int id = body.u16();
            // The id is set after parsing, since parseDefineFont starts from a default Font.
            FontChar f{parseDefineFont(code, body)};
            f.font.id = static_cast<uint16_t>(id);
            define(id, std::move(f));
            break;
        }
        case DefineFontInfo:
        case DefineFontInfo2: {
            int id = body.u16();
            // Fills in a font already defined; info for an unknown id or a non-font is dropped.
            auto it = d_.dictionary.find(id);
            if (it != d_.dictionary.end())
                if (auto* f = std::get_if<FontChar>(it->second.get()))
                    applyFontInfo(f->font, code, body);
            break;
        }
        case DefineText:
        case DefineText2: {
            int id = body.u16();
            define(id, TextChar{parseDefineText(code, body)});
            break;
        }
        case DefineEditText: {
            int id = body.u16();
            define(id, EditTextChar{parseDefineEditText(body)});
            break;
        }
        default:
            break;
        }
        // Definitions never count as frame content.
        return false;
    }

    // A frame of a stream defined earlier, kept by its number; a frame of no stream is skipped.
    void addVideoFrame(Reader& body) {
        // A frame for an unknown id or a non-video character is dropped, and a repeated frame
        // number keeps its first packet.
        const int id = body.u16();
        const int number = body.u16();
        auto it = d_.dictionary.find(id);
        auto* v =
            it == d_.dictionary.end() ? nullptr : std::get_if<VideoStreamChar>(it->second.get());
        if (!v || v->frames.count(number))
            return;
        VideoPacket packet;
        packet.data = body.bytes(body.remaining());
        // Whether the packet is a key frame is judged from the stream's codec and the packet
        // bytes.
        packet.key = isVideoKeyFrame(v->codec, packet.data);
        v->frames.emplace(number, std::move(packet));
    }

    template <typename T> void define(int id, T&& value) {
        // The first definition of an id wins, as a player that has already shown it would keep it.
        if (d_.dictionary.count(id))
            return;
        d_.dictionary[id] = std::make_shared<Character>(std::forward<T>(value));
    }

    MovieData& d_;
    int rootFrame_ = 0; // the root frame whose tags are being read
};

} // namespace

std::unique_ptr<MovieData> loadMovie(const QByteArray& bytes) {
    auto d = std::make_unique<MovieData>();
    // The compression kind is written into info, and the result is the uncompressed file.
    QByteArray plain = decompressMovie(bytes, &d->info.compression);
    Reader r(plain);
    // Skips the three signature bytes.
    r.skip(3);
    d->info.version = r.u8();
    // The header's length is stored as given and not checked against the data.
    d->info.fileLength = r.u32();
    QRectF rect;
    double rate;
    int count;
    try {
        rect = r.rect();
        // The rate is 8.8 fixed point: 0x1800 gives 24.0 frames per second.
        rate = r.u16() / 256.0;
        count = r.u16();
    } catch (const MovieError&) {
        // Any header failure becomes this one error and no MovieData is returned. Damage after the
        // header only produces warnings and a truncation record.
        throw MovieError("The movie's header is damaged");
    }
    // The rectangle is in twips, 20 to a pixel: 11000 becomes 550.
    d->info.frameRect = QRectF(rect.topLeft() / 20.0, rect.bottomRight() / 20.0);
    d->info.frameRate = rate;
    // The declared count is stored as given; the root's frame list comes from its ShowFrame tags.
    d->info.frameCount = count;
    Loader loader(*d);
    loader.timeline(r, d->root, true);
    return d;
}

} // namespace engine::swf
