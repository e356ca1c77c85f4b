// Writes the C++ source of the Direct3D 11 back end's built-in shader code: four code sets and an archive of
// shader files, each packed with the library's LZ and kept as Base64 text. A code set is a table of 16-bit sizes
// followed by the codes of every shader with a non-zero size, in the group order the back end looks them up by.
// A code is a shader descriptor ("<template> NAME=VALUE ..."); a size of 0 marks a shader that is not built.
//
//   zolt-make-d3d11-shaders OUTPUT.cpp
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "library/model/model_d3d11_shader_layout.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct CodeSet {
  std::vector<std::string> codes;  // Empty: not built.
  void Add(std::string code) { codes.push_back(std::move(code)); }
  void Absent(int count) { codes.insert(codes.end(), static_cast<size_t>(count), std::string()); }

  Bytes Pack() const {
    Bytes out;
    for (const std::string& code : codes) {
      out.push_back(static_cast<uint8_t>(code.size()));
      out.push_back(static_cast<uint8_t>(code.size() >> 8));
    }
    for (const std::string& code : codes) out.insert(out.end(), code.begin(), code.end());
    return out;
  }
};

std::string Define(const char* name, int value) { return std::string(" ") + name + "=" + std::to_string(value); }

// 7 standard vertex shaders; 14 untextured and 224 textured pixel shaders; the masks; the simple transfers.
CodeSet BaseSet() {
  CodeSet set;
  for (int kind = 0; kind < 7; ++kind) {
    const bool flat = kind <= 2;  // Kinds 0 to 2 are screen vertices; the others are placed in 3D.
    set.Add((flat ? "2d.vs" : "3d.vs") + Define("KIND", kind));
  }
  for (int category = 0; category < 7; ++category) {
    for (int alpha = 0; alpha < 2; ++alpha)
      set.Add("2d.ps" + Define("CATEGORY", category) + Define("ALPHA_TEST", alpha));
  }
  // Plain texture, then one block of 56 per blend-texture kind: [category x 8 + variant x 4 + depth x 2 + alpha].
  for (int blend = -1; blend < 3; ++blend) {
    for (int category = 0; category < 7; ++category) {
      for (int variant = 0; variant < 2; ++variant) {
        for (int depth = 0; depth < 2; ++depth) {
          for (int alpha = 0; alpha < 2; ++alpha) {
            set.Add("2d.ps TEXTURE=1" + Define("BLEND_KIND", blend) + Define("CATEGORY", category) +
                    Define("VARIANT", variant) + Define("DEPTH", depth) + Define("ALPHA_TEST", alpha));
          }
        }
      }
    }
  }
  set.Add("mask.ps");
  set.Add("mask.ps REVERSE=1");
  for (int i = 0; i < 4; ++i) set.Add("mask.ps" + Define("VARIANT", i));
  for (int i = 0; i < 4; ++i) set.Add("mask.ps REVERSE=1" + Define("VARIANT", i));
  set.Add("copy.vs");
  set.Add("copy.vs TEXCOORDS=8");
  set.Add("copy.ps");
  return set;
}

// The six light kinds of each number of the back end's light-combination table, in its order.
std::vector<std::array<int, 6>> SixLightKinds() {
  std::vector<std::array<int, 6>> kinds;
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b <= a; ++b)
      for (int c = 0; c <= b; ++c)
        for (int d = 0; d <= c; ++d)
          for (int e = 0; e <= d; ++e)
            for (int f = 0; f <= e; ++f) kinds.push_back({a, b, c, d, e, f});
  return kinds;
}

