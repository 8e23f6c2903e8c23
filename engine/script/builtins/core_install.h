// The classes the machine itself installs on a new global object: Object, Function, Error and
// its subclasses, and the global functions of the core (trace, ASSetPropFlags, ASnative,
// setInterval and friends, getTimer). Then every other built-in class's installer.
#pragma once

namespace engine::script {

class Machine;
class Object;

void installCore(Machine& m, Object& global);
void installObject(Machine& m, Object& global);
// Function comes first of all (every function made after it names it as its constructor);
// its methods and its global name come in installFunction.
void makeFunctionClass(Machine& m);
void installFunction(Machine& m, Object& global);
void installGlobal(Machine& m, Object& global);
void installError(Machine& m, Object& global);
// Records the core's numbered built-ins for ASnative, once every class is in place.
void registerCoreNatives(Machine& m);

} // namespace engine::script
