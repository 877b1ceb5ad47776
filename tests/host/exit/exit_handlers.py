#!/usr/bin/env python3
"""Checks that the module leaves nothing to be destroyed at exit.

A host may call into the module from its own exit handlers, after the
module's static destructors have run, so the module must register no exit
work besides the empty destructors of its process-wide tables
(ProcessTable) and other destructors that do nothing (those of the objects
that the C++ run-time linked into the module never destroys). Every call of __cxa_atexit (and atexit, and the thread-exit
variant) in the module's code is found in its disassembly, with the function
it registers: the address last loaded into the first argument register.

    exit_handlers.py OBJDUMP MODULE [--tables]

With --tables the module has process tables, and their registrations must be
found; without, a module that calls __cxa_atexit must show some registration,
so that a check that no longer reads the module's code does not pass for
nothing.
"""

import re
import shutil
import subprocess
import sys

REGISTER_CALL = re.compile(
    r"\s(?:call|jmp)\s+[0-9a-f]+ <(?:__cxa_atexit|atexit|__cxa_thread_atexit(?:_impl)?)@plt>$")
FUNCTION = re.compile(r"^[0-9a-f]+ <(.+)>:$")
# lea/mov of a symbol's address (rip-relative) into a register.
LOAD = re.compile(r"\s(?:lea|mov)\s+-?0x[0-9a-f]+\(%rip\),%(\w+)\s+# [0-9a-f]+ <([^>+]+)>$")
COPY = re.compile(r"\smov\s+%(\w+),%(\w+)$")
ALLOWED = re.compile(r"^_ZN6tessel6plugin12ProcessTableI.*ED[12]Ev$")
INSTRUCTION = re.compile(r"^\s+[0-9a-f]+:\s+(\S+)")
# A function of nothing but these does nothing.
NOTHING = {"endbr64", "ret", "retq"}


def demangle(names):
    tool = shutil.which("c++filt")
    if tool is None or not names:
        return names
    out = subprocess.run([tool], input="\n".join(names), capture_output=True, text=True)
    return out.stdout.splitlines() if out.returncode == 0 else names


def main():
    objdump, module = sys.argv[1], sys.argv[2]
    want_tables = "--tables" in sys.argv[3:]
    code = subprocess.run([objdump, "-d", "--no-show-raw-insn", module], capture_output=True,
                          text=True, check=True).stdout
    registrations = []  # (function registering, function registered or None)
    bodies = {}  # function -> its instructions up to the first return
    current, regs = "?", {}
    for line in code.splitlines():
        if (m := INSTRUCTION.match(line)) and current in bodies:
            body = bodies[current]
            if not body or not body[-1].startswith("ret"):
                body.append(m.group(1))
        if m := FUNCTION.match(line):
            current, regs = m.group(1), {}
            bodies[current] = []
        elif m := LOAD.search(line):
            regs[m.group(1)] = m.group(2)
        elif m := COPY.search(line):
            regs[m.group(2)] = regs.get(m.group(1))
        elif m := REGISTER_CALL.search(line):
            registrations.append((current, regs.get("rdi")))
    empty = {f for f, body in bodies.items() if body and body[-1].startswith("ret")
             and set(body) <= NOTHING}
    tables = [r for r in registrations if r[1] and ALLOWED.match(r[1])]
    allowed = tables + [r for r in registrations if r[1] in empty and r not in tables]
    offending = [r for r in registrations if r not in allowed]
    if want_tables and not tables:
        print("no registration of the process tables found: the check no longer reads the "
              "module's code")
        return 1
    if not registrations and "<__cxa_atexit@plt>" in code:
        print("no registration found, though the module calls __cxa_atexit: the check no "
              "longer reads the module's code")
        return 1
    if offending:
        print("the module registers work for exit, which a host calling in from its own exit "
              "handlers would run into (keep such objects for the life of the process):")
        names = demangle([f for f, _ in offending] + [g or "?" for _, g in offending])
        n = len(offending)
        for by, what in zip(names[:n], names[n:]):
            print(f"  {by} registers {what}")
        return 1
    print(f"the module registers {len(allowed)} exit handlers, all empty: {len(tables)} table "
          f"destructors and {len(allowed) - len(tables)} others")
    return 0


if __name__ == "__main__":
    sys.exit(main())
