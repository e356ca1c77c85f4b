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

// The model code set: the 16-bit size of every slot, then the codes of the slots with a size, in slot order. The
// tables follow one another: lit vertex (3,840), unlit vertex (12), outline vertex (12), lit pixel (7,680), unlit
// pixel (4), plain pixel (5), shadow-map vertex (3) and shadow-map pixel (12). Each slot's digits are those the back
// end decodes from a model code; the table's comments in the back end say which feature each digit selects.
Bytes ModelCodeSet() {
  std::vector<std::string> codes;
  for (int i = 0; i < 3840; ++i) {  // a0 + 2 (e + 20 (g + 4 (p160 + 2 (h + 3 (p960 + 2 s)))))
    const int fog = i / 40 % 4, normalMap = i / 160 % 2, kind = i / 320 % 3, shadow = i / 960 % 2;
    codes.push_back("model9.vs" + Define("KIND", kind) + Define("NORMAL_MAP", normalMap) + Define("FOG", fog) +
                    Define("SHADOW", shadow));
  }
  for (int i = 0; i < 12; ++i) codes.push_back("model9.vs" + Define("KIND", i / 4) + Define("FOG", i % 4));
  for (int i = 0; i < 12; ++i)
    codes.push_back("model9.vs" + Define("KIND", i / 4) + Define("FOG", i % 4) + Define("OUTLINE", 1));
  for (int i = 0; i < 7680;
       ++i) {  // W + 2 (G + 10 (V + 2 (U + 2 (p80 + 2 (p160 + 2 (p320 + 3 (p960 + 2 (O + 2 M))))))))
    const int specular = i % 2, sub = i / 20 % 2, normalMap = i / 40 % 2, second = i / 80 % 2, toon = i / 160 % 2;
    const int mode = i / 320 % 3, specularMap = i / 960 % 2, shadow = i / 1920 % 2;
    const int toonType = toon ? 1 + second : 0;
    codes.push_back("model9.ps LIT=1" + Define("SPECULAR", specular) + Define("SUB_TEXTURE", sub && !toon) +
                    Define("SUB_MODE", mode) + Define("NORMAL_MAP", normalMap) + Define("TOON", toonType) +
                    Define("SPHERE", toonType == 2 ? mode : 0) + Define("SPECULAR_MAP", specularMap) +
                    Define("SHADOW", shadow));
  }
  for (int i = 0; i < 4; ++i) codes.push_back("model9.ps LIT=0" + Define("TOON", i % 2));
  codes.push_back("model9.ps OUTLINE=1");
  for (int i = 1; i < 5; ++i) codes.push_back("model9.ps LIT=0");
  // Drawing into a shadow map: vertex by kind; pixel (12) by specular map, mode and toon, all writing the depth.
  for (int kind = 0; kind < 3; ++kind) codes.push_back("model9.vs" + Define("KIND", kind));
  for (int i = 0; i < 12; ++i) codes.push_back("model9.ps SHADOW_MAP=1");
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
