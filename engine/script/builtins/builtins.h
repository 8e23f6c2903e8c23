// The installers of the built-in classes that need no display, one per file in this folder,
// and the few entry points the host uses from them. The machine's global setup calls each
// installer on a new global object, after Object, Function and Error exist.
#pragma once

#include "engine/script/names.h"

#include <QString>

#include <span>

namespace engine::script {

class Machine;
class Object;
class Value;

void installArray(Machine&, Object& global);
void installString(Machine&, Object& global);
void installNumber(Machine&, Object& global);
void installBoolean(Machine&, Object& global);
void installMath(Machine&, Object& global);
void installDate(Machine&, Object& global);
// parseInt, parseFloat, isNaN, isFinite, escape, unescape.
void installGlobalFunctions(Machine&, Object& global);
void installAsBroadcaster(Machine&, Object& global);
// System, System.capabilities, System.security, System.Product.
void installSystem(Machine&, Object& global);
// XMLNode and XML.
void installXml(Machine&, Object& global);
// XMLSocket (no connection ever opens).
void installXmlSocket(Machine&, Object& global);
// flash.external.ExternalInterface's XML helpers (no page to call ever exists).
void installExternalInterface(Machine&, Object& global);
void installContextMenu(Machine&, Object& global);

// AsBroadcaster.initialize done from C++: for classes the host makes broadcasters of (Key,
// Mouse, Stage, MovieClipLoader), so they share one addListener as the player's do.
void initializeBroadcaster(Machine&, Object* target);
// broadcastMessage from C++: calls listener[method](args) on each listener of `source`.
void broadcastMessage(Machine&, Object* source, Name method, std::span<const Value> args);

// The player version this player reports, in System.capabilities.version's form ("LNX 8,0,0,0");
// $version must say the same.
QString playerVersionString();
// The screen System.capabilities reports (the host knows it; the default is 1024 x 768 at 96
// dpi until it says).
void setCapabilitiesScreen(Machine&, int width, int height, int dpi);

} // namespace engine::script
