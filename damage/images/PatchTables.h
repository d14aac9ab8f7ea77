#pragma once

#include <vector>

// The process-wide tables of the embedded patch images: each element a copy of one PNG file,
// in ascending order of the images' names. Filled during static initialisation and never
// changed afterwards; a static initialiser of another unit may still find them empty.
//   morvalen_dust_default_patches       800 dust images: groups 128, 16, 32, 64
//   morvalen_hairs_default_patches      600 hair images: groups 128, 256, 64
//   morvalen_scratches_default_patches  200 scratch images: groups 1024x256, 128x64, 256x128, 512x128
extern const std::vector<std::vector<unsigned char>> morvalen_dust_default_patches;
extern const std::vector<std::vector<unsigned char>> morvalen_hairs_default_patches;
extern const std::vector<std::vector<unsigned char>> morvalen_scratches_default_patches;
