#pragma once

// The fog of the newer back end's 3D vertex templates, the models' too: `fog_factor` from the view depth `z` by
// the fog mode (FOG 0 none, 1 exponential, 2 squared exponential, 3 linear) and vertex register 46 (linear: its
// x + y z; exponential: w to the power of -z z, or of -(z z) squared), clamped to 0..1. Placed inside a main
// that has declared `z`.
#define D3D11_GLSL_FOG_FACTOR                                                                                   \
  "  fog_factor = 1.0;\n"                                                                                       \
  "#if FOG == 3\n"                                                                                              \
  "  fog_factor = vertex_registers[46].x + vertex_registers[46].y * z;\n"                                       \
  "#elif FOG == 1\n"                                                                                            \
  "  fog_factor = pow(vertex_registers[46].w, -vertex_registers[46].z * z);\n"                                  \
  "#elif FOG == 2\n"                                                                                            \
  "  fog_factor = pow(vertex_registers[46].w, -(vertex_registers[46].z * z) * (vertex_registers[46].z * z));\n" \
  "#endif\n"                                                                                                    \
  "  fog_factor = clamp(fog_factor, 0.0, 1.0);\n"
