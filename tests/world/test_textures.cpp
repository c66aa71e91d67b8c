/*
 * Checks loading of texture files, binding of model primitives to texture sequences, and loading
 * of whole models. SetUp writes small animation files whose pixel shades identify their origin,
 * and Load() fills the texture table and then attaches the separately loaded logo file. Binding
 * looks a primitive's texture name up there and leaves a single frame, an animation cursor or a
 * plain colour in the primitive. The table's animation list points into the models, so textures
 * are freed before a model that has listed cursors.
 */
#include "world/textures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "foundation/archive.h"
#include "foundation/gamestate.h"
#include "platform/files.h"
#include "tests/support/anm_builder.h"
#include "tests/support/archive_builder.h"
#include "tests/support/fatal_trap.h"
#include "tests/support/k3d_builder.h"
#include "tests/support/tempdir.h"

namespace {

// Frame i is a 2 x 2 picture filled with shade + i, so one pixel tells both sequence and frame.
// Sequence("flow", 3, 30) gives frames of 30, 31 and 32.
AnmSequenceDesc Sequence(const std::string& name, int frames, uint8_t shade) {
  AnmSequenceDesc s{name, true, {}, {}};
  for (int i = 0; i < frames; ++i) {
    s.frames.push_back(MakeFrameDesc(2, 2, 0, [&](int, int) { return shade + i; }));
    s.durations.push_back(3);
  }
  return s;
}

// One primitive of colour 7 that uses vertex 0, so the piece it goes into needs at least one
// vertex.
K3dPrimitiveDesc Textured(const std::string& texture) { return {7, {0}, texture, 0}; }

// A content folder with two texture files and the logo file; the game state is fresh.
class TextureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!g_gameState) GameState_Allocate();
    // The game state is allocated once and shared by later tests, so the texture table is put back
    // to its initial values here.
    g_gameState->textures = TextureTable{};
    Fixture_SetUserDir(dir_.Path() + "/user");
    // The content root has to be set before the game path in Anm_LoadFile below can be found.
    Files_SetContentRoot(dir_.Path());
    std::filesystem::create_directories(dir_.Path() + "/textures");
    std::filesystem::create_directories(dir_.Path() + "/objects3d");
    // Listed by upper-case name: "alpha.anm" before "Beta.ANM".
    Write("textures/alpha.anm", BuildAnmFile({Sequence("still", 1, 10), Sequence("both", 1, 20)}));
    // "flow" and "both" each occur in two files with different shades and frame counts, so a
    // binding shows which file won.
    Write("textures/Beta.ANM", BuildAnmFile({Sequence("flow", 3, 30), Sequence("both", 4, 40)}));
    Write("textures/logos.ANM", BuildAnmFile({Sequence("32xlogos", 10, 50), Sequence("flow", 1, 60),
                                              Sequence("crest", 5, 70), Sequence("badge", 1, 80)}));
    // The texture loader skips this file, so the fixture loads it, owns it and frees it in
    // TearDown.
    logos_ = Anm_LoadFile("textures\\logos.ANM");
    ASSERT_NE(logos_, nullptr);
  }
  void TearDown() override {
    GameData_FreeTextures();
    // The table's pointer is cleared before the file is freed, so it never refers to released
    // memory.
    g_gameState->textures.logoAnm = nullptr;
    Anm_FreeFile(logos_);
  }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    // A failed ASSERT returns from this helper alone; the calling test is marked as failed but
    // runs on.
    ASSERT_TRUE(Fixture_WriteHostFile(dir_.File(name), bytes));
  }
  void Load() {
    GameData_LoadTextures();
    // Attached after the load, so that binding can search the logo file as well.
    g_gameState->textures.logoAnm = logos_;
  }

  TempDir dir_;
  AnmFile* logos_ = nullptr;
};

TEST_F(TextureTest, LoadsEveryTextureFileButTheLogos) {
  g_gameState->textures.animCount = 1;  // left from a previous game
  Load();
  // Refers to the live table, so the checks after GameData_FreeTextures see the emptied state.
  const TextureTable& t = g_gameState->textures;
  ASSERT_EQ(t.count, 2);
  EXPECT_NE(Anm_FindSequence(t.files[0], "still"), nullptr);
  EXPECT_NE(Anm_FindSequence(t.files[1], "flow"), nullptr);
  EXPECT_EQ(t.progress, 100);
  EXPECT_EQ(t.animCount, 0);
  GameData_FreeTextures();
  EXPECT_EQ(t.count, 0);
  EXPECT_EQ(t.files, nullptr);
}

