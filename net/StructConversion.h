// Field-by-field conversion of one struct instance between two layouts of the same
// struct; stateless, callable from any thread.
#pragma once

#include "net/TypeDescriptor.h"

#include <cstdint>

// Converts source (laid out by sourceType) into destination (laid out by destinationType),
// matching fields by id. The destination is prepared by the caller. Both instances must
// hold at least their descriptor's size in bytes; fields and elements that a descriptor
// places outside its own size are skipped, so nothing outside those bytes is touched.
void ConvertStruct(const uint8_t* source, const StructDescriptor& sourceType,
                   uint8_t* destination, const StructDescriptor& destinationType);