// The 3D set. Lighting per pixel, with and without shadow maps, serves every lit draw: the device always has it,
// so the vertex-lighting groups, chosen only without it, stay empty.
CodeSet Normal3DSet() {
  CodeSet set;
  for (int shadows = 0; shadows < 2; ++shadows)
    for (int fog = 0; fog < 4; ++fog) set.Add("3dlit.vs" + Define("FOG", fog) + Define("SHADOWS", shadows));
  const auto lights = SixLightKinds();
  for (int shadows = 0; shadows < 2; ++shadows) {
    for (const auto& kinds : lights) {
      for (int blend = 0; blend < 7; ++blend) {
        for (int variant = 0; variant < 2; ++variant) {
          std::string code = "3dlit.ps" + Define("CATEGORY", blend) + Define("VARIANT", variant);
          for (int i = 0; i < 6; ++i) code += Define(("L" + std::to_string(i)).c_str(), kinds[static_cast<size_t>(i)]);
          set.Add(code + Define("SHADOWS", shadows));
        }
      }
    }
  }
  for (int i = 0; i < 2; ++i) set.Add("3d.vs KIND=5");  // Drawing into a shadow map.
  for (int fog = 0; fog < 4; ++fog) set.Add("3d.vs KIND=5" + Define("FOG", fog));
  set.Absent(160);  // Vertex-lighting vertex shaders.
  for (int variant = 0; variant < 2; ++variant) set.Add("3d.ps SHADOW_DRAW=1" + Define("VARIANT", variant));
  for (int blend = 0; blend < 7; ++blend) {
    for (int variant = 0; variant < 2; ++variant) {
      set.Add("3d.ps" + Define("CATEGORY", blend) + Define("VARIANT", variant));
    }
  }
  set.Absent(280);  // Vertex-lighting pixel shaders.
  return set;
}

CodeSet Absent(int count) {
  CodeSet set;
  set.Absent(count);
  return set;
}

