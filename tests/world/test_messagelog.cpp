/*
 * These tests drive the player message log through its public calls and inspect the results in the
 * global game state. A message enters by Player_AddMessage, by chat or from the network, sits in a
 * ring with its time, kind, unit and sender, and leaves by scrolling, clearing or being pushed
 * out. Jumps and drawing read the same ring, so their fixtures build on the basic one and add
 * units and a camera, or a font and a logo. The helpers look entries up by age from the tail, not
 * by array index. Sounds and outgoing packets are checked through recorded calls.
 */
#include "world/messagelog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "foundation/environment.h"
#include "foundation/gamestate.h"
#include "foundation/memory.h"
#include "graphics/anm.h"
#include "graphics/camera.h"
#include "graphics/text.h"
#include "net/messages.h"
#include "session/campaign.h"
#include "tests/support/font_builder.h"
#include "tests/support/pixels.h"
#include "tests/support/session_fixture.h"
#include "world/player.h"
#include "world/units.h"

namespace {

// Looked up on every call rather than kept, so the helpers follow g_gameState wherever it points
// after the fixture has renewed the state.
GameState& gs() { return *g_gameState; }
PlayerMessageRing& Ring() { return g_gameState->messages; }

// Adding the ring size keeps the remainder from going negative once head has wrapped below tail.
// With 30 slots, head 10 and tail 11 give (10 - 11 + 30) % 30 = 29. Equal indices mean an empty
// ring.
int Count() { return (Ring().head - Ring().tail + kMessageRingSize) % kMessageRingSize; }
// The n-th entry from the oldest.
const PlayerMessage& Held(int n) { return Ring().entries[(Ring().tail + n) % kMessageRingSize]; }

class MessageLog : public ::testing::Test {
 protected:
  // Filter 3 together with screenChat 1 admits every kind, so a test sees filtering only if it
  // changes these. The sound record outlives a test and must be reset for the counts to start at
  // 0. Some tests call SetUp again inside a loop to give each case an empty ring.
  void SetUp() override {
    Fixture_FreshGameState();
    gs().settings.messageFilter = 3;
    gs().settings.screenChat = 1;
    Sound_PlayRecord() = {};
  }
};

// The kind 0x34 is chosen to have high bits: 0x34 & 15 = 4 is what must be stored. Unit 513 does
// not fit in a byte, so a narrowed unit field would show here as 1.
TEST_F(MessageLog, AddingKeepsSixtyThreeCharactersTheTimeKindUnitAndSender) {
  gs().clock.gameTime = 77;
  const std::string hundred(100, 'x');
  ASSERT_EQ(Player_AddMessage(hundred.c_str(), 0x34, 513, 4), 1);
  ASSERT_EQ(Count(), 1);
  EXPECT_EQ(std::string(Held(0).text), std::string(63, 'x'));
  EXPECT_EQ(Held(0).time, 77);
  EXPECT_EQ(Held(0).flags, 4) << "the low 4 bits of the kind";
  EXPECT_EQ(Held(0).unit, 513);
  EXPECT_EQ(Held(0).sender, 4);
}

// With textLines at 0 even a message from player 3 is refused, and the refusal comes without the
// arrival sound that such a sender would otherwise cause.
TEST_F(MessageLog, NothingIsStoredForAnEmptyTextOrWithoutLines) {
  EXPECT_EQ(Player_AddMessage("", 1, 0, 10), 0);
  EXPECT_EQ(Player_AddMessage(nullptr, 1, 0, 10), 0);
  gs().settings.textLines = 0;
  EXPECT_EQ(Player_AddMessage("hello", 1, 0, 3), 0);
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(Sound_PlayRecord().count, 0);
}

// Adding replaces just the kind in a reused slot: the old kind 7 gives way to 2 while the two mark
// bits survive. Code that reads the marks must therefore expect them on a message that was only
// now added.
TEST_F(MessageLog, AnEntryKeepsTheVisitedAndCurrentBitsOfItsLastUse) {
  Ring().entries[0].flags = kMessageVisited | kMessageCurrent | 7;
  Player_AddMessage("again", 2, 0, 10);
  EXPECT_EQ(Ring().entries[0].flags, kMessageVisited | kMessageCurrent | 2);
}

// Senders 0 to 9 are players, and 10 stands for no player. Values outside that range are stored as
// 10; a plain narrowing would turn -1 into 255, which is no valid player index.
TEST_F(MessageLog, OnlyAPlayerSenderHasALogoAndTheArrivalSound) {
  struct Case {
    int sender;
    uint8_t stored;
    int sounds;
  } cases[] = {{0, 0, 1}, {9, 9, 1}, {10, 10, 0}, {11, 10, 0}, {-1, 10, 0}, {266, 10, 0}};
  for (const Case& c : cases) {
    SetUp();
    Player_AddMessage("hi", 8, 0, c.sender);
    EXPECT_EQ(Held(0).sender, c.stored) << c.sender;
    EXPECT_EQ(Sound_PlayRecord().count, c.sounds) << c.sender;
    if (c.sounds) {
      EXPECT_STREQ(Sound_PlayRecord().lastName, "MessageArrived");
    }
  }
}

// One slot stays free so that a full ring differs from an empty one, hence 29 entries. After 40
// additions the first 40 - 29 = 11 are gone, leaving m11 to m39 in order.
TEST_F(MessageLog, AFullRingDropsExactlyTheOldest) {
  for (int lines : {30, 3}) {
    SetUp();
    gs().settings.textLines = lines;  // the ring's size does not follow the lines shown
    for (int i = 0; i < 40; ++i) Player_AddMessage(("m" + std::to_string(i)).c_str(), 1, 0, 10);
    ASSERT_EQ(Count(), 29) << lines;
    EXPECT_EQ((Ring().head + 1) % kMessageRingSize, Ring().tail);
    for (int n = 0; n < 29; ++n) EXPECT_EQ(std::string(Held(n).text), "m" + std::to_string(11 + n)) << n;
  }
}

// Both messages carry time 1000. At 1180 their age of 180 ticks is still within the limit, at 1181
// it is past it. A call removes one entry at most, so the second needs another call at the same
// time, and a call on the empty ring returns 0.
TEST_F(MessageLog, AnEntryExpiresAtTheFirstCallAfterItsTime) {
  gs().settings.textScroll = 5;
  gs().clock.gameTime = 1000;
  Player_AddMessage("first", 1, 0, 10);
  Player_AddMessage("second", 1, 0, 10);
  struct Step {
    int32_t time;
    int result;
    int left;
  } steps[] = {{1100, 0, 2}, {1180, 0, 2}, {1181, 1, 1}, {1181, 1, 0}, {5000, 0, 0}};
  for (const Step& s : steps) {
    gs().clock.gameTime = s.time;
    EXPECT_EQ(Player_ScrollMessages(), s.result) << s.time;
    EXPECT_EQ(Count(), s.left) << s.time;
  }
}

// Both numbers are the largest signed 32-bit value. The limit derived from the setting must not
// overflow into a small or negative time, which would make the message expire at once.
TEST_F(MessageLog, AHugeScrollTimeNeverExpires) {
  gs().settings.textScroll = 0x7FFFFFFF;
  Player_AddMessage("stays", 1, 0, 10);
  gs().clock.gameTime = 0x7FFFFFFF;
  EXPECT_EQ(Player_ScrollMessages(), 0);
}

TEST_F(MessageLog, ClearingEmptiesTheRing) {
  Player_AddMessage("a", 1, 0, 10);
  Player_ClearMessages();
  EXPECT_EQ(Ring().head, 0);
  EXPECT_EQ(Ring().tail, 0);
}

// The position in each string is the kind. Mode 1 admits kind 2 alone, mode 2 everything but kind
// 8, and mode 3 depends on screenChat: without it just kinds 1, 4 and 8 pass. Modes 0 and 4 show
// nothing even with screenChat set.
TEST_F(MessageLog, DisplayModesAdmitKinds) {
  struct Case {
    int mode, screenChat;
    const char* shown;  // for kinds 0..15, '1' shown
  } cases[] = {
      {0, 1, "0000000000000000"}, {1, 0, "0010000000000000"}, {2, 0, "1111111101111111"},
      {3, 0, "0100100010000000"}, {3, 1, "1111111111111111"}, {4, 1, "0000000000000000"},
  };
  for (const Case& c : cases) {
    gs().settings.messageFilter = c.mode;
    gs().settings.screenChat = c.screenChat;
    for (int kind = 0; kind < 16; ++kind)
      EXPECT_EQ(Player_MessageKindShown(kind), c.shown[kind] == '1') << "mode " << c.mode << " kind " << kind;
  }
}

// ---- chat ----

TEST_F(MessageLog, ChatIsFormedSentAndLoggedWithoutASender) {
  gs().networkFlags |= kNetFlagNetworkGame;
  Net_Outbox().clear();
  Player& me = Fixture_AddPlayer(0, kControllerHuman, 30);
  std::strcpy(me.secondName, "Ann");
  // A recipient adds "->Bob" to the prefix and a null recipient leaves it out. The recipient is
  // part of the text only; both lines go into the sender's own log.
  Player_AddChatMessage(&me, "hello", 8, "Bob");
  Player_AddChatMessage(&me, "all", 8, nullptr);
  ASSERT_EQ(Count(), 2);
  EXPECT_STREQ(Held(0).text, "<Ann->Bob> hello");
  EXPECT_STREQ(Held(1).text, "<Ann> all");
  EXPECT_EQ(Held(0).sender, 10);
  EXPECT_EQ(Held(0).flags & kMessageKindMask, 8);
  EXPECT_EQ(Sound_PlayRecord().count, 0) << "our own chat makes no arrival sound";
  ASSERT_EQ(Net_Outbox().size(), 2u);
  // The packet has a fixed length: the type byte 0x05, then 64 bytes of text. This line has 16
  // characters, so the other 48 bytes must be zero rather than leftovers from a buffer.
  std::vector<uint8_t> expected(65, 0);
  expected[0] = 0x05;
  std::memcpy(expected.data() + 1, "<Ann->Bob> hello", 16);
  EXPECT_EQ(Net_Outbox()[0].bytes, expected);
  // The packet is sent under the player's network id 30, not under the slot number 0.
  EXPECT_EQ(Net_Outbox()[0].from, 30);
}

TEST_F(MessageLog, ALongChatLineIsCutAtTheWireLimit) {
  gs().networkFlags |= kNetFlagNetworkGame;
  Net_Outbox().clear();
  Player& me = Fixture_AddPlayer(0, kControllerHuman, 30);
  // Without a terminator in the field, forming the line must stop at the field's end instead of
  // reading on into the next member.
  std::memset(me.secondName, 'N', sizeof me.secondName);  // a full name has no end
  const std::string recipient(30, 'R'), text(64, 't');
  Player_AddChatMessage(&me, text.c_str(), 8, recipient.c_str());
  // The whole line would be 1 + 30 + 2 + 30 + 2 + 64 = 129 characters. The first 64 end with the
  // '>' after the recipient, so none of the typed text is sent, and the log, which keeps 63, ends
  // with the last 'R'.
  const std::string line = "<" + std::string(30, 'N') + "->" + recipient + "> " + text;
  ASSERT_EQ(Net_Outbox().size(), 1u);
  const std::vector<uint8_t>& sent = Net_Outbox()[0].bytes;
  ASSERT_EQ(sent.size(), 65u);
  EXPECT_EQ(std::string(sent.begin() + 1, sent.end()), line.substr(0, 64)) << "64 characters, no end";
  EXPECT_EQ(std::string(Held(0).text), line.substr(0, 63));
}

// The sender is found from the network id: 33 belongs to slot 3, which becomes the stored sender,
// while 99 belongs to nobody. The 64 text bytes have no terminator, so storing them must cut at 63
// by count. Delivery merely queues; the log changes when Net_ProcessMessages runs.
TEST_F(MessageLog, ReceivedChatIsBoundedAndTakenOnlyFromAPlayer) {
  gs().networkFlags |= kNetFlagNetworkGame;
  Fixture_AddPlayer(0, kControllerHuman, 30);
  Fixture_AddPlayer(3, kControllerRemote, 33);
  std::vector<uint8_t> m(65, 'z');
  m[0] = 0x05;
  Net_Deliver(33, m.data(), int(m.size()));
  Net_Deliver(99, m.data(), int(m.size()));
  std::vector<uint8_t> shortOne(m.begin(), m.end() - 1);
  Net_Deliver(33, shortOne.data(), int(shortOne.size()));
  Net_ProcessMessages();
  ASSERT_EQ(Count(), 1) << "a stranger's line and a short one are dropped";
  EXPECT_EQ(std::string(Held(0).text), std::string(63, 'z'));
  EXPECT_EQ(Held(0).sender, 3);
  EXPECT_EQ(Held(0).flags & kMessageKindMask, 8);
}

// ---- jumps ----

class MessageJumps : public MessageLog {
 protected:
  // Type index 0 marks a free unit slot, so among the eight units only 2 and 5 are alive.
  // Positions are 16.16 fixed point, hence the shifts by 16. The first three messages name no
  // unit, a free slot and an index past the array, so a jump has to pass over them to reach the
  // last two.
  void SetUp() override {
    MessageLog::SetUp();
    units_.assign(8, Unit{});
    units_[2].typeIndex = 1;
    units_[2].position = {100 << 16, 20 << 16, 300 << 16};
    units_[5].typeIndex = 4;
    units_[5].position = {7 << 16, 1 << 16, 9 << 16};
    gs().units = units_.data();
    gs().unitCount = uint32_t(units_.size());
    // A 10 x 10 view on a large map: centring on (x, z - y / 2) puts the target 5 pixels up
    // and left of it.
    gs().camera = CameraState{};
    // The corners are inclusive: 137 - 128 + 1 = 10 pixels.
    gs().view.viewport = GfxRect{128, 32, 137, 41};
    gs().map.widthPixels = gs().map.heightPixels = 1000;
    Player_AddMessage("none", 1, 0, 10);
    Player_AddMessage("gone", 1, 3, 10);   // a free slot
    Player_AddMessage("past", 1, 70, 10);  // past the array
    Player_AddMessage("two", 1, 2, 10);
    Player_AddMessage("five", 1, 5, 10);
  }
  // The unit array belongs to the fixture but the game state is global, so the pointer has to go
  // before units_ is destroyed.
  void TearDown() override {
    gs().units = nullptr;
    gs().map.widthPixels = gs().map.heightPixels = 0;
  }
  void ExpectTarget(int32_t x, int32_t y) {
    EXPECT_EQ(gs().camera.targetX, x);
    EXPECT_EQ(gs().camera.targetY, y);
  }
  std::vector<Unit> units_;
};

// Unit 2 lies at x 100, y 20, z 300, which gives the target 100 - 5 = 95 and 300 - 20 / 2 - 5 =
// 285. A visited message is not offered again, so the third call finds nothing and leaves the
// camera alone. Messages without a live unit are passed over without being marked visited.
TEST_F(MessageJumps, TheOldestUnvisitedMessageWithALiveUnitIsCentred) {
  ASSERT_EQ(Player_JumpToMessageUnit(), 1);
  ExpectTarget(100 - 5, 300 - 10 - 5);
  EXPECT_EQ(Held(3).flags & (kMessageVisited | kMessageCurrent), kMessageVisited | kMessageCurrent);
  ASSERT_EQ(Player_JumpToMessageUnit(), 1);
  ExpectTarget(7 - 5, 8 - 5);  // (9 - 0.5) pixels rounds down to 8
  EXPECT_EQ(Player_JumpToMessageUnit(), 0);
  ExpectTarget(2, 3);  // no further centring
  for (int n = 0; n < 3; ++n) EXPECT_EQ(Held(n).flags & kMessageVisited, 0) << n;
}

// Unlike the jump above, this one cycles: after the last usable message it returns to the first,
// although both are already visited. Setting targetX to -1 before each call proves that the call
// itself moved the camera. The mark must leave the old entry, so exactly one is current.
TEST_F(MessageJumps, NextMessageMovesTheCurrentMarkAndStartsAgainAfterTheLast) {
  const int32_t xs[] = {95, 2, 95, 2};
  for (int32_t x : xs) {
    gs().camera.targetX = -1;
    Player_JumpToNextMessage();
    EXPECT_EQ(gs().camera.targetX, x);
    int current = 0;
    for (int n = 0; n < Count(); ++n) current += (Held(n).flags & kMessageCurrent) ? 1 : 0;
    EXPECT_EQ(current, 1);
  }
}

// ---- drawing ----

// Glyphs 'A' and 'B' of a 5-row font: 'A' a 2 x 5 bar, 'B' a 3-wide top row.
std::vector<uint8_t> DrawingFont() {
  FontDesc d;
  d.height = 5;
  d.firstCode = 'A';
  d.lastCode = 'B';
  d.glyphs = {{'A', {"##", "##", "##", "##", "##"}}, {'B', {"###", "...", "...", "...", "..."}}};
  return BuildFontFile(d);
}

class MessageDrawing : public MessageLog {
 protected:
  void SetUp() override {
    MessageLog::SetUp();
    Env_Get()->font = nullptr;
    font_ = DrawingFont();
    gs().gameData.largeFont = font_.data();
    gs().gameData.largeFontSize = int64_t(font_.size());
    Gfx_SetTextTransparentColour(254);
    Gfx_SetTextColours(-1, 254);  // only set bits are drawn
    gs().gui.textColour = 5;
    gs().gui.highlightColour = 9;
    // Logo 3 is a 2 x 2 frame of colour 3, scaled into the 4 x 4 square of a 5-row font.
    logo_ = Anm_CreateFrame("test logo", 2, 2);
    Anm_FillFrame(logo_, 3);
    logo_->transparent = 0;
    // Entries 0 to 2 have no frame, so a logo appears only if the player's logo number 3 is used
    // as the index.
    entries_.assign(4, AnmSequenceEntry{nullptr, 1});
    entries_[3].frame = logo_;
    sequence_.frameCount = 4;
    sequence_.frames = entries_.data();
    gs().gameData.sides.logoSequence = &sequence_;
  }
  // The font, the sequence and the logo belong to the fixture while the global state lives on. The
  // pointers to them are cleared before the frame is freed and the members are destroyed.
  void TearDown() override {
    gs().gameData.largeFont = nullptr;
    gs().gameData.sides.logoSequence = nullptr;
    Env_Get()->font = nullptr;
    Mem_Free(logo_);
  }
  // The picture as rows of characters: '.' the fill 1, else the colour's digit.
  static std::vector<std::string> Art(const TestPicture& p, int x0, int y0, int w, int h) {
    std::vector<std::string> rows;
    for (int y = y0; y < y0 + h; ++y) {
      std::string row;
      // One character per pixel works only for colours 0 to 9; the tests draw in 3, 5 and 9.
      for (int x = x0; x < x0 + w; ++x) row += p.at(x, y) == 1 ? '.' : char('0' + p.at(x, y));
      rows.push_back(row);
    }
    return rows;
  }
  // Counts over the whole picture, which catches stray pixels outside the window that Art shows.
  static int CountNot(const TestPicture& p, uint8_t fill) {
    int n = 0;
    for (uint8_t v : p.pixels) n += v != fill;
    return n;
  }
  std::vector<uint8_t> font_;
  AnmFrame* logo_ = nullptr;
  std::vector<AnmSequenceEntry> entries_;
  AnmSequence sequence_{};
};

TEST_F(MessageDrawing, LinesFromX138Y52WithTheSendersLogoAndTheCurrentInHighlight) {
  Player_InitSlot(2, kControllerRemote);
  // The message stores just the sender's slot; the logo number comes from that player's info when
  // the line is drawn.
  gs().players[2].info[kNetInfoLogo] = 3;
  Player_AddMessage("A", 1, 0, 10);
  Player_AddMessage("AB", 4, 0, 2);
  Player_AddMessage("B", 8, 0, 10);
  Ring().entries[2].flags |= kMessageCurrent;
  TestPicture picture(160, 70, 1);
  Player_DrawMessages(&picture.surface);
  // Line 1 at y 52: 'A' at x 138. Line 2 at y 57: the logo square 138..141 x 57..60, its
  // text at 138 + 1.5 x 4 = 144. Line 3 at y 62: 'B' in the highlight colour.
  const std::vector<std::string> expected = {
      "55...........",  // 52
      "55...........",
      "55...........",
      "55...........",
      "55...........",
      "3333..55555..",  // 57: the logo, then 'A' and the top row of 'B'
      "3333..55.....",
      "3333..55.....",
      "3333..55.....",
      "......55.....",
      "999..........",  // 62
      ".............",
  };
  EXPECT_EQ(Art(picture, 138, 52, 13, 12), expected);
  // In drawing order: the first 'A' 10, the logo 16, the second 'A' 10, and 3 for each of the two
  // 'B' rows.
  EXPECT_EQ(CountNot(picture, 1), 10 + 16 + 10 + 3 + 3) << "nothing else is drawn";
}

TEST_F(MessageDrawing, OnlyTheNewestLinesAndOnlyAdmittedKinds) {
  gs().settings.textLines = 3;
  for (int i = 0; i < 5; ++i) Player_AddMessage(i % 2 ? "B" : "A", 1, 0, 10);  // A B A B A
  TestPicture picture(160, 70, 1);
  Player_DrawMessages(&picture.surface);
  // The three newest are A B A: a bar, a top row, a bar.
  EXPECT_EQ(Art(picture, 138, 52, 3, 15)[0], "55.");
  EXPECT_EQ(Art(picture, 138, 52, 3, 15)[5], "555");
  EXPECT_EQ(Art(picture, 138, 52, 3, 15)[6], "...");
  EXPECT_EQ(Art(picture, 138, 52, 3, 15)[10], "55.");
  EXPECT_EQ(CountNot(picture, 1), 10 + 3 + 10);

  TestPicture filtered(160, 70, 1);
  gs().settings.messageFilter = 1;  // announcements only: kind 1 is not one
  Player_DrawMessages(&filtered.surface);
  EXPECT_EQ(CountNot(filtered, 1), 0);
  // The picture is still blank, as just checked, so it can be drawn on again. The new message
  // comes after entries that the filter rejects, yet it lands on the first row at y 52.
  Player_AddMessage("B", 2, 0, 10);
  Player_DrawMessages(&filtered.surface);
  EXPECT_EQ(Art(filtered, 138, 52, 3, 1)[0], "555") << "a filtered line takes no room";
  EXPECT_EQ(CountNot(filtered, 1), 3);
}

TEST_F(MessageDrawing, NothingWithoutLinesOrMessages) {
  TestPicture picture(160, 70, 1);
  Player_DrawMessages(&picture.surface);
  // Added while textLines is still above 0, because with 0 the message would be refused and the
  // second draw would only repeat the empty case.
  Player_AddMessage("A", 1, 0, 10);
  gs().settings.textLines = 0;
  Player_DrawMessages(&picture.surface);
  EXPECT_EQ(CountNot(picture, 1), 0);
}

}  // namespace
