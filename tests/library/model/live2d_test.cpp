#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "library/base/handle.h"
#include "library/base/memory.h"
#include "library/graphics/graphics_system.h"
#include "library/model/live2d_core.h"
#include "library/model/live2d_values.h"
#include "library/model/model_system.h"
#include "support/files.h"

namespace ReZev::model_test {
namespace {

// The log ends its lines with CR LF.
std::string LogText() { return std::filesystem::exists("Log.txt") ? ::test::ReadText("Log.txt") : std::string{}; }

constexpr const char* kChildMark = "ZOLT_LIVE2D_CHILD";
constexpr const char* kRanMark = "ZOLT_LIVE2D_RAN";

// The file that a stand-in core leaves once its code has run: in the first test process's folder.
std::string RanMarkPath() {
  const char* given = std::getenv(kRanMark);
  return given ? given : std::filesystem::absolute("core-ran").string();
}
bool CoreRan() { return std::filesystem::exists(RanMarkPath()); }

// A stand-in core library in `folder` with every entry point but `left_out`, whose loading leaves its mark.
void BuildCore(const std::string& folder, const std::string& left_out = "") {
  std::string source =
      "#include <stdio.h>\n__attribute__((constructor)) static void Mark(void) {\n  FILE* f = fopen(\"" +
      RanMarkPath() + "\", \"w\");\n  if (f) fclose(f);\n}\n";
  for (int i = 0; i < kLive2DCoreEntryCount; ++i) {
    const std::string name = Live2D_CoreEntryName(i);
    if (name != left_out) source += "int " + name + "(void) { return 0; }\n";
  }
  std::filesystem::create_directories(folder);
  ::test::WriteFile("core.c", source);
  const std::string path = folder + "/" + kLive2DCoreLibraryFile;
  ::test::RunCommand("cc -shared -fPIC -o " + path + " core.c 2>&1");
  ASSERT_TRUE(std::filesystem::exists(path));
}

// Where the stand-in core lies: beside the program (the game's folder), in the current folder (also the game's)
// with the loader's path naming it through an empty entry, or in a folder that the loader's path names.
enum class CorePlace { BesideTheProgram, CurrentFolderByAnEmptyEntry, OnTheLoaderPath };

// The core's places depend on the program's folder and the loader's path, so the calling test runs again in a
// child started through a link in "bin/", with the stand-in core in its place. True in the parent, which has then
// checked the child's outcome; false in the child, which goes on with the test's body.
bool RunWithCore(const std::string& left_out = "", CorePlace place = CorePlace::OnTheLoaderPath) {
  if (std::getenv(kChildMark)) return false;
  // A child runs in a folder of its own, and builds the core for its current folder itself.
  if (place != CorePlace::CurrentFolderByAnEmptyEntry)
    BuildCore(place == CorePlace::BesideTheProgram ? "bin" : "lib", left_out);
  std::filesystem::create_directories("bin");
  const auto self = std::filesystem::read_symlink("/proc/self/exe");
  const std::string program = "bin/" + self.filename().string();
  if (!std::filesystem::is_symlink(program)) std::filesystem::create_symlink(self, program);
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string lib = std::filesystem::absolute("lib").string();
  const std::string path = place == CorePlace::OnTheLoaderPath               ? " LD_LIBRARY_PATH=" + lib
                           : place == CorePlace::CurrentFolderByAnEmptyEntry ? " LD_LIBRARY_PATH=" + lib + ":"
                                                                             : "";
  const std::string output =
      ::test::RunCommand(std::string(kChildMark) + "=1 " + kRanMark + "=" + RanMarkPath() + path + " " + program +
                         " --gtest_filter=" + test->test_suite_name() + "." + test->name() + " 2>&1; echo \"exit $?\"");
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
  EXPECT_NE(output.find("exit 0"), std::string::npos) << output;
  return true;
}

class Live2DStart : public ::testing::Test {
 protected:
  // A test before this one in the same process may have left the stand-in core's mark.
  void SetUp() override { std::filesystem::remove(RanMarkPath()); }
  void TearDown() override {
    (void)Live2D_ShutDown();  // Tear-down, which reports nothing a test reads.
    g_ActiveGraphicsSystem = 0;
  }

