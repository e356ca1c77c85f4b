// The model module's built-in data, written as a source file of the media library: the three small default
// textures as run-length TGA images (white 8 x 8, black 8 x 8, the stepped toon ramp 256 x 8) and the Live2D
// renderer's shader archives for both GPU back ends.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "archive_writer.h"

namespace {

using archive_tools::Bytes;

struct Run {
  int length;
  std::vector<uint8_t> pixel;  // Blue, green, red[, alpha].
};

// A run-length true-colour TGA with a 2.0 footer; runs never cross a row.
Bytes Tga(int width, int height, int bits, const std::vector<std::vector<Run>>& rows) {
  Bytes out(18, 0);
  out[2] = 10;  // Run-length true colour.
  out[12] = static_cast<uint8_t>(width);
  out[13] = static_cast<uint8_t>(width >> 8);
  out[14] = static_cast<uint8_t>(height);
  out[15] = static_cast<uint8_t>(height >> 8);
  out[16] = static_cast<uint8_t>(bits);
  out[17] = static_cast<uint8_t>((bits == 32 ? 8 : 0) | 0x20);  // Alpha bits; rows top first.
  for (const auto& row : rows) {
    for (const Run& run : row) {
      out.push_back(static_cast<uint8_t>(0x80 | (run.length - 1)));
      out.insert(out.end(), run.pixel.begin(), run.pixel.end());
    }
  }
  for (int i = 0; i < 8; ++i) out.push_back(0);  // No extension area, no developer area.
  const std::string signature = "TRUEVISION-XFILE.";
  out.insert(out.end(), signature.begin(), signature.end());
  out.push_back(0);
  return out;
}

Bytes WhiteTexture() { return Tga(8, 8, 32, std::vector<std::vector<Run>>(8, {{8, {255, 255, 255, 255}}})); }
Bytes BlackTexture() { return Tga(8, 8, 24, std::vector<std::vector<Run>>(8, {{8, {0, 0, 0}}})); }
Bytes SteppedRamp() {
  std::vector<Run> row;
  for (uint8_t grey : {0x00, 0x55, 0xAA, 0xFF}) row.push_back({64, {grey, grey, grey}});
  return Tga(256, 8, 24, std::vector<std::vector<Run>>(8, row));
}

// The Live2D renderer's shaders, as descriptors of the back end's own shader templates.
Bytes Live2DArchive(const std::string& backEnd) {
  archive_tools::ArchiveWriter writer;
  const char* names[] = {"SetupMask", "Normal", "NormalMasked", "NormalMaskedInverted", "NormalPremultipliedAlpha"};
  for (const char* name : names) {
    const std::string vertex = "live2d.vs STAGE=" + std::string(name) + " BACK_END=" + backEnd;
    const std::string pixel = "live2d.ps STAGE=" + std::string(name) + " BACK_END=" + backEnd;
    writer.AddFile(std::string("VertShaderSrc") + name + ".vso",
                   {reinterpret_cast<const uint8_t*>(vertex.data()), vertex.size()}, archive_tools::Storage::kLZ);
    writer.AddFile(std::string("FragShaderSrc") + name + ".pso",
                   {reinterpret_cast<const uint8_t*>(pixel.data()), pixel.size()}, archive_tools::Storage::kLZ);
  }
  return writer.Finish();
}

void WriteBytes(std::ofstream& out, const char* name, const Bytes& data) {
  out << "extern const unsigned char " << name << "[" << data.size() << "] = {";
  for (size_t i = 0; i < data.size(); ++i) out << (i % 24 == 0 ? "\n    " : " ") << int{data[i]} << ",";
  out << "\n};\n";
}

void WriteBlob(std::ofstream& out, const char* name, const Bytes& data) {
  const std::string text = archive_tools::EncodeBase64Blob(archive_tools::EncodeLZ(data));
  out << "extern char " << name << "[];\nchar " << name << "[] =\n";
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
  std::ofstream out(argv[1], std::ios::binary);
  out << "// Made at build time by make_model_data.\nnamespace ReZev {\n";
  WriteBytes(out, "g_ModelWhiteTextureTga", WhiteTexture());
  WriteBytes(out, "g_ModelBlackTextureTga", BlackTexture());
  WriteBytes(out, "g_ModelSteppedRampTga", SteppedRamp());
  WriteBlob(out, "g_Live2DShaderArchiveD3D9", Live2DArchive("9"));
  WriteBlob(out, "g_Live2DShaderArchiveD3D11", Live2DArchive("11"));
  out << "}  // namespace ReZev\n";
  return out ? 0 : 1;
}
