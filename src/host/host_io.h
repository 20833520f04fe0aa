// Thin helpers over the host services for Lingo handlers: read arguments by
// position, store the result, build lists, print, allocate.
//
// Conventions: argument k is the declared parameter k (0 is `me`). A position
// beyond the call's argument count reads as VOID. Conversions whose host call
// fails yield 0, 0.0 or "" (outputs are preset), so an unconvertible item has
// a defined value. Every helper is a no-op (or returns the preset) when the
// instance lacks the service, so a half-created instance cannot crash.
#pragma once

#include <cstdint>
#include <new>
#include <type_traits>

#include "host/instance.h"

namespace host {

// Arguments.
int32_t ArgInteger(XtraInstance* self, nyx::CallRecord* call, int k);
double ArgFloat(XtraInstance* self, nyx::CallRecord* call, int k);
// Copies the text of argument k into buffer (size bytes, always terminated).
void ArgString(XtraInstance* self, nyx::CallRecord* call, int k, char* buffer, uint32_t size);
// Pointer to argument k, or to a VOID value when k is beyond the count.
const nyx::Value* Arg(nyx::CallRecord* call, int k);

// Results (each replaces what the result held).
void ResultInteger(XtraInstance* self, nyx::CallRecord* call, int32_t n);
void ResultFloat(XtraInstance* self, nyx::CallRecord* call, double d);
void ResultString(XtraInstance* self, nyx::CallRecord* call, const char* text);
// Makes the result an empty list and returns it for the Append helpers.
nyx::Value* ResultNewList(XtraInstance* self, nyx::CallRecord* call);

// Lists. Append* make the value, append it and release it.
void AppendInteger(XtraInstance* self, nyx::Value* list, int32_t n);
void AppendFloat(XtraInstance* self, nyx::Value* list, double d);
void AppendString(XtraInstance* self, nyx::Value* list, const char* text);
int32_t ListCount(XtraInstance* self, const nyx::Value* list);
// Item at position (from 1), converted; the item is released.
int32_t ListInteger(XtraInstance* self, const nyx::Value* list, int32_t position);
double ListFloat(XtraInstance* self, const nyx::Value* list, int32_t position);

// Whole lists at once: the same host calls, in the same order, as the
// one-item helpers above made one after another (ListFloat for positions
// 1 .. count, AppendFloat for each value), with the services checked once
// and each item's calls in one tight loop. AppendIntegers builds the same
// list as AppendInteger for each value, but makes each distinct number's
// value once, appends it wherever the number occurs and releases it after
// its last append (at most 256 values alive at once): one host call an
// item instead of three.
void ReadFloatList(XtraInstance* self, const nyx::Value* list, double* out, int32_t count);
void ReadIntegerList(XtraInstance* self, const nyx::Value* list, int32_t* out, int32_t count);
void AppendFloats(XtraInstance* self, nyx::Value* list, const double* values, int32_t count);
void AppendFloats(XtraInstance* self, nyx::Value* list, const float* values, int32_t count);
// first[0], second[0], first[1], second[1], ... (2 * pairs values).
void AppendFloatPairs(XtraInstance* self, nyx::Value* list, const double* first, const double* second, int32_t pairs);
void AppendIntegers(XtraInstance* self, nyx::Value* list, const int32_t* values, int32_t count);
void AppendIntegers(XtraInstance* self, nyx::Value* list, const uint8_t* values, uint32_t count);

// Message window.
void Print(XtraInstance* self, const char* text);
void Print1(XtraInstance* self, const char* format, int32_t a);

// Host memory (null when the allocator is missing or refuses).
void* Alloc(XtraInstance* self, uint32_t bytes);

// A new record of type T in a block of the host allocator, value-initialised
// (all zero: T is a trivial type, so no constructor or member initializer
// is skipped); null when the allocator refuses. The record's creator
// (NewDeviceState, stats::NewRangeStats) is the one caller for each type.
template <typename T>
T* NewZeroedRecord(XtraInstance* self) {
    static_assert(std::is_trivial<T>::value, "a record made zero-filled has no constructor or member initializer");
    void* block = Alloc(self, static_cast<uint32_t>(sizeof(T)));
    return block ? new (block) T() : nullptr;
}
void Free(XtraInstance* self, void* block);

}  // namespace host
