// One fuzz case of each kind, shared by the two text fuzz targets.
#ifndef MORVA_FUZZ_TEXT_CASES_H
#define MORVA_FUZZ_TEXT_CASES_H

#include <stddef.h>
#include <stdint.h>

// Formats the input (a header of sets and size, then the format text) with a fixed list of
// arguments that is safe for every conversion.
void RunFormatCase(const uint8_t *data, size_t size);
// Converts the input (a header of sets, bound and length, then the text) both ways the library
// can, checks that they agree, and runs the string helpers over it.
void RunConvertCase(const uint8_t *data, size_t size);

#endif
