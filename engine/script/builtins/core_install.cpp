// The order the built-in classes are installed in: the prototypes everything hangs from first.
#include "engine/script/builtins/core_install.h"

#include "engine/script/machine.h"

namespace engine::script {

// The other built-in classes' installers; a class not linked in is skipped.
#define ZSCRIPT_WEAK __attribute__((weak))
void installArray(Machine&, Object& global) ZSCRIPT_WEAK;
void installString(Machine&, Object& global) ZSCRIPT_WEAK;
void installNumber(Machine&, Object& global) ZSCRIPT_WEAK;
void installBoolean(Machine&, Object& global) ZSCRIPT_WEAK;
void installMath(Machine&, Object& global) ZSCRIPT_WEAK;
void installDate(Machine&, Object& global) ZSCRIPT_WEAK;
void installGlobalFunctions(Machine&, Object& global) ZSCRIPT_WEAK;
void installAsBroadcaster(Machine&, Object& global) ZSCRIPT_WEAK;
void installSystem(Machine&, Object& global) ZSCRIPT_WEAK;
void installXml(Machine&, Object& global) ZSCRIPT_WEAK;
void installXmlSocket(Machine&, Object& global) ZSCRIPT_WEAK;
void installExternalInterface(Machine&, Object& global) ZSCRIPT_WEAK;
void installContextMenu(Machine&, Object& global) ZSCRIPT_WEAK;
void installGeom(Machine&, Object& global); // geom.cpp: flash.geom's Point, Rectangle, Matrix
#undef ZSCRIPT_WEAK

void installCore(Machine& m, Object& global) {
    makeFunctionClass(m);
    installObject(m, global);
    installFunction(m, global);
    installGlobal(m, global);
    installError(m, global);
    for (auto* install :
         {installArray, installString, installNumber, installBoolean, installMath, installDate,
          installGlobalFunctions, installAsBroadcaster, installSystem, installXml, installXmlSocket,
          installExternalInterface, installContextMenu}) {
        if (install)
            install(m, global);
    }
    installGeom(m, global);
    registerCoreNatives(m);
}

} // namespace engine::script
