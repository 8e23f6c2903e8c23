// Text fields and text formats as scripts see them: the TextField and TextFormat classes,
// MovieClip.createTextField, and the binding of a field to a timeline variable.
#pragma once

#include "engine/script/object.h"
#include "engine/timeline/text_field.h"

#include <QString>

#include <memory>

namespace engine {

class ScriptStage;
struct DisplayObject;
struct TimelineInstance;

// What the stage keeps for its text fields.
struct TextFieldRegistry {
    static constexpr int kMaxFields = 20000;
    std::shared_ptr<int> live = std::make_shared<int>(0);
    script::Object* fieldProto = nullptr;
    script::Object* formatProto = nullptr;
    script::Object* formatCtor = nullptr; // TextFormat, whose prototype new formats take
};

// A text field as scripts hold it. The field itself lives with its display object; once that
// leaves the stage, the object answers as an empty one.
class TextFieldObject : public script::Object {
  public:
    TextFieldObject(script::Object* proto, std::weak_ptr<TimelineInstance> parent,
                    std::weak_ptr<TextField> field)
        : script::Object(proto), parent_(std::move(parent)), field_(std::move(field)) {}
    QString className() const override { return QStringLiteral("TextField"); }
    bool hookGet(script::Machine&, script::Name, script::Value&) override;
    bool hookSet(script::Machine&, script::Name, const script::Value&) override;
    bool hookPrimitive(script::Machine&, int hint, script::Value& out) override;
    void trace(script::Tracer& t) override;

    script::Value tabIndex, styleSheet; // kept as given
    // The object the field's variable held when the field last showed it: the field shows an
    // object's text as it converted then, until the variable holds something else.
    script::Object* shownObject = nullptr;

    TextField* field() const;
    // The field held for the length of a call that may run scripts (conversions), so that a
    // script removing it cannot pull it away mid-call.
    std::shared_ptr<TextField> fieldShared() const;
    TimelineInstance* parent() const;
    // The display object showing the field, or null.
    DisplayObject* display() const;

  private:
    std::weak_ptr<TimelineInstance> parent_;
    std::weak_ptr<TextField> field_;
};

// TextField, TextFormat, TextField.StyleSheet's absence, and createTextField on `clipProto`.
void installTextField(ScriptStage& stage, script::Object& global, script::Object* clipProto);
// A DefineEditText placed on a timeline: gives the display object its live field and script
// object, and binds its variable.
void placeTextField(ScriptStage& stage, TimelineInstance& parent, DisplayObject& obj);
// The field of `parent` with this instance name, or null.
script::Object* textFieldNamed(ScriptStage& stage, TimelineInstance& parent, const QString& name);
// A path whose last part names a text field (the clips before it as resolve reads them).
script::Object* resolveTextField(ScriptStage& stage, TimelineInstance* from, QStringView path);
// Keeps the fields on stage alive for the collector.
void markTextFields(ScriptStage& stage, script::Tracer& tracer);
// Between frames: fields bound to variables show the variables' values.
void updateTextVariables(ScriptStage& stage);
// Layout after a change: autoSize and the bounds the display object reports.
void refreshTextField(TextField& field);
// After the person typed into a field: its layout catches up, its variable takes the new
// content (so that the next frame's read keeps it) and its listeners, itself the first, hear
// onChanged.
void fieldEdited(ScriptStage& stage, TextField& field);

} // namespace engine
