// An assembler for action byte code, so script tests can write exactly the code they need.
//
//   swfw::Asm a;
//   a.push({"x", 1.5}).op(op::SetVariable)
//    .push({"x"}).op(op::GetVariable).op(op::Trace);
//   QByteArray code = a.bytes(); // ends with the End action
//
// Labels: label("top"), jump("top"), ifTrue("done"); resolved when the bytes are taken.
#pragma once

#include "tests/support/swf_writer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace swfw {

// Action codes.
namespace op {
enum : int {
    End = 0x00,
    NextFrame = 0x04,
    PrevFrame = 0x05,
    Play = 0x06,
    Stop = 0x07,
    ToggleQuality = 0x08,
    StopSounds = 0x09,
    Add = 0x0A,
    Subtract = 0x0B,
    Multiply = 0x0C,
    Divide = 0x0D,
    Equals = 0x0E,
    Less = 0x0F,
    And = 0x10,
    Or = 0x11,
    Not = 0x12,
    StringEquals = 0x13,
    StringLength = 0x14,
    StringExtract = 0x15,
    Pop = 0x17,
    ToInteger = 0x18,
    GetVariable = 0x1C,
    SetVariable = 0x1D,
    SetTarget2 = 0x20,
    StringAdd = 0x21,
    GetProperty = 0x22,
    SetProperty = 0x23,
    CloneSprite = 0x24,
    RemoveSprite = 0x25,
    Trace = 0x26,
    StartDrag = 0x27,
    EndDrag = 0x28,
    StringLess = 0x29,
    Throw = 0x2A,
    CastOp = 0x2B,
    ImplementsOp = 0x2C,
    RandomNumber = 0x30,
    MBStringLength = 0x31,
    CharToAscii = 0x32,
    AsciiToChar = 0x33,
    GetTime = 0x34,
    MBStringExtract = 0x35,
    MBCharToAscii = 0x36,
    MBAsciiToChar = 0x37,
    Delete = 0x3A,
    Delete2 = 0x3B,
    DefineLocal = 0x3C,
    CallFunction = 0x3D,
    Return = 0x3E,
    Modulo = 0x3F,
    NewObject = 0x40,
    DefineLocal2 = 0x41,
    InitArray = 0x42,
    InitObject = 0x43,
    TypeOf = 0x44,
    TargetPath = 0x45,
    Enumerate = 0x46,
    Add2 = 0x47,
    Less2 = 0x48,
    Equals2 = 0x49,
    ToNumber = 0x4A,
    ToString = 0x4B,
    PushDuplicate = 0x4C,
    StackSwap = 0x4D,
    GetMember = 0x4E,
    SetMember = 0x4F,
    Increment = 0x50,
    Decrement = 0x51,
    CallMethod = 0x52,
    NewMethod = 0x53,
    InstanceOf = 0x54,
    Enumerate2 = 0x55,
    BitAnd = 0x60,
    BitOr = 0x61,
    BitXor = 0x62,
    BitLShift = 0x63,
    BitRShift = 0x64,
    BitURShift = 0x65,
    StrictEquals = 0x66,
    Greater = 0x67,
    StringGreater = 0x68,
    Extends = 0x69,
    GotoFrame = 0x81,
    GetURL = 0x83,
    StoreRegister = 0x87,
    ConstantPool = 0x88,
    WaitForFrame = 0x8A,
    SetTarget = 0x8B,
    GoToLabel = 0x8C,
    WaitForFrame2 = 0x8D,
    DefineFunction2 = 0x8E,
    Try = 0x8F,
    With = 0x94,
    Push = 0x96,
    Jump = 0x99,
    GetURL2 = 0x9A,
    DefineFunction = 0x9B,
    If = 0x9D,
    Call = 0x9E,
    GotoFrame2 = 0x9F,
};
}

// One value of a Push action.
struct PushValue {
    enum Kind { Str, Float, Null, Undefined, Register, Bool, Double, Int, Constant };
    Kind kind = Undefined;
    QString s{};
    double d = 0;
    int i = 0;

