// The blocks of the crash report: system, registers, bytes at the instruction, stack and
// modules, each printed into the report buffer for the given file. Memory that may be bad is
// read with ReadProcessMemory on the own process, which fails cleanly instead of faulting.
// The reporting thread only; their texts are process-wide, one report at a time.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

// A segment register's selector from a context field: its low 16 bits, since a raised
// exception's context may leave the rest of the field undefined.
inline unsigned SegmentSelector(DWORD field)
{
    return field & 0xFFFF;
}

// Copies size bytes from address; false when any of them cannot be read.
bool ReadOwnMemory(uintptr_t address, void* into, size_t size);

void DumpSystemInfo(HANDLE file);
void DumpRegisters(HANDLE file, const CONTEXT& context);
// "Bytes at CS:EIP:" and the 16 bytes at the address, "?? " for each unreadable one.
void DumpInstructionBytes(HANDLE file, uintptr_t address);
// The 32-bit words from the stack pointer up to the base of the stack that holds it, at most
// 3072: the crashed thread's, also when another thread reports.
void DumpStack(HANDLE file, uintptr_t stackPointer);
void DumpStackRange(HANDLE file, uintptr_t stackPointer, uintptr_t stackBase);
void DumpModuleList(HANDLE file);
// False, printing nothing, when the base holds no loaded image with readable headers.
bool DumpModule(HANDLE file, uintptr_t base, int number);
// The module that holds the address, or null.
HMODULE ModuleOfAddress(uintptr_t address);
