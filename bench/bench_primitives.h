// The primitives part of bench_graphics (bench/bench_primitives.cpp).
#ifndef MORVA_BENCH_PRIMITIVES_H
#define MORVA_BENCH_PRIMITIVES_H

// Measures and prints; the library runs on Direct3D 11, sdlRenderer is SDL2's renderer or null.
void BenchPrimitives(void *sdlRenderer);

#endif
