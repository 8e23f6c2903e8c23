// Drawing of text characters: static glyph runs and edit text fields, with embedded glyphs or
// a device font.
#pragma once

#include "engine/swf/fonts.h"
#include "engine/swf/text.h"
#include "engine/swf/types.h"

#include <QFont>

#include <cstdint>
#include <functional>

class QPainter;

namespace engine {
class TextField;
}

namespace engine::render {

using swf::ColorTransform;
using swf::EditText;
using swf::Font;
using swf::StaticText;

// The movie's font for a font id, or nullptr.
using FontLookup = std::function<const Font*(uint16_t id)>;

// The painter maps the character's twips to device pixels; the text's own matrix is applied
// here. Antialiasing follows the painter's render hints.
void drawStaticText(QPainter& painter, const StaticText& text, const FontLookup& fonts,
                    const ColorTransform& cx);
void drawEditText(QPainter& painter, const EditText& text, const FontLookup& fonts,
                  const ColorTransform& cx);
// A field as scripts left it: its content, colours, scrolling and layout.
void drawTextField(QPainter& painter, const TextField& field, const FontLookup& fonts,
                   const ColorTransform& cx);

// The system font that stands in for a font name: "_sans", "_serif" and "_typewriter" map to
// the generic families; other names are asked for by name with a fitting fallback. pixelSize
// is in the painter's units (twips when drawing).
QFont deviceFont(const QString& name, double pixelSize, bool bold, bool italic);

} // namespace engine::render
