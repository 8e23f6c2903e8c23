#include "engine/swf/actions.h"

#include <cmath>
#include <optional>

namespace engine::swf {

namespace {

// What an ActionPush left on the stack, as far as a goto needs to know.
struct Value {
    bool isNumber = false;
    double number = 0;
    QString text;
};

void gotoValue(const Value& v, int bias, bool play, std::vector<Action>& out) {
    Action a;
    a.play = play;
    a.changesState = true;
    bool numeric = v.isNumber;
    double n = v.number;
    if (!numeric) {
        bool ok = false;
        n = v.text.toDouble(&ok);
        numeric = ok;
    }
    if (numeric) {
        if (!std::isfinite(n))
            return;
        a.kind = Action::GotoFrame;
        // Frame numbers on the stack count from 1.
        a.frame = static_cast<int>(std::clamp(n, -1e9, 1e9)) - 1 + bias;
    } else {
        a.kind = Action::GotoLabel;
        QString label = v.text;
        int colon = label.lastIndexOf(':');
        if (colon >= 0)
            label = label.mid(colon + 1);
        a.text = label;
    }
    out.push_back(a);
}

} // namespace

std::vector<Action> scanActions(Reader& r) {
    std::vector<Action> out;
    std::vector<Value> stack;
    std::vector<QString> pool;
    auto simple = [&](Action::Kind k) {
        Action a;
        a.kind = k;
        out.push_back(a);
    };
    while (!r.atEnd()) {
        uint8_t code = r.u8();
        if (code == 0)
            break;
        Reader body;
        if (code >= 0x80) {
            uint16_t len = r.u16();
            body = r.sub(std::min<size_t>(len, r.remaining()));
        }
        switch (code) {
        case 0x04:
            simple(Action::NextFrame);
            break;
        case 0x05:
            simple(Action::PrevFrame);
            break;
        case 0x06:
            simple(Action::Play);
            break;
        case 0x07:
            simple(Action::Stop);
            break;
        case 0x08:
            simple(Action::ToggleQuality);
            break;
        case 0x09:
            simple(Action::StopSounds);
            break;
        case 0x81: {
            Action a;
            a.kind = Action::GotoFrame;
            a.frame = body.u16();
            out.push_back(a);
            break;
        }
        case 0x8c: {
            Action a;
            a.kind = Action::GotoLabel;
            a.text = QString::fromUtf8(body.cString());
            out.push_back(a);
            break;
        }
        case 0x8b: {
            Action a;
            a.kind = Action::SetTarget;
            a.text = QString::fromUtf8(body.cString());
            out.push_back(a);
            break;
        }
        case 0x20: { // SetTarget2: the path from the stack
            Action a;
            a.kind = Action::SetTarget;
            if (!stack.empty()) {
                a.text = stack.back().text;
                stack.pop_back();
            }
            out.push_back(a);
            break;
        }
        case 0x88: { // ConstantPool
            pool.clear();
            int count = body.u16();
            for (int i = 0; i < count && !body.atEnd(); ++i)
                pool.push_back(QString::fromUtf8(body.cString()));
            break;
        }
        case 0x96: { // Push
            while (!body.atEnd()) {
                Value v;
                uint8_t type = body.u8();
                switch (type) {
                case 0:
                    v.text = QString::fromUtf8(body.cString());
                    break;
                case 1:
                    v.isNumber = true;
                    v.number = body.f32();
                    break;
                case 2:
                case 3:
                    break;
                case 4:
                    body.u8();
                    break;
                case 5:
                    v.isNumber = true;
                    v.number = body.u8() ? 1 : 0;
                    break;
                case 6:
                    v.isNumber = true;
                    v.number = body.f64();
                    break;
                case 7:
                    v.isNumber = true;
                    v.number = body.s32();
                    break;
                case 8:
                case 9: {
                    size_t i = type == 8 ? body.u8() : body.u16();
                    if (i < pool.size())
                        v.text = pool[i];
                    break;
                }
                default:
                    body.skip(body.remaining());
                    break;
                }
                stack.push_back(v);
            }
            break;
        }
        case 0x9f: { // GotoFrame2
            uint8_t flags = body.u8();
            int bias = (flags & 2) ? body.u16() : 0;
            if (!stack.empty()) {
                gotoValue(stack.back(), bias, flags & 1, out);
                stack.pop_back();
            }
            break;
        }
        case 0x17: // Pop
            if (!stack.empty())
                stack.pop_back();
            break;
        default:
            // Any other action may consume or produce values we do not model.
            if (code < 0x80 && code != 0x09 && code != 0x08)
                stack.clear();
            break;
        }
    }
    return out;
}

} // namespace engine::swf