// The model set. Its vertex shaders come from the model template, eight for each pair of mesh type (0 plain, 1
// tangent space) and skinning kind (0 rigid, 1 four weights, 2 eight), in that order, each [outline x 4 + fog].
// Its pixel shaders follow in six groups, one per family of the model drawing's shader choice, each ending in
// [toon variant x 2 + alpha test] where it has both:
//   outline pass [alpha test] (2); drawing into a shadow map (6); material types 3 to 8 [type - 3] (12); lighting
//   off (6); lighting on with lights in slots 0 to 2 only, by the three slots' light classes (0 none, 1 point or
//   spot, 2 directional) as class0 x 9 + class1 x 3 + class2 (162); lighting on with a light in slot 3, 4 or 5, by
//   the mask of the six enabled slots (384). A lit shader reads each enabled light's own kind from its registers.
// Shaders that receive shadows follow: vertex [mesh type][kind][fog] (24), then the two lit pixel groups again.
CodeSet ModelSet() {
  using Group = ReZev::ModelD3D11ShaderGroup;
  CodeSet set;
  // Each group begins where the model drawing looks for it.
  const auto begin = [&set](Group group) {
    if (static_cast<int>(set.codes.size()) == ReZev::ModelD3D11ShaderGroupStart(group)) return;
    std::fprintf(stderr, "model shader group %d begins at %zu\n", static_cast<int>(group), set.codes.size());
    std::exit(1);
  };
  set.Absent(2);
  begin(Group::Vertex);
  for (int normalMap = 0; normalMap < 2; ++normalMap)
    for (int kind = 0; kind < 3; ++kind)
      for (int outline = 0; outline < 2; ++outline)
        for (int fog = 0; fog < 4; ++fog)
          set.Add("model.vs" + Define("KIND", kind) + Define("NORMAL_MAP", normalMap) + Define("OUTLINE", outline) +
                  Define("FOG", fog));
  const auto pixel = [&](const std::string& family, int toon, int alpha) {
    set.Add("model.ps" + family + Define("TOON", toon) + Define("ALPHA_TEST", alpha));
  };
  begin(Group::PixelOutline);
  for (int alpha = 0; alpha < 2; ++alpha) pixel(" OUTLINE=1", 0, alpha);
  begin(Group::PixelShadowMap);
  for (int toon = 0; toon < 3; ++toon)
    for (int alpha = 0; alpha < 2; ++alpha) pixel(" SHADOW=1", toon, alpha);
  begin(Group::PixelSpecial);
  for (int type = 3; type <= 8; ++type)
    for (int alpha = 0; alpha < 2; ++alpha) pixel("", 0, alpha);
  begin(Group::PixelUnlit);
  for (int toon = 0; toon < 3; ++toon)
    for (int alpha = 0; alpha < 2; ++alpha) pixel("", toon, alpha);
  begin(Group::PixelLitByClass);
  for (int classes = 0; classes < 27; ++classes) {
    const int mask = (classes / 9 ? 1 : 0) | (classes / 3 % 3 ? 2 : 0) | (classes % 3 ? 4 : 0);
    for (int toon = 0; toon < 3; ++toon)
      for (int alpha = 0; alpha < 2; ++alpha) pixel(" LIGHTING=1" + Define("LIGHT_MASK", mask), toon, alpha);
  }
  begin(Group::PixelLitByMask);
  for (int mask = 0; mask < 64; ++mask)
    for (int toon = 0; toon < 3; ++toon)
      for (int alpha = 0; alpha < 2; ++alpha) pixel(" LIGHTING=1" + Define("LIGHT_MASK", mask), toon, alpha);
  // Receiving shadows (lit, shadow maps in use): the vertex shaders [mesh type][kind][fog] (24), then the two lit
  // pixel groups again (162, 384).
  begin(Group::VertexShadow);
  for (int normalMap = 0; normalMap < 2; ++normalMap)
    for (int kind = 0; kind < 3; ++kind)
      for (int fog = 0; fog < 4; ++fog)
        set.Add("model.vs SHADOW_RECEIVE=1" + Define("KIND", kind) + Define("NORMAL_MAP", normalMap) +
                Define("FOG", fog));
  begin(Group::PixelShadowByClass);
  for (int classes = 0; classes < 27; ++classes) {
    const int mask = (classes / 9 ? 1 : 0) | (classes / 3 % 3 ? 2 : 0) | (classes % 3 ? 4 : 0);
    for (int toon = 0; toon < 3; ++toon)
      for (int alpha = 0; alpha < 2; ++alpha)
        pixel(" LIGHTING=1 SHADOW_RECEIVE=1" + Define("LIGHT_MASK", mask), toon, alpha);
  }
  begin(Group::PixelShadowByMask);
  for (int mask = 0; mask < 64; ++mask)
    for (int toon = 0; toon < 3; ++toon)
      for (int alpha = 0; alpha < 2; ++alpha)
        pixel(" LIGHTING=1 SHADOW_RECEIVE=1" + Define("LIGHT_MASK", mask), toon, alpha);
  begin(Group::Count);
  set.Absent(2476 - static_cast<int>(set.codes.size()));
  return set;
}

void WriteBlob(std::ofstream& out, const char* name, const Bytes& data) {
  const std::string text = archive_tools::EncodeBase64Blob(archive_tools::EncodeLZ(data));
  out << "char " << name << "[] =\n";
  constexpr size_t kLine = 100;
  for (size_t at = 0; at < text.size(); at += kLine) out << "    \"" << text.substr(at, kLine) << "\"\n";
  out << ";\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.cpp\n", argv[0]);
    return 2;
  }
  const CodeSet model = ModelSet();
  const CodeSet filters = Absent(512);  // The graph filters bring their own sizes.
  const Bytes archive = archive_tools::ArchiveWriter().Finish();

  std::ofstream out(argv[1], std::ios::binary);
  out << "// Made by zolt-make-d3d11-shaders at build time.\n"
         "namespace ReZev {\n";
  WriteBlob(out, "g_D3D11ShaderCodeBase", BaseSet().Pack());
  WriteBlob(out, "g_D3D11ShaderCodeFilterSizes", filters.Pack());
  WriteBlob(out, "g_D3D11ShaderCodeNormal3D", Normal3DSet().Pack());
  WriteBlob(out, "g_D3D11ShaderCodeModel", model.Pack());
  WriteBlob(out, "g_D3D11ShaderFileArchive", archive);
  out << "}  // namespace ReZev\n";
  return out ? 0 : 1;
}