    PushValue(const char* text) : kind(Str), s(QString::fromUtf8(text)) {}
    PushValue(const QString& text) : kind(Str), s(text) {}
    PushValue(double v) : kind(Double), d(v) {}
    PushValue(int v) : kind(Int), i(v) {}
    PushValue(bool v) : kind(Bool), i(v ? 1 : 0) {}
    static PushValue null() { return PushValue(Null); }
    static PushValue undefined() { return PushValue(Undefined); }
    static PushValue reg(int r) { return PushValue(Register, r); }
    static PushValue constant(int c) { return PushValue(Constant, c); }
    static PushValue float32(float f) {
        PushValue p(Float);
        p.d = f;
        return p;
    }

  private:
    explicit PushValue(Kind k, int v = 0) : kind(k), i(v) {}
};

// DefineFunction2's flags.
namespace fn2 {
enum : uint16_t {
    PreloadThis = 0x01,
    SuppressThis = 0x02,
    PreloadArguments = 0x04,
    SuppressArguments = 0x08,
    PreloadSuper = 0x10,
    SuppressSuper = 0x20,
    PreloadRoot = 0x40,
    PreloadParent = 0x80,
    PreloadGlobal = 0x100,
};
}

class Asm {
  public:
    explicit Asm(int version = 8) : version_(version) {}

    Asm& op(int code);                                // an action without payload
    Asm& record(int code, const QByteArray& payload); // any action with a payload
    Asm& push(std::initializer_list<PushValue> values);
    Asm& constants(const QStringList& pool);
    Asm& storeRegister(int r);
    Asm& label(const QString& name);
    Asm& jump(const QString& label);
    Asm& ifTrue(const QString& label);
    Asm& gotoFrame(int frame);
    Asm& gotoFrame2(bool play, int sceneBias = -1);
    Asm& setTarget(const QString& path);
    Asm& getUrl(const QString& url, const QString& window);
    Asm& waitForFrame(int frame, int skip);
    // A function; the body is its own code (labels inside it are its own).
    Asm& defineFunction(const QString& name, const QStringList& params, const Asm& body);
    Asm& defineFunction2(const QString& name, int registers, uint16_t flags,
                         const std::vector<std::pair<int, QString>>& params, const Asm& body);
    // try { body } catch (var or register) { handler } finally { last }, laid out as a
    // compiler does (the try block jumps over the catch block when it completes).
    Asm& tryCatch(const Asm& body, const Asm* handler, const QString& catchVar, int catchRegister,
                  const Asm* finally);
    Asm& with(const Asm& body);
    // Raw bytes as they are (for malformed code).
    Asm& bytesRaw(const QByteArray& raw);

    // Calls: push args (reversed by the caller), count, then name.
    // call("f", {1, 2}) pushes 2, 1, 2, "f" and CallFunction.
    Asm& call(const QString& function, std::initializer_list<PushValue> args);
    Asm& trace(const PushValue& v) { return push({v}).op(op::Trace); }
    Asm& traceVar(const QString& name) { return push({name}).op(op::GetVariable).op(op::Trace); }
    Asm& set(const QString& name, const PushValue& v) {
        return push({name, v}).op(op::SetVariable);
    }

    // The code; `end` adds the End action.
    QByteArray bytes(bool end = true) const;
    // The same code as the movie writer's frame actions.
    Actions actions() const;
    int version() const { return version_; }

  private:
    QByteArray str(const QString& s) const; // NUL-terminated in the version's encoding
    void u16(QByteArray& b, int v) const;
    struct Fixup {
        int at;   // offset of the s16 to patch
        int from; // offset the jump counts from (end of the record)
        QString label;
    };
    int version_;
    QByteArray code_;
    std::vector<std::pair<QString, int>> labels_;
    std::vector<Fixup> fixups_;
};

} // namespace swfw
