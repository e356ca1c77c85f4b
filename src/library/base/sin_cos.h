#pragma once

namespace ReZev {

/// Fills the library's sine and cosine table; 0.
int InitSinCosTable();

}  // namespace ReZev
