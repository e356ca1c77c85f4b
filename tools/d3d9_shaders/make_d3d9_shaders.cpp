// Writes the Direct3D 9 back end's built-in shader code as a source file of the media library: the base shader
// archive, the filter size table, the filter shader archive and the model shader code set, each an LZ stream kept as
// a Base64 blob. A shader's code is a short text descriptor that the device layer turns into a GL program on first
// use; a model shader's descriptor names the definitions of the model templates that its table slot stands for.

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "archive_writer.h"

namespace {

using archive_tools::ArchiveWriter;
using archive_tools::Bytes;
using archive_tools::Storage;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

void Add(ArchiveWriter& archive, const std::string& name, const std::string& descriptor) {
  const Bytes code = Text(descriptor);
  archive.AddFile(name, code, Storage::kStored);
}

Bytes BaseArchive() {
  ArchiveWriter archive;
  Add(archive, "Base2DVertexShader.vso", "vs screen");
  for (int type = 0; type < 7; ++type)
    for (int ach = 0; ach < 2; ++ach) {
      Add(archive, "ps_nonetex_type" + std::to_string(type) + "_ach" + std::to_string(ach) + ".pso",
          "ps untextured " + std::to_string(type) + " " + std::to_string(ach));
    }
  for (int blend = 0; blend < 4; ++blend)
    for (int type = 0; type < 7; ++type)
      for (int colour = 0; colour < 2; ++colour)
        for (int talpha = 0; talpha < 2; ++talpha)
          for (int ach = 0; ach < 2; ++ach) {
            const std::string digits[] = {std::to_string(blend), std::to_string(type), std::to_string(colour),
                                          std::to_string(talpha), std::to_string(ach)};
            Add(archive,
                "ps_blend" + digits[0] + "_type" + digits[1] + "_igcolor" + digits[2] + "_igtalpha" + digits[3] +
                    "_ach" + digits[4] + ".pso",
                "ps blend " + digits[0] + " " + digits[1] + " " + digits[2] + " " + digits[3] + " " + digits[4]);
          }
  Add(archive, "ps_mask_blend.pso", "ps mask");
  const char* channels[] = {"a", "r", "g", "b"};
  for (int i = 0; i < 4; ++i) {
    const std::string c = channels[i];
    Add(archive, "ps_mask_blend_use_grhandle_ch" + c + ".pso", "ps mask channel " + std::to_string(i) + " 0");
    Add(archive, "ps_mask_blend_use_grhandle_ch" + c + "_reverse.pso", "ps mask channel " + std::to_string(i) + " 1");
  }
  return archive.Finish();
}

// 512 sizes of 16 bits and the codes after them; the built-in set carries no filter codes, and its codes would
// begin after the whole size table, at byte 1024.
Bytes FilterSizes() { return Bytes(1024, 0); }

Bytes FilterArchive() {
  ArchiveWriter archive;
  Add(archive, "filters.txt", "filters none");
  return archive.Finish();
}

std::string Define(const char* name, int value) { return std::string(" ") + name + "=" + std::to_string(value); }

// A pixel shader of the family with the toon digits: `mode` is the sub-texture mode (0 blend by alpha, 1 add, 2
// modulate) of a standard material, the sphere mode of toon type 2 and the specular gradation's mode (1 modulate) of
// toon type 1; `v` is the sub texture of a standard material and the diffuse gradation's mode (1 modulate) of a toon
// one.
std::string ToonFamilyPixel(int specular, int v, int normalMap, int second, int toon, int mode, int specularMap,
                            int shadow, int lights) {
  const int toonType = toon ? 1 + second : 0;
  return "model9.ps LIT=1" + Define("LIGHT_COUNT", lights) + Define("SPECULAR", specular) +
         Define("SUB_TEXTURE", v && !toon) + Define("SUB_MODE", toon ? 0 : mode) + Define("NORMAL_MAP", normalMap) +
         Define("TOON", toonType) + Define("SPHERE", toonType == 2 ? mode : 0) +
         Define("TOON_DIFFUSE_MODULATE", toon ? v : 0) + Define("TOON_SPECULAR_MODULATE", toonType == 1 && mode == 1) +
         Define("SPECULAR_MAP", specularMap) + Define("SHADOW", shadow);
}

// A pixel shader of the standard family: `subMode` 0 no sub texture, 1 add, 2 modulate, 3 modulate twice, 4 blend
// by the sub texture's alpha.
std::string StandardPixel(int specular, int specularMap, int normalMap, int subMode, int shadow, int lights) {
  static constexpr int kSubModes[] = {0, 1, 2, 3, 0};
  return "model9.ps LIT=1" + Define("LIGHT_COUNT", lights) + Define("SPECULAR", specular) +
         Define("SUB_TEXTURE", subMode != 0) + Define("SUB_MODE", kSubModes[subMode]) +
         Define("NORMAL_MAP", normalMap) + Define("TOON", 0) + Define("SPECULAR_MAP", specularMap) +
         Define("SHADOW", shadow);
}

std::string LitVertex(int kind, int normalMap, int fog, int shadow) {
  return "model9.vs" + Define("KIND", kind) + Define("NORMAL_MAP", normalMap) + Define("FOG", fog) +
         Define("SHADOW", shadow);
}

// The model code set: the 16-bit size of every slot, then the codes of the slots with a size, in slot order. The
// tables follow one another: lit vertex (3,840), unlit vertex (12), outline vertex (12), lit pixel (7,680), unlit
// pixel (4), plain pixel (5), shadow-map vertex (3), shadow-map pixel (12), shader-model-3 vertex (48), shader-model-3
// pixel with the toon digits (32,256) and standard (6,720), material types (9, types 3 to 8 at their own index),
// standard lit pixel (1,600) and the standard family's shadow-map pixel (1). Each slot's digits are those the back end
// decodes from a model code; the table's comments in the back end say which feature each digit selects. The ordinary
// lit shaders light with the first three lights, the shader-model-3 ones with six.
Bytes ModelCodeSet() {
  std::vector<std::string> codes;
  for (int i = 0; i < 3840; ++i)  // a0 + 2 (e + 20 (g + 4 (p160 + 2 (h + 3 (p960 + 2 s)))))
    codes.push_back(LitVertex(i / 320 % 3, i / 160 % 2, i / 40 % 4, i / 960 % 2));
  for (int i = 0; i < 12; ++i) codes.push_back("model9.vs" + Define("KIND", i / 4) + Define("FOG", i % 4));
  for (int i = 0; i < 12; ++i)
    codes.push_back("model9.vs" + Define("KIND", i / 4) + Define("FOG", i % 4) + Define("OUTLINE", 1));
  for (int i = 0; i < 7680; ++i)  // W + 2 (G + 10 (V + 2 (U + 2 (p80 + 2 (p160 + 2 (p320 + 3 (p960 + 2 (O + 2 M))))))))
    codes.push_back(ToonFamilyPixel(i % 2, i / 20 % 2, i / 40 % 2, i / 80 % 2, i / 160 % 2, i / 320 % 3, i / 960 % 2,
                                    i / 1920 % 2, 3));
  for (int i = 0; i < 4; ++i) codes.push_back("model9.ps LIT=0" + Define("TOON", i % 2));
  codes.push_back("model9.ps OUTLINE=1");
  for (int i = 1; i < 5; ++i) codes.push_back("model9.ps LIT=0");
  // Drawing into a shadow map: vertex by kind; pixel (12) by specular map, mode and toon, all writing the depth.
  for (int kind = 0; kind < 3; ++kind) codes.push_back("model9.vs" + Define("KIND", kind));
  for (int i = 0; i < 12; ++i) codes.push_back("model9.ps SHADOW_MAP=1");
  for (int i = 0; i < 48; ++i)  // fog + 4 (normal map + 2 kind) + 24 shadow
    codes.push_back(LitVertex(i / 8 % 3, i / 4 % 2, i % 4, i / 24));
  // d0 + 2 (d1 + 84 (q168 + 2 (q336 + 2 (q672 + 2 (q1344 + 2 (q2688 + 3 (q8064 + 2 f3)))))))
  for (int i = 0; i < 32256; ++i) {
    const int digits = i / 168;
    codes.push_back(ToonFamilyPixel(i % 2, digits % 2, digits / 2 % 2, digits / 4 % 2, digits / 8 % 2, digits / 16 % 3,
                                    digits / 48 % 2, digits / 96 % 2, 6));
  }
  for (int i = 0; i < 6720; ++i) {  // d0 + 2 (d1 + 84 (q168 + 2 (q336 + 2 (q16128 + 5 f3))))
    const int digits = i / 168;
    codes.push_back(StandardPixel(i % 2, digits % 2, digits / 2 % 2, digits / 4 % 5, digits / 20 % 2, 6));
  }
  for (int type = 0; type < 9; ++type)
    codes.push_back(type < 3 ? std::string() : "model9.ps LIT=0" + Define("MATERIAL_TYPE", type));
  for (int i = 0; i < 1600; ++i)  // W + 2 (G + 10 (V + 2 (U + 2 (p3840 + 5 (O + 2 M)))))
    codes.push_back(StandardPixel(i % 2, i / 20 % 2, i / 40 % 2, i / 80 % 5, i / 400 % 2, 3));
  codes.push_back("model9.ps SHADOW_MAP=1");
  Bytes out;
  for (const std::string& code : codes) {
    out.push_back(static_cast<uint8_t>(code.size()));
    out.push_back(static_cast<uint8_t>(code.size() >> 8));
  }
  for (const std::string& code : codes) out.insert(out.end(), code.begin(), code.end());
  return out;
}

void Emit(std::ofstream& out, const char* name, const Bytes& data) {
  const std::string blob = archive_tools::EncodeBase64Blob(archive_tools::EncodeLZ(data));
  out << "char " << name << "[] =\n";
  for (size_t i = 0; i < blob.size(); i += 96) out << "    \"" << blob.substr(i, 96) << "\"\n";
  out << "    ;\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.cpp\n", argv[0]);
    return 2;
  }
  std::ofstream out(argv[1]);
  out << "// Made at build time by tools/d3d9_shaders; not to be edited.\n"
         "#include \"library/d3d9/d3d9_shaders.h\"\n\nnamespace ReZev {\n\n";
  Emit(out, "g_D3D9BaseShaderBlob", BaseArchive());
  Emit(out, "g_D3D9FilterSizeBlob", FilterSizes());
  Emit(out, "g_D3D9FilterShaderBlob", FilterArchive());
  Emit(out, "g_D3D9ModelShaderBlob", ModelCodeSet());
  out << "\n}  // namespace ReZev\n";
  return out ? 0 : 1;
}
