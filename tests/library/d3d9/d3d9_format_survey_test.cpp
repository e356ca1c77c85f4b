/*
 * Surveys texture and depth formats against a fake check that refuses a chosen set, and in the
 * last test against the real Direct3D 9 object. A test assigns the set, runs the survey, then
 * reads the global format table or the log. The set outlives a test, so those using the fake check
 * replace it whole.
 */
#include "library/d3d9/d3d9_format_survey.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "support/files.h"

namespace ReZev {
namespace {

using F = D3DFORMAT;

// A format listed here is turned down by the fake check below, and one not listed is available.
std::set<F> g_Refused;
HRESULT Check(F format, bool) { return g_Refused.count(format) ? kD3DERR_NOTAVAILABLE : kD3D_OK; }

TEST(D3D9FormatSurvey, RowsFallBackToTheirNextCandidateOrTheRowTheyBorrow) {
  g_Refused = {F::X8R8G8B8, F::DXT1, F::DXT2, F::DXT3, F::DXT4, F::DXT5, F::L8, F::A8L8, F::R16F, F::G16R16F};
  ASSERT_EQ(Graphics_D3D9_SurveyFormats(F::R5G6B5, Check), 0);
  const auto& row = g_D3D9Formats.texture;
  EXPECT_EQ(row[7], F::R5G6B5) << "32-bit colour without X8R8G8B8 takes the 16-bit one";
  EXPECT_EQ(row[12], row[10]) << "DXT1 takes the alpha-test format";
  EXPECT_EQ(row[12], F::A1R5G5B5);
  for (int dxt = 13; dxt <= 16; ++dxt) EXPECT_EQ(row[dxt], row[9]) << dxt;
  EXPECT_EQ(row[41], F::A8R8G8B8) << "no luminance targets";
  EXPECT_EQ(row[29], F::A16B16G16R16F);
  EXPECT_EQ(row[35], F::R5G6B5) << "the screen's own 16-bit kind first";
  EXPECT_EQ(row[36], F::R5G6B5) << "X8R8G8B8 refused";
  // Row 0 follows the screen format handed in: row 6 for R5G6B5 here, row 7 for X8R8G8B8 in a
  // later test.
  EXPECT_EQ(row[0], row[6]) << "a 16-bit screen";
  EXPECT_EQ(row[49], row[35]);
  EXPECT_EQ(row[19], F::UNKNOWN);
}

TEST(D3D9FormatSurvey, EachRowLogsOneLineNamingItsFormat) {
  g_Refused = {F::DXT1, F::L8};
  ASSERT_EQ(Graphics_D3D9_SurveyFormats(F::X8R8G8B8, Check), 0);
  const std::string log = test::ReadText("Log.txt");
  for (const char* line :
       {"16bit カラーフォーマットは D3DFMT_R5G6B5 です\r\n", "32bit カラーフォーマットは D3DFMT_X8R8G8B8 です\r\n",
        "24bit Zバッファフォーマットは D3DFMT_D24X8 です\r\n", "ＤＸＴ１テクスチャフォーマットは使えません\r\n",
        "ＤＸＴ５テクスチャフォーマットはD3DFMT_DXT5 です\r\n",
        "描画用 16bit カラーフォーマットは D3DFMT_R5G5B5 です\r\n",
        "描画用１チャンネル整数 8 ビット型カラーフォーマットは D3DFMT_A8L8 です\r\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
  // Also matches a line holding only digits and a colon, such as "12:", so a numbered line without
  // text counts as empty.
  EXPECT_FALSE(std::regex_search(log, std::regex{"\r\n([0-9]+:)?\r\n"})) << "no empty lines between them:\n" << log;
}

TEST(D3D9FormatSurvey, AMissingSixteenBitColourIsFatalAndMissingOptionalRowsHoldZero) {
  g_Refused = {F::R5G6B5, F::X1R5G5B5};
  EXPECT_EQ(Graphics_D3D9_SurveyFormats(F::X8R8G8B8, Check), -1);
  // Refusing optional formats leaves their rows UNKNOWN, but the survey still returns 0.
  g_Refused = {F::A16B16G16R16, F::G16R16};
  ASSERT_EQ(Graphics_D3D9_SurveyFormats(F::X8R8G8B8, Check), 0);
  EXPECT_EQ(g_D3D9Formats.texture[24], F::UNKNOWN);
  EXPECT_EQ(g_D3D9Formats.texture[28], F::UNKNOWN);
  EXPECT_EQ(g_D3D9Formats.texture[0], g_D3D9Formats.texture[7]) << "a 32-bit screen";
  EXPECT_EQ(g_D3D9Formats.depth24, F::D24X8);
  g_Refused = {F::D24X8, F::D32};
  ASSERT_EQ(Graphics_D3D9_SurveyFormats(F::X8R8G8B8, Check), 0);
  EXPECT_EQ(g_D3D9Formats.depth24, F::D16);
  EXPECT_EQ(g_D3D9Formats.depth32, F::D16);
}

// No check is passed, so the survey asks Direct3D itself; the DLL and object must exist first and
// go in reverse order.
TEST(D3D9FormatSurvey, OnTheGpuTheFormatsGlLacksFallBack) {
  ASSERT_EQ(D3D9Api_LoadD3D9DLL(), 0);
  ASSERT_EQ(D3D9Api_CreateDirect3D9(), 0);
  ASSERT_EQ(Graphics_D3D9_SurveyFormats(F::X8R8G8B8), 0);
  const auto& row = g_D3D9Formats.texture;
  EXPECT_EQ(row[7], F::X8R8G8B8);
  EXPECT_EQ(row[16], row[9]) << "no block compression on the GPU service";
  EXPECT_EQ(row[41], F::A8R8G8B8) << "no luminance";
  EXPECT_EQ(row[24], F::UNKNOWN) << "no 16-bit integer channels";
  EXPECT_EQ(row[30], F::R32F);
  EXPECT_EQ(D3D9Api_ReleaseDirect3D9(), 0);
  EXPECT_EQ(D3D9Api_FreeD3D9DLL(), 0);
}

}  // namespace
}  // namespace ReZev