  // Makes a model handle, as a model's maker would.
  static LIVE2DMODELHANDLE* MakeModel() {
    const HandleValue handle = CreateHandle(kHandleTypeLive2DModel, 0, -1);
    return reinterpret_cast<LIVE2DMODELHANDLE*>(LookupHandleNoLock(handle));
  }
};

TEST_F(Live2DStart, WithoutTheCoreLibraryTheStartBindsNothingAndAnEndLeavesNothing) {
  EXPECT_EQ(Live2D_DeleteAllModels(), -1);
  const int blocks = GetMemAllocCount();
  g_ActiveGraphicsSystem = 2;
  EXPECT_EQ(Live2D_StartUp(), 0);
  ASSERT_NE(MakeModel(), nullptr);
  EXPECT_EQ(g_Live2D.coreLibrary, nullptr);
  EXPECT_EQ(LogText().find("Live2D"), std::string::npos) << LogText();
  EXPECT_EQ(Live2D_ShutDown(), 0);
  EXPECT_EQ(Live2D_ShutDown(), 0);
  EXPECT_EQ(g_Live2D.initialised, 0);
  EXPECT_EQ(GetHandleTypeLock(kHandleTypeLive2DModel), nullptr);
  EXPECT_EQ(JsonSharedTrue, nullptr);
  EXPECT_EQ(GetMemAllocCount(), blocks);
}

TEST_F(Live2DStart, TheCoreOnTheLoadersPathIsLoadedWithTheFirstModelAndNotAtTheStart) {
  if (RunWithCore()) return;
  g_ActiveGraphicsSystem = 2;
  ASSERT_EQ(Live2D_StartUp(), 0);
  EXPECT_FALSE(CoreRan());
  EXPECT_EQ(g_Live2D.coreLibrary, nullptr);
  EXPECT_EQ(LogText().find("Live2D"), std::string::npos) << LogText();
  ASSERT_NE(MakeModel(), nullptr);
  EXPECT_TRUE(CoreRan());
  EXPECT_NE(g_Live2D.api.entries[kLive2DCoreEntryCount - 1], nullptr);
  EXPECT_NE(LogText().find("Live2DCubismCore.dll の読み込みに成功しました\r\n"), std::string::npos);
  ASSERT_NE(MakeModel(), nullptr);
  EXPECT_EQ(LogText().find("の読み込み"), LogText().rfind("の読み込み")) << "bound once";
}

// The program's folder and the current folder are the game's, which one download can fill. The parent runs the
// test beside the program and with an empty entry on the loader's path, then in its own current folder.
TEST_F(Live2DStart, ACoreInTheGamesFolderIsNeverLoaded) {
  for (const CorePlace place : {CorePlace::BesideTheProgram, CorePlace::CurrentFolderByAnEmptyEntry}) {
    if (!RunWithCore("", place)) break;
  }
  BuildCore(".");
  g_ActiveGraphicsSystem = 2;
  ASSERT_EQ(Live2D_StartUp(), 0);
  ASSERT_NE(MakeModel(), nullptr);
  EXPECT_FALSE(CoreRan());
  EXPECT_EQ(g_Live2D.coreLibrary, nullptr);
  EXPECT_EQ(LogText().find("Live2D"), std::string::npos) << LogText();
}

TEST_F(Live2DStart, ACoreLackingOneEntryPointLogsThatOneAndNoOther) {
  if (RunWithCore("csmResetDrawableDynamicFlags")) return;
  g_ActiveGraphicsSystem = 2;
  ASSERT_EQ(Live2D_StartUp(), 0);
  ASSERT_NE(MakeModel(), nullptr);
  const std::string log = LogText();
  EXPECT_NE(log.find("Live2DCubismCore.dll の読み込みに成功しました\r\n"), std::string::npos) << log;
  const std::string line = "Error : Live2D API _csmResetDrawableDynamicFlags@4\tを取得できませんでした\r\n";
  EXPECT_NE(log.find(line), std::string::npos) << log;
  EXPECT_EQ(log.find("Error : Live2D API"), log.rfind("Error : Live2D API")) << "one line only";
  EXPECT_EQ(Live2D_ShutDown(), 0);
  EXPECT_EQ(g_Live2D.coreLibrary, nullptr) << "unloaded again";
}

TEST_F(Live2DStart, ACoreLackingTheFirstEntryPointNamesItWithItsTabs) {
  if (RunWithCore("csmGetVersion")) return;
  g_ActiveGraphicsSystem = 1;
  ASSERT_EQ(Live2D_StartUp(), 0);
  ASSERT_NE(MakeModel(), nullptr);
  EXPECT_NE(LogText().find("Error : Live2D API _csmGetVersion@0\t\t\t\t\tを取得できませんでした\r\n"),
            std::string::npos);
}

TEST_F(Live2DStart, SoftwareDrawingHasNoShaderArchiveAndFails) {
  g_ActiveGraphicsSystem = 0;
  EXPECT_EQ(Live2D_StartUp(), -1);
  EXPECT_EQ(g_Live2D.initialised, 0);
  EXPECT_EQ(GetHandleTypeLock(kHandleTypeLive2DModel), nullptr);
}

// A type still set up from an earlier start refuses to be set up again; the start goes on with it.
TEST_F(Live2DStart, ATypeStillSetUpServesTheStart) {
  ASSERT_EQ(InitHandleType(kHandleTypeLive2DModel, sizeof(LIVE2DMODELHANDLE), 8, Live2D_ModelHandleInit,
                           Live2D_ModelHandleRelease, u"Live2DModel"),
            0);
  g_ActiveGraphicsSystem = 2;
  EXPECT_EQ(Live2D_StartUp(), 0);
  EXPECT_EQ(g_Live2D.initialised, 1);
  EXPECT_NE(MakeModel(), nullptr);
}

TEST_F(Live2DStart, EachBackEndMountsItsShaderArchiveAgainAfterARestart) {
  for (int system : {2, 1}) {
    g_ActiveGraphicsSystem = system;
    ASSERT_EQ(Live2D_StartUp(), 0) << system;
    EXPECT_EQ(g_Live2D.initialised, 1);
    EXPECT_EQ(g_Live2D.archiveOpen, 1);
    EXPECT_EQ(Live2D_StartUp(), 0) << "a second start changes nothing";
    EXPECT_NE(GetHandleTypeLock(kHandleTypeLive2DModel), nullptr);
    EXPECT_EQ(Live2D_DeleteAllModels(), 0);
    (void)Live2D_ShutDown();  // Tear-down, which reports nothing a test reads.
    // The text was decoded in place once; the next start reads the decoded bytes.
    EXPECT_EQ(g_Live2D.blobDecoded[system == 2 ? 1 : 0], 1);
    ASSERT_EQ(Live2D_StartUp(), 0) << "again " << system;
    (void)Live2D_ShutDown();  // Tear-down, which reports nothing a test reads.
  }
}

TEST_F(Live2DStart, AModelHandleStartsWithItsCreationValuesAndDeletesItsObject) {
  g_ActiveGraphicsSystem = 2;
  ASSERT_EQ(Live2D_StartUp(), 0);
  LIVE2DMODELHANDLE* model = MakeModel();
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->index, -1);
  EXPECT_FLOAT_EQ(model->scale[1], 1.0f);
  EXPECT_EQ(model->object, nullptr);
  const int blocks = GetMemAllocCount();
  model->object = new (MemAlloc(sizeof(Live2DModelObject))) Live2DModelObject;
  EXPECT_EQ(Live2D_DeleteAllModels(), 0);
  EXPECT_EQ(GetMemAllocCount(), blocks - 1);
}

// Nothing in the library makes the renderer's objects, but whoever does leaves them to the module's end.
TEST_F(Live2DStart, TheEndReleasesTheRendererObjectsThatExist) {
  const int blocks = GetMemAllocCount();
  using Stored = D_CubismRenderState_ReZev::Stored;
  auto* store = new (MemAlloc(sizeof(D_CubismRenderState_ReZev))) D_CubismRenderState_ReZev;
  store->stored.items = static_cast<Stored*>(MemAlloc(3 * sizeof(Stored)));
  store->stored.count = store->stored.capacity = 3;
  g_Live2DRenderState = store;
  static int destroyed = 0;
  struct Renderer : Live2DRendererObject {
    ~Renderer() override { ++destroyed; }
  };
  g_Live2DRenderer = new (MemAlloc(sizeof(Renderer))) Renderer;
  EXPECT_EQ(Live2D_ShutDown(), 0);
  EXPECT_EQ(g_Live2DRenderState, nullptr);
  EXPECT_EQ(g_Live2DRenderer, nullptr);
  EXPECT_EQ(destroyed, 1) << "through its own destructor";
  EXPECT_EQ(GetMemAllocCount(), blocks);
}

TEST(Live2DShaderArchive, AMissingOrDamagedBlobMountsNothing) {
  int decoded = 0;
  int64_t size = 0;
  char text[] = "QUJD";  // Too short for the blob form.
  EXPECT_EQ(Live2D_MountShaderArchive(&decoded, nullptr, &size), -1);
  EXPECT_EQ(Live2D_MountShaderArchive(&decoded, text, nullptr), -1);
  EXPECT_EQ(decoded, 0) << "nothing decoded yet";
  const int blocks = GetMemAllocCount();
  EXPECT_EQ(Live2D_MountShaderArchive(&decoded, text, &size), -1);
  EXPECT_EQ(decoded, 1);
  EXPECT_EQ(g_Live2D.archiveImage, nullptr);
  EXPECT_EQ(GetMemAllocCount(), blocks);
}

TEST(Live2DString, ShortTextsStayInsideAndLongOnesTakeABlockOfTheirLength) {
  const std::string at62(62, 'a'), at63(63, 'b');
  D_csmString inside{at62.c_str()}, outside{at63.c_str()};
  EXPECT_FALSE(inside.OnHeap());
  EXPECT_TRUE(outside.OnHeap());
  EXPECT_EQ(outside.Length(), 63);
  EXPECT_STREQ(outside.Utf8(), at63.c_str());
  EXPECT_TRUE(outside.EqualsText(at63.c_str()));
  EXPECT_FALSE(outside.EqualsText(at62.c_str()));
}

TEST(Live2DString, HashesWalkFromTheLastByteAndNeverHoldMinusOne) {
  EXPECT_EQ(D_csmString{"abc"}.Hash(), 98274);
  EXPECT_EQ(D_csmString{}.Hash(), 0);
  EXPECT_EQ(D_csmString{"\xFF"}.Hash(), -2) << "a signed byte of -1 would hash to -1";
}

TEST(Live2DString, ReplacingALongTextFreesTheOldBlock) {
  const std::string first(100, 'x'), second(80, 'y');
  D_csmString text{first.c_str()};
  const int blocks = GetMemAllocCount();
  EXPECT_EQ(text.SetText(second.c_str(), 80), 0);
  EXPECT_EQ(GetMemAllocCount(), blocks);
  EXPECT_STREQ(text.Utf8(), second.c_str());
  EXPECT_EQ(text.SetText("", 0), 0);
  EXPECT_STREQ(text.Utf8(), second.c_str()) << "an empty text changes nothing";
  // A text taken from the string's own block is read before that block goes (the address checker sees a late read).
  EXPECT_EQ(text.SetText(text.Utf8() + 5, 70), 0);
  EXPECT_EQ(std::string(text.Utf8()), std::string(70, 'y'));
  EXPECT_EQ(GetMemAllocCount(), blocks);
  EXPECT_EQ(text.SetText(text.Utf8() + 60, 10), 0);
  EXPECT_FALSE(text.OnHeap());
  EXPECT_EQ(std::string(text.Utf8()), std::string(10, 'y'));
  EXPECT_EQ(GetMemAllocCount(), blocks - 1) << "a short text frees the long one's block";
}

TEST(Live2DString, ApiAndWideTextsAreConvertedOnceAndDroppedWithTheText) {
  D_csmString text{"日本語"};
  EXPECT_EQ(std::u16string(text.WideText()), u"日本語");
  const char16_t* cached = text.WideText();
  EXPECT_EQ(text.WideText(), cached);
  text.AssignText("abc");
  EXPECT_EQ(std::u16string(text.WideText()), u"abc");
  const std::string longText(200, 'q');
  text.AssignText(longText.c_str());
  EXPECT_EQ(std::u16string(text.WideText()).size(), 200u);
  EXPECT_EQ(std::string(text.ApiText()), longText);
}

TEST(Live2DJson, SharedValuesAnswerAsTheirKindsAndReleaseOnce) {
  D_Json_CreateSharedValues();
  ASSERT_NE(JsonSharedError, nullptr);
  EXPECT_STREQ(JsonSharedTrue->Utf8Text(), "true");
  EXPECT_STREQ(JsonSharedFalse->Utf8Text(), "false");
  EXPECT_STREQ(JsonSharedNull->Utf8Text(), "D_JsonNullValue");
  EXPECT_STREQ(JsonSharedError->Utf8Text(), "ERROR");
  EXPECT_EQ(JsonSharedTrue->ItemLookupA(7), JsonSharedError);
  EXPECT_STREQ(JsonSharedError->Utf8Text(), "ERROR") << "lookups A and B leave the text";
  EXPECT_EQ(JsonSharedTrue->ItemLookupC(7), JsonSharedError);
  EXPECT_STREQ(JsonSharedError->Utf8Text(), "D_JsonError:type mismatch");
  EXPECT_EQ(JsonSharedNull->ItemLookupB(7), JsonSharedError);
  EXPECT_STREQ(JsonSharedError->Utf8Text(), "D_JsonError:type mismatch") << "nor does lookup B";
  EXPECT_TRUE(JsonSharedTrue->IsShared());
  EXPECT_TRUE(JsonSharedNull->IsShared());
  EXPECT_TRUE(JsonSharedError->IsShared());
  D_JsonString plain;
  plain.text.AssignText("word");
  EXPECT_FALSE(plain.IsShared());
  EXPECT_TRUE(plain.EqualsText("word"));
  EXPECT_TRUE(plain.EqualsString(D_csmString{"word"}));
  EXPECT_TRUE(JsonSharedFalse->EqualsBoolean(false));
  EXPECT_EQ(JsonSharedTrue->ItemNames(), JsonSharedEmptyList);
  D_Json_ReleaseSharedValues();
  EXPECT_EQ(JsonSharedTrue, nullptr);
  D_Json_ReleaseSharedValues();
}

TEST(Live2DIds, DeletingATableFreesItsStringsAndItself) {
  const int blocks = GetMemAllocCount();
  Live2DIdTable* table = Live2DIdTable_Create();
  ASSERT_NE(table, nullptr);
  Live2DIdTable_Delete(table);
  EXPECT_EQ(GetMemAllocCount(), blocks);
  table = Live2DIdTable_Create();
  const std::string name(70, 'n');
  table->entries[0] = new (MemAlloc(sizeof(D_csmString))) D_csmString{name.c_str()};
  table->count = 1;
  Live2DIdTable_Delete(table);
  EXPECT_EQ(GetMemAllocCount(), blocks);
  Live2DIdTable_Delete(nullptr);
}

}  // namespace
}  // namespace ReZev::model_test