TEST_F(TextureTest, AFileOnDiskAndInAnArchiveIsLoadedOnceFromTheDisk) {
  // The archive repeats alpha.anm in another letter case with shade 99, against 10 on disk, and
  // adds one new file. Two disk files plus gamma make three.
  ASSERT_TRUE(Fixture_BuildArchive(dir_.File("more.opk"),
                                   {{"textures\\ALPHA.ANM", BuildAnmFile({Sequence("still", 1, 99)})},
                                    {"textures\\gamma.anm", BuildAnmFile({Sequence("glow", 2, 5)})}},
                                   0, 1));
  ASSERT_NE(File_MountArchive("more.opk", 0), nullptr);
  Load();
  const TextureTable& t = g_gameState->textures;
  ASSERT_EQ(t.count, 3);
  // A value of 99 here would mean that the archive's copy had replaced the one on disk.
  EXPECT_EQ(Anm_FindSequence(t.files[0], "still")->frames[0].frame->pixels[0], 10);
  EXPECT_NE(Anm_FindSequence(t.files[2], "glow"), nullptr);
  // Unmounted so that the archive does not stay visible to later tests.
  File_UnmountAll();
}

struct BindCase {
  const char* texture;
  // Flags stored in the model file before binding. A nonzero value shows that binding drops stale
  // bits when the texture turns out to be a plain single frame.
  uint32_t flagsBefore;
  TextureSlot slot;
  uint32_t flags;
  uint32_t colour;
  int frames;       // of the bound sequence; 0 when none
  uint8_t shade;    // first frame's pixel
  bool listed;      // in the animated texture list
};

TEST_F(TextureTest, BindingOutcomes) {
  // One frame gives a Frame slot and several give a Cursor. The logo bit needs both the logo file
  // and 10 frames, and such a cursor stays out of the animated list. Texture files are searched
  // before the logo file, so "flow" has shade 30, not 60. A name found nowhere gets the untextured
  // colour in place of its own 7.
  const BindCase cases[] = {
      {"still", 0, TextureSlot::Frame, 0, 7, 1, 10, false},
      {"STILL", kPrimitiveAnimated | kPrimitiveLogo, TextureSlot::Frame, 0, 7, 1, 10, false},
      {"flow", 0, TextureSlot::Cursor, kPrimitiveAnimated, 7, 3, 30, true},        // not the logo file's
      {"both", 0, TextureSlot::Frame, 0, 7, 1, 20, false},                         // the first file's
      {"32xlogos", 0, TextureSlot::Cursor, kPrimitiveAnimated | kPrimitiveLogo, 7, 10, 50, false},
      {"crest", 0, TextureSlot::Cursor, kPrimitiveAnimated, 7, 5, 70, true},       // logo file, not 10 frames
      {"badge", 0, TextureSlot::Frame, 0, 7, 1, 80, false},
      {"nowhere", 0, TextureSlot::None, kPrimitivePlainColour, kUntexturedColour, 0, 0, false},
  };
  Load();
  for (const BindCase& c : cases) {
    K3dPieceDesc p;
    // The primitive's index 0 needs a vertex to refer to; an index past the vertex count makes a
    // model invalid.
    p.vertices = {{0, 0, 0}};
    p.primitives = {{7, {0}, c.texture, c.flagsBefore}};
    std::vector<uint8_t> bytes = BuildK3dFile({p});
    Model* m = Model_Parse(bytes.data(), bytes.size());
    ASSERT_NE(m, nullptr);
    // The list is compared with its length before binding, so a case does not depend on what came
    // earlier.
    const int32_t listedBefore = g_gameState->textures.animCount;
    GameData_BindModelTextures(Model_Root(m), "case");
    const ModelPrimitive& r = m->pieces[0].primitives[0];
    EXPECT_EQ(r.slot, c.slot) << c.texture;
    EXPECT_EQ(r.flags, c.flags) << c.texture;
    EXPECT_EQ(r.colour, c.colour) << c.texture;
    // The slot says which of the two texture members may be read.
    if (c.slot == TextureSlot::Frame) {
      ASSERT_NE(r.textureFrame, nullptr);
      EXPECT_EQ(r.textureFrame->pixels[0], c.shade) << c.texture;
    }
    if (c.slot == TextureSlot::Cursor) {
      ASSERT_NE(r.textureCursor.sequence, nullptr);
      EXPECT_EQ(r.textureCursor.sequence->frameCount, c.frames) << c.texture;
      EXPECT_EQ(r.textureCursor.frame, 0);
      // A fresh cursor stands at frame 0, so the pixel is the sequence's base shade.
      EXPECT_EQ(Anm_CursorFrame(&r.textureCursor)->pixels[0], c.shade) << c.texture;
    }
    const TextureTable& t = g_gameState->textures;
    EXPECT_EQ(t.animCount, listedBefore + (c.listed ? 1 : 0)) << c.texture;
    if (c.listed) {
      // The list holds the address of the cursor inside the primitive, not a copy.
      EXPECT_EQ(t.anims[t.animCount - 1], &r.textureCursor);
    }
    // Bound once: a second pass leaves the primitive and the list as they are.
    GameData_BindModelTextures(Model_Root(m), "case");
    EXPECT_EQ(t.animCount, listedBefore + (c.listed ? 1 : 0)) << c.texture;
    EXPECT_EQ(r.flags, c.flags) << c.texture;
    GameData_FreeTextures();  // the list must not outlive the model
    Load();
    Model_Free(m);
  }
}

