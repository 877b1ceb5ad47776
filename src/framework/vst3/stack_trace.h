// The stack trace of the panic log. It is taken and described without the
// dynamic loader's lock (which dladdr and backtrace_symbols take, and which
// another thread of the host holds for as long as a library it loads runs
// its constructors): raw addresses, and for each the loaded object that
// holds it with the address's offset in that object, which is what addr2line
// needs.
#pragma once

#include <string>

namespace tessel::plugin {

// The calling thread's frames, innermost first, one line each:
// "#<n> 0x<address> <object>+0x<offset>", where <object> is the path of the
// loaded file ("<program>" for the program itself, "?" when no loaded
// object holds the address). `skip` frames of the callers are left out
// besides StackTrace's own; at most 64 are shown.
std::string StackTrace(int skip);

}  // namespace tessel::plugin
