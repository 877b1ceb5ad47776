// The module's own exceptions, and those of its host that pass through its
// frames, unwind with the system's libgcc_s (quarrion_self_contained). Its
// table of register sizes is filled on its first unwind. A host that unwinds
// with a copy of its own (one linked with -static-libgcc) may throw through
// the module before anything in the process has used libgcc_s; the module's
// handlers, which call into libgcc_s, would find the table empty and abort.
// One walk of the stack while the module loads fills it.
#include <unwind.h>

namespace {

_Unwind_Reason_Code stop(_Unwind_Context*, void*) { return _URC_END_OF_STACK; }

[[gnu::constructor]] void readyUnwinder() { _Unwind_Backtrace(stop, nullptr); }

}  // namespace