TEST_F(TextureTest, SiblingSubtreeThenChildSubtreeThenOwnPrimitives) {
  K3dPieceDesc root, child, sibling, grandchild;
  for (K3dPieceDesc* p : {&root, &child, &sibling, &grandchild}) {
    p->vertices = {{0, 0, 0}};
    p->primitives = {Textured("flow")};
  }
  // The assignments copy the descriptors, so child needs its grandchild before root takes a copy
  // of child.
  child.children = {grandchild};
  root.children = {child};
  Load();
  std::vector<uint8_t> bytes = BuildK3dFile({root, sibling});
  // The unique_ptr frees the model even when an ASSERT leaves the test early.
  std::unique_ptr<Model, void (*)(Model*)> m(Model_Parse(bytes.data(), bytes.size()), Model_Free);
  ASSERT_NE(m, nullptr);
  // Tree order: root, child, grandchild, sibling.
  GameData_BindModelTextures(Model_Root(m.get()), "order");
  const TextureTable& t = g_gameState->textures;
  ASSERT_EQ(t.animCount, 4);
  // Binding appends the sibling first, then the grandchild, the child and at last the root, which
  // is the reverse of the piece order here. A parent's cursors thus follow those of its subtree.
  EXPECT_EQ(t.anims[0], &m->pieces[3].primitives[0].textureCursor);
  EXPECT_EQ(t.anims[1], &m->pieces[2].primitives[0].textureCursor);
  EXPECT_EQ(t.anims[2], &m->pieces[1].primitives[0].textureCursor);
  EXPECT_EQ(t.anims[3], &m->pieces[0].primitives[0].textureCursor);
  // Runs before m goes out of scope, while the four listed cursors still exist.
  GameData_FreeTextures();
}

TEST_F(TextureTest, LoadModelTurnsAndBinds) {
  K3dPieceDesc p;
  p.x = 4, p.z = -9;
  p.vertices = {{1, 2, 3}};
  p.primitives = {Textured("still"), Textured("missing")};
  // The file's letter case differs from the requested "tank", which must still find it.
  Write("objects3d/Tank.K3D", BuildK3dFile({p}));
  Load();
  Model* m = GameData_LoadModel("tank");
  ASSERT_NE(m, nullptr);
  // The x and z values change sign, a half turn about the vertical axis: (4, -9) becomes (-4, 9),
  // and vertex x goes from 1 to -1.
  EXPECT_EQ(m->pieces[0].offsetX, -4);
  EXPECT_EQ(m->pieces[0].offsetZ, 9);
  EXPECT_EQ(m->pieces[0].vertices[0].x, -1);
  EXPECT_EQ(m->pieces[0].primitives[0].slot, TextureSlot::Frame);
  // An unknown texture does not fail the load; the primitive falls back to a plain colour.
  EXPECT_EQ(m->pieces[0].primitives[1].colour, kUntexturedColour);
  // Neither texture is animated, so no list entry points into this model and it may go while the
  // textures stay.
  Model_Free(m);
  // A name that carries an extension has it replaced.
  m = GameData_LoadModel("tank.mdl");
  ASSERT_NE(m, nullptr);
  Model_Free(m);
}

TEST_F(TextureTest, LoadModelFailuresAreFatalWithThePath) {
  K3dPieceDesc p;
  p.vertices = {{0, 0, 0}};
  // With one vertex the sole valid index is 0, so index 1 makes the file unusable.
  p.primitives = {{1, {1}, "", 0}};  // index past the vertex count
  Write("objects3d/broken.k3d", BuildK3dFile({p}));
  Load();
  // The expected text is the folder, the name as it was passed, and the extension. An absent file
  // and a broken one report alike.
  const struct {
    const char* name;
    const char* text;
  } cases[] = {
      {"absent", "objects3d\\absent.K3D"},
      {"broken", "objects3d\\broken.K3D"},
      {"..\\up", "objects3d\\..\\up.K3D"},
      {"a/b", "objects3d\\a/b.K3D"},
  };
  FatalTrap trap;
  for (const auto& c : cases) {
    try {
      GameData_LoadModel(c.name);
      ADD_FAILURE() << c.name << " loaded";
    } catch (const FatalError& e) {
      EXPECT_STREQ(e.what(), c.text);
    }
  }
  // An overlong name has to end in the same kind of error; here the type is checked and the text
  // is not.
  const std::string longName(300, 'n');
  EXPECT_THROW(GameData_LoadModel(longName.c_str()), FatalError);
}

}  // namespace
