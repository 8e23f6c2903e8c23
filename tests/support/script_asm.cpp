#include "tests/support/script_asm.h"

#include <cstring>

namespace swfw {

QByteArray Asm::str(const QString& s) const {
    QByteArray b = version_ >= 6 ? s.toUtf8() : s.toLatin1();
    b.append('\0');
    return b;
}

void Asm::u16(QByteArray& b, int v) const {
    b.append(static_cast<char>(v & 0xff));
    b.append(static_cast<char>((v >> 8) & 0xff));
}

Asm& Asm::op(int code) {
    code_.append(static_cast<char>(code));
    return *this;
}

Asm& Asm::record(int code, const QByteArray& payload) {
    code_.append(static_cast<char>(code));
    u16(code_, static_cast<int>(payload.size()));
    code_.append(payload);
    return *this;
}

Asm& Asm::push(std::initializer_list<PushValue> values) {
    QByteArray p;
    for (const PushValue& v : values) {
        p.append(static_cast<char>(v.kind));
        switch (v.kind) {
        case PushValue::Str:
            p.append(str(v.s));
            break;
        case PushValue::Float: {
            float f = static_cast<float>(v.d);
            char b[4];
            std::memcpy(b, &f, 4);
            p.append(b, 4);
            break;
        }
        case PushValue::Null:
        case PushValue::Undefined:
            break;
        case PushValue::Register:
        case PushValue::Bool:
            p.append(static_cast<char>(v.i));
            break;
        case PushValue::Double: {
            uint64_t bits;
            std::memcpy(&bits, &v.d, 8);
            uint32_t hi = static_cast<uint32_t>(bits >> 32), lo = static_cast<uint32_t>(bits);
            for (uint32_t w : {hi, lo})
                for (int k = 0; k < 4; ++k)
                    p.append(static_cast<char>((w >> (8 * k)) & 0xff));
            break;
        }
        case PushValue::Int:
            for (int k = 0; k < 4; ++k)
                p.append(static_cast<char>((static_cast<uint32_t>(v.i) >> (8 * k)) & 0xff));
            break;
        case PushValue::Constant:
            if (v.i < 256) {
                p.append(static_cast<char>(v.i));
            } else {
                p[p.size() - 1] = 9;
                u16(p, v.i);
            }
            break;
        }
        if (v.kind == PushValue::Constant && v.i < 256)
            p[p.size() - 2] = 8;
    }
    return record(op::Push, p);
}

Asm& Asm::constants(const QStringList& pool) {
    QByteArray p;
    u16(p, static_cast<int>(pool.size()));
    for (const QString& s : pool)
        p.append(str(s));
    return record(op::ConstantPool, p);
}

Asm& Asm::storeRegister(int r) {
    return record(op::StoreRegister, QByteArray(1, static_cast<char>(r)));
}

Asm& Asm::label(const QString& name) {
    labels_.push_back({name, static_cast<int>(code_.size())});
    return *this;
}

Asm& Asm::jump(const QString& label) {
    record(op::Jump, QByteArray(2, 0));
    fixups_.push_back({static_cast<int>(code_.size()) - 2, static_cast<int>(code_.size()), label});
    return *this;
}

Asm& Asm::ifTrue(const QString& label) {
    record(op::If, QByteArray(2, 0));
    fixups_.push_back({static_cast<int>(code_.size()) - 2, static_cast<int>(code_.size()), label});
    return *this;
}

Asm& Asm::gotoFrame(int frame) {
    QByteArray p;
    u16(p, frame);
    return record(op::GotoFrame, p);
}

Asm& Asm::gotoFrame2(bool play, int sceneBias) {
    QByteArray p;
    p.append(static_cast<char>((play ? 1 : 0) | (sceneBias >= 0 ? 2 : 0)));
    if (sceneBias >= 0)
        u16(p, sceneBias);
    return record(op::GotoFrame2, p);
}

Asm& Asm::setTarget(const QString& path) {
    return record(op::SetTarget, str(path));
}

Asm& Asm::getUrl(const QString& url, const QString& window) {
    return record(op::GetURL, str(url) + str(window));
}

Asm& Asm::waitForFrame(int frame, int skip) {
    QByteArray p;
    u16(p, frame);
    p.append(static_cast<char>(skip));
    return record(op::WaitForFrame, p);
}

Asm& Asm::defineFunction(const QString& name, const QStringList& params, const Asm& body) {
    QByteArray b = body.bytes(false);
    QByteArray p = str(name);
    u16(p, static_cast<int>(params.size()));
    for (const QString& s : params)
        p.append(str(s));
    u16(p, static_cast<int>(b.size()));
    record(op::DefineFunction, p);
    code_.append(b);
    return *this;
}

Asm& Asm::defineFunction2(const QString& name, int registers, uint16_t flags,
                          const std::vector<std::pair<int, QString>>& params, const Asm& body) {
    QByteArray b = body.bytes(false);
    QByteArray p = str(name);
    u16(p, static_cast<int>(params.size()));
    p.append(static_cast<char>(registers));
    u16(p, flags);
    for (const auto& [reg, pname] : params) {
        p.append(static_cast<char>(reg));
        p.append(str(pname));
    }
    u16(p, static_cast<int>(b.size()));
    record(op::DefineFunction2, p);
    code_.append(b);
    return *this;
}

Asm& Asm::tryCatch(const Asm& body, const Asm* handler, const QString& catchVar, int catchRegister,
                   const Asm* finally) {
    QByteArray c = handler ? handler->bytes(false) : QByteArray();
    QByteArray t = body.bytes(false);
    if (handler) {
        // Jump over the catch block when the try block completes.
        t.append(static_cast<char>(op::Jump));
        u16(t, 2);
        u16(t, static_cast<int>(c.size()));
    }
    QByteArray fin = finally ? finally->bytes(false) : QByteArray();
    QByteArray p;
    int flags = (handler ? 1 : 0) | (finally ? 2 : 0) | (catchRegister >= 0 ? 4 : 0);
    p.append(static_cast<char>(flags));
    u16(p, static_cast<int>(t.size()));
    u16(p, static_cast<int>(c.size()));
    u16(p, static_cast<int>(fin.size()));
    if (catchRegister >= 0)
        p.append(static_cast<char>(catchRegister));
    else
        p.append(str(catchVar));
    record(op::Try, p);
    code_.append(t);
    code_.append(c);
    code_.append(fin);
    return *this;
}

Asm& Asm::with(const Asm& body) {
    QByteArray b = body.bytes(false);
    QByteArray p;
    u16(p, static_cast<int>(b.size()));
    record(op::With, p);
    code_.append(b);
    return *this;
}

Asm& Asm::bytesRaw(const QByteArray& raw) {
    code_.append(raw);
    return *this;
}

Asm& Asm::call(const QString& function, std::initializer_list<PushValue> args) {
    std::vector<PushValue> rev(args.begin(), args.end());
    for (auto it = rev.rbegin(); it != rev.rend(); ++it)
        push({*it});
    push({static_cast<int>(rev.size()), function});
    return op(op::CallFunction);
}

QByteArray Asm::bytes(bool end) const {
    QByteArray out = code_;
    for (const Fixup& f : fixups_) {
        int target = -1;
        for (const auto& [name, at] : labels_)
            if (name == f.label)
                target = at;
        int off = target - f.from;
        out[f.at] = static_cast<char>(off & 0xff);
        out[f.at + 1] = static_cast<char>((off >> 8) & 0xff);
    }
    if (end)
        out.append('\0');
    return out;
}

Actions Asm::actions() const {
    Actions a;
    QByteArray b = bytes(false);
    int i = 0;
    while (i < b.size()) {
        int code = static_cast<uint8_t>(b[i]);
        if (code >= 0x80 && i + 3 <= b.size()) {
            int len = static_cast<uint8_t>(b[i + 1]) | (static_cast<uint8_t>(b[i + 2]) << 8);
            a.raw(code, b.mid(i + 3, len));
            i += 3 + len;
        } else {
            a.raw(code);
            i += 1;
        }
    }
    return a;
}

} // namespace swfw
